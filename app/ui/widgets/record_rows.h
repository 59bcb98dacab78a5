#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/ui/tk/widget.h"

namespace ostrac {

// Which record each row of a list shows, by the row's tree item.
class RecordRows {
 public:
  void clear() { ids_.clear(); }
  void add(std::string row, std::string id) { ids_.emplace(std::move(row), std::move(id)); }
  std::optional<std::string> id_of(const std::string& row) const;
  // The record of the topmost selected row of `tree`. With no row selected it shows the info box
  // (title, message) over `box_parent` and gives nothing; a row without a record gives nothing.
  std::optional<std::string> selected(const tk::Treeview& tree, const std::string& title, const std::string& message,
                                      const std::string& box_parent) const;

 private:
  std::unordered_map<std::string, std::string> ids_;
};

}  // namespace ostrac
