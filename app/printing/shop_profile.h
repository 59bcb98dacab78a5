#pragma once

#include <optional>
#include <string>

namespace ostrac::printing {

inline constexpr const char* DEFAULT_SHOP_NAME = "Palvane OSTRAC";

// The shop's profile, provisioned into the settings store from outside; this program only reads it.
// A value stored as null and an absent key both read as nothing.
struct ShopProfile {
  std::optional<std::string> shop_name;
  std::optional<std::string> shop_address;
  std::optional<std::string> shop_phone;
  std::optional<std::string> shop_email;
  std::optional<std::string> shop_website;
  std::optional<std::string> shop_bank_details;
  std::optional<std::string> shop_signatory_name;
  std::optional<std::string> shop_signatory_designation;
};

// All eight settings in one snapshot.
ShopProfile read_shop_profile();

// The name a printed page carries: the stored text as it is (even empty), or DEFAULT_SHOP_NAME
// when it is null or absent, since every print request needs a text.
std::string shop_name_for_print(const ShopProfile& profile);

}  // namespace ostrac::printing
