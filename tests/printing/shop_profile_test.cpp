/*
 * Checks reading the shop profile from the config table. Each of the eight settings keeps a stored
 * empty string, while null and absent keys both read as nothing. shop_name_for_print falls back to
 * DEFAULT_SHOP_NAME only in those two cases.
 */
#include "app/printing/shop_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/db/database.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::printing {
namespace {

class ShopProfileTest : public testing::DataDirTest {};

TEST_F(ShopProfileTest, ReadsAllEightSettingsWithNullAndAbsentAsNothing) {
  // Only five keys are written; the other three stay absent and must read as nullopt like the null
  // phone.
  database::set_config("shop_name", "Karim Customs");
  database::set_config("shop_address", "12 Agrabad, Chattogram");
  database::set_config("shop_phone", std::nullopt);
  database::set_config("shop_email", "");
  database::set_config("shop_signatory_designation", "Proprietor");
  const ShopProfile profile = read_shop_profile();
  EXPECT_EQ(profile.shop_name, "Karim Customs");
  EXPECT_EQ(profile.shop_address, "12 Agrabad, Chattogram");
  EXPECT_EQ(profile.shop_phone, std::nullopt);
  EXPECT_EQ(profile.shop_email, "");
  EXPECT_EQ(profile.shop_website, std::nullopt);
  EXPECT_EQ(profile.shop_bank_details, std::nullopt);
  EXPECT_EQ(profile.shop_signatory_name, std::nullopt);
  EXPECT_EQ(profile.shop_signatory_designation, "Proprietor");
}

TEST_F(ShopProfileTest, PrintedNameFallsBackOnlyForNullOrAbsent) {
  struct Case {
    const char* label;
    std::optional<std::optional<std::string>> stored;  // outer empty: key absent
    std::string printed;
  };
  const Case cases[] = {
      {"absent", std::nullopt, DEFAULT_SHOP_NAME},
      {"null", std::optional<std::string>(), DEFAULT_SHOP_NAME},
      {"empty", std::optional<std::string>(""), ""},
      {"spaces", std::optional<std::string>("  "), "  "},
      {"name", std::optional<std::string>("\u0995\u09b0\u09bf\u09ae Customs"), "\u0995\u09b0\u09bf\u09ae Customs"},
  };
  for (const Case& c : cases) {
    // Deleting first makes the absent case real and keeps an earlier round's value from leaking
    // into the next.
    database::delete_config("shop_name");
    if (c.stored) database::set_config("shop_name", *c.stored);
    EXPECT_EQ(shop_name_for_print(read_shop_profile()), c.printed) << c.label;
  }
}

}  // namespace
}  // namespace ostrac::printing
