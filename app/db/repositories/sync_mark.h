#pragma once

#include <cstdint>
#include <string>

namespace ostrac {

// What a push read of one row: mark_synced clears the row's flag only while its local
// revision is still this one, so an edit made during the push stays marked.
struct SyncMark {
  std::string id;
  std::int64_t local_rev = 0;

  bool operator==(const SyncMark&) const = default;
};

}  // namespace ostrac
