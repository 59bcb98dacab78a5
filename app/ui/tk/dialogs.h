#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrac::tk {

class Interpreter;

// One entry of a file dialog's type list, e.g. {"Image files", {"*.png", "*.jpg", "*.jpeg"}}.
struct FileType {
  std::string label;
  std::vector<std::string> patterns;
};

struct FileDialogRequest {
  std::string title;
  std::vector<FileType> file_types;  // empty: every file
  std::string default_extension;     // save-as only, e.g. ".zip"
  std::string initial_file;          // save-as only
  std::string parent;                // owner window path; "" = the main window
  std::filesystem::path initial_dir;  // where the dialog starts; empty = Tk's choice
};

// The toolkit's standard dialogs. Every call is modal and returns the user's answer; `parent`
// is the path of the owner window, "" for none (the main window).
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  virtual void show_info(const std::string& title, const std::string& message, const std::string& parent = {}) = 0;
  virtual void show_warning(const std::string& title, const std::string& message,
                            const std::string& parent = {}) = 0;
  virtual void show_error(const std::string& title, const std::string& message, const std::string& parent = {}) = 0;
  virtual bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent = {}) = 0;
  // The single-line input prompt: the typed text, or nothing when cancelled or closed.
  virtual std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                                const std::string& parent = {}) = 0;
  virtual std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest& request) = 0;
  // Several files may be chosen; empty when cancelled.
  virtual std::vector<std::filesystem::path> ask_open_files(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> ask_save_as_file(const FileDialogRequest& request) = 0;
  // "#rrggbb", or nothing when cancelled.
  virtual std::optional<std::string> ask_color(const std::string& title, const std::string& initial,
                                               const std::string& parent = {}) = 0;
};

// Tk's message box, file dialogs and colour chooser, and a small themed input prompt.
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(Interpreter& interp) : interp_(interp) {}

  void show_info(const std::string& title, const std::string& message, const std::string& parent) override;
  void show_warning(const std::string& title, const std::string& message, const std::string& parent) override;
  void show_error(const std::string& title, const std::string& message, const std::string& parent) override;
  bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) override;
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        const std::string& parent) override;
  std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> ask_open_files(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ask_save_as_file(const FileDialogRequest& request) override;
  std::optional<std::string> ask_color(const std::string& title, const std::string& initial,
                                       const std::string& parent) override;

 private:
  std::string message_box(const std::string& type, const std::string& icon, const std::string& title,
                          const std::string& message, const std::string& parent);

  Interpreter& interp_;
};

}  // namespace ostrac::tk
