/*
 * Loads the shop's eight profile settings inside one database::snapshot call, and picks the shop
 * name that printed pages carry.
 */
#include "app/printing/shop_profile.h"

#include "app/db/database.h"

namespace ostrac::printing {

ShopProfile read_shop_profile() {
  // The lambda ignores its connection argument and reads every field through database::get_config,
  // one key per field.
  return database::snapshot([](database::Connection&) {
    return ShopProfile{
        .shop_name = database::get_config("shop_name"),
        .shop_address = database::get_config("shop_address"),
        .shop_phone = database::get_config("shop_phone"),
        .shop_email = database::get_config("shop_email"),
        .shop_website = database::get_config("shop_website"),
        .shop_bank_details = database::get_config("shop_bank_details"),
        .shop_signatory_name = database::get_config("shop_signatory_name"),
        .shop_signatory_designation = database::get_config("shop_signatory_designation"),
    };
  });
}

std::string shop_name_for_print(const ShopProfile& profile) {
  return profile.shop_name.value_or(DEFAULT_SHOP_NAME);
}

}  // namespace ostrac::printing
