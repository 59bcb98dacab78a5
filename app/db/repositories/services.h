#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrac {

struct ServiceRow {
  std::string id{};
  std::string category{};  // always ""
  std::string name{};
  std::optional<double> default_price{};
  std::int64_t is_active = 1;
  std::string created_at{};

  bool operator==(const ServiceRow&) const = default;
};

namespace services {

// Active services by name; a non-empty search matches the name with LIKE "%search%".
std::vector<ServiceRow> list_active(const std::string& search = "");
std::string create_service(const std::string& name, std::optional<double> default_price = std::nullopt);
// Replaces name and price (a null price clears it); a removed service stays removed. False when
// no service has that id (nothing changed).
bool update_service(const std::string& service_id, const std::string& name,
                    std::optional<double> default_price = std::nullopt);
void deactivate_service(const std::string& service_id);

}  // namespace services
}  // namespace ostrac
