/*
 * Maps tree item names to record ids and reads the record behind a treeview's selection.
 */
#include "app/ui/widgets/record_rows.h"

#include <vector>

#include "app/ui/tk/dialogs.h"

namespace ostrac {

std::optional<std::string> RecordRows::id_of(const std::string& row) const {
  const auto found = ids_.find(row);
  if (found == ids_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> RecordRows::selected(const tk::Treeview& tree, const std::string& title,
                                                const std::string& message, const std::string& box_parent) const {
  // Tk lists the selection in list order: the first is the topmost.
  const std::vector<std::string> selection = tree.selection();
  if (selection.empty()) {
    tree.interp().dialogs().show_info(title, message, box_parent);
    return std::nullopt;
  }
  // Only the topmost selected row counts; any further selected rows are ignored.
  return id_of(selection.front());
}

}  // namespace ostrac
