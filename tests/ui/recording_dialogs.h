#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <utility>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/ui/tk/dialogs.h"

namespace ostrac::testing {

// One dialog as a screen asked for it.
struct DialogCall {
  std::string kind;  // info, warning, error, yes_no, string, open_file, open_files, save_as, color
  std::string title;
  std::string message;  // the message, prompt or initial colour
  std::string parent;
  tk::FileDialogRequest request;  // file dialogs only
};

// The Dialogs seam for tests: records every call and answers questions from a script, in order.
// A question without a scripted answer of its kind throws, so a test cannot pass by accident.
class RecordingDialogs : public tk::Dialogs {
 public:
  void answer_yes_no(bool yes) { answers_.emplace_back(yes); }
  void answer_string(std::optional<std::string> text) { answers_.emplace_back(StringAnswer{std::move(text)}); }
  void answer_open_file(std::optional<std::filesystem::path> path) { answers_.emplace_back(PathAnswer{std::move(path)}); }
  void answer_open_files(std::vector<std::filesystem::path> paths) { answers_.emplace_back(std::move(paths)); }
  void answer_save_as(std::optional<std::filesystem::path> path) { answers_.emplace_back(SaveAnswer{std::move(path)}); }
  void answer_color(std::optional<std::string> colour) { answers_.emplace_back(ColorAnswer{std::move(colour)}); }

  const std::vector<DialogCall>& calls() const { return calls_; }
  std::vector<DialogCall> calls_of(const std::string& kind) const;
  std::size_t unused_answers() const { return answers_.size(); }

  void show_info(const std::string& title, const std::string& message, const std::string& parent) override;
  void show_warning(const std::string& title, const std::string& message, const std::string& parent) override;
  void show_error(const std::string& title, const std::string& message, const std::string& parent) override;
  bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) override;
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        const std::string& parent) override;
  std::optional<std::filesystem::path> ask_open_file(const tk::FileDialogRequest& request) override;
  std::vector<std::filesystem::path> ask_open_files(const tk::FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ask_save_as_file(const tk::FileDialogRequest& request) override;
  std::optional<std::string> ask_color(const std::string& title, const std::string& initial,
                                       const std::string& parent) override;

 private:
  struct StringAnswer {
    std::optional<std::string> value;
  };
  struct PathAnswer {
    std::optional<std::filesystem::path> value;
  };
  struct SaveAnswer {
    std::optional<std::filesystem::path> value;
  };
  struct ColorAnswer {
    std::optional<std::string> value;
  };
  using Answer = std::variant<bool, StringAnswer, PathAnswer, SaveAnswer, ColorAnswer, std::vector<std::filesystem::path>>;

  template <class T>
  T next_answer(const std::string& kind);

  std::vector<DialogCall> calls_;
  std::deque<Answer> answers_;
};

// Runs one action while the next error box is open, as a Refresh finishing meanwhile would.
class ActingDialogs : public RecordingDialogs {
 public:
  std::function<void()> while_showing_error;

  void show_error(const std::string& title, const std::string& message, const std::string& parent) override {
    if (while_showing_error) std::exchange(while_showing_error, nullptr)();
    RecordingDialogs::show_error(title, message, parent);
  }
};

}  // namespace ostrac::testing
