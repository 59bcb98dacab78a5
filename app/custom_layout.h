#pragma once

#include <nlohmann/json.hpp>

namespace ostrac::custom_layout {

// The custom invoice layout: the stored JSON object laid over the defaults, key order kept.
using CustomLayoutConfig = nlohmann::ordered_json;

}  // namespace ostrac::custom_layout
