/*
 * Implements the recording Dialogs seam: each show or ask method appends a DialogCall with its
 * kind string before doing anything else. Each ask then takes the next scripted answer off the
 * front of the queue through next_answer, which checks that the front holds the alternative the
 * question needs. A missing or wrong answer throws std::logic_error, so answers must be queued in
 * exactly the order the screen asks its questions. File dialogs record their whole request, with
 * an empty message.
 */
#include "tests/ui/recording_dialogs.h"

#include <stdexcept>

namespace ostrac::testing {

// Copies matching calls in the order they were made, so the last element is the most recent call
// of that kind.
std::vector<DialogCall> RecordingDialogs::calls_of(const std::string& kind) const {
  std::vector<DialogCall> result;
  for (const DialogCall& call : calls_) {
    if (call.kind == kind) result.push_back(call);
  }
  return result;
}

template <class T>
T RecordingDialogs::next_answer(const std::string& kind) {
  // Only the front is looked at: if a yes/no answer is queued ahead of a string answer, ask_string
  // throws even though its answer waits behind.
  if (answers_.empty() || !std::holds_alternative<T>(answers_.front())) {
    throw std::logic_error("no scripted answer for the " + kind + " dialog");
  }
  // Moved out before pop_front, since popping destroys the front element.
  T answer = std::get<T>(std::move(answers_.front()));
  answers_.pop_front();
  return answer;
}

void RecordingDialogs::show_info(const std::string& title, const std::string& message, const std::string& parent) {
  calls_.push_back({"info", title, message, parent, {}});
}

void RecordingDialogs::show_warning(const std::string& title, const std::string& message,
                                    const std::string& parent) {
  calls_.push_back({"warning", title, message, parent, {}});
}

void RecordingDialogs::show_error(const std::string& title, const std::string& message, const std::string& parent) {
  calls_.push_back({"error", title, message, parent, {}});
}

bool RecordingDialogs::ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) {
  // Recorded before the answer is taken, so a question that throws still shows up in calls().
  calls_.push_back({"yes_no", title, message, parent, {}});
  return next_answer<bool>("yes/no");
}

std::optional<std::string> RecordingDialogs::ask_string(const std::string& title, const std::string& prompt,
                                                        const std::string& parent) {
  calls_.push_back({"string", title, prompt, parent, {}});
  // StringAnswer and ColorAnswer both wrap an optional string; keeping them distinct types stops a
  // colour answer from being taken for a text prompt.
  return next_answer<StringAnswer>("input").value;
}

std::optional<std::filesystem::path> RecordingDialogs::ask_open_file(const tk::FileDialogRequest& request) {
  calls_.push_back({"open_file", request.title, "", request.parent, request});
  // PathAnswer and SaveAnswer hold the same type; the separate wrappers keep open-file and save-as
  // answers from standing in for each other.
  return next_answer<PathAnswer>("open-file").value;
}

std::vector<std::filesystem::path> RecordingDialogs::ask_open_files(const tk::FileDialogRequest& request) {
  calls_.push_back({"open_files", request.title, "", request.parent, request});
  // This kind's answer is stored unwrapped, as the vector alternative of the variant.
  return next_answer<std::vector<std::filesystem::path>>("open-files");
}

std::optional<std::filesystem::path> RecordingDialogs::ask_save_as_file(const tk::FileDialogRequest& request) {
  calls_.push_back({"save_as", request.title, "", request.parent, request});
  return next_answer<SaveAnswer>("save-as").value;
}

std::optional<std::string> RecordingDialogs::ask_color(const std::string& title, const std::string& initial,
                                                       const std::string& parent) {
  calls_.push_back({"color", title, initial, parent, {}});
  return next_answer<ColorAnswer>("colour").value;
}

}  // namespace ostrac::testing
