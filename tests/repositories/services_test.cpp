/*
 * Tests the services repository: creating services with or without a default price, listing the
 * active ones sorted by name with an optional search, renaming them and deactivating them. Each
 * test starts from RepositoryTest's fresh database. names_of reduces a listing to its names, so
 * expectations read as plain lists.
 */
#include <gtest/gtest.h>

#include "app/db/repositories/services.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

class ServicesTest : public testing::RepositoryTest {};

std::vector<std::string> names_of(const std::vector<ServiceRow>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  return names;
}

TEST_F(ServicesTest, CreateListsActiveByName) {
  const std::string id = services::create_service("Freight");
  services::create_service("Customs Clearing", 1500.5);
  // A second service with the same name is accepted; both rows are listed, each with its own id.
  services::create_service("Customs Clearing");
  const auto rows = services::list_active();
  EXPECT_EQ(names_of(rows), (std::vector<std::string>{"Customs Clearing", "Customs Clearing", "Freight"}));
  EXPECT_NE(rows[0].id, rows[1].id);
  EXPECT_EQ(rows[2].id, id);
  EXPECT_EQ(rows[2].category, "");
  EXPECT_FALSE(rows[2].default_price);
  EXPECT_EQ(rows[2].is_active, 1);
  EXPECT_FALSE(rows[2].created_at.empty());
}

TEST_F(ServicesTest, UpdateAndDeactivate) {
  const std::string id = services::create_service("Freight", 100);
  // An update given no price is expected to store null, clearing the 100 set at creation.
  services::update_service(id, "Air Freight");
  auto rows = services::list_active();
  EXPECT_EQ(rows[0].name, "Air Freight");
  EXPECT_FALSE(rows[0].default_price) << "a null price clears the stored one";

  services::deactivate_service(id);
  // Deactivating twice, or deactivating an unknown id, is expected to neither throw nor change
  // anything.
  services::deactivate_service(id);
  services::deactivate_service("no-such-service");
  EXPECT_TRUE(services::list_active().empty());
  EXPECT_TRUE(services::list_active("Air").empty());
  EXPECT_EQ(rows_in("services"), 1) << "a removal keeps the row";

  // An update on an inactive row is expected to leave it inactive.
  services::update_service(id, "Sea Freight", 50);
  EXPECT_TRUE(services::list_active().empty()) << "editing a removed service does not bring it back";
}

TEST_F(ServicesTest, Search) {
  services::create_service("Documentation");
  services::create_service("Air Freight");
  services::create_service("Sea Freight");
  const std::string removed = services::create_service("Warehousing");
  services::deactivate_service(removed);
  struct Case {
    std::string search;
    std::vector<std::string> expected;
  };
  // The cases expect the search to ignore case ("freight" finds both Freight names). They expect
  // "_" to match every active name, as a one-character wildcard would. They also expect a
  // deactivated service to stay hidden even when the term matches it.
  for (const Case& c : std::vector<Case>{
           {"freight", {"Air Freight", "Sea Freight"}},
           {"_", {"Air Freight", "Documentation", "Sea Freight"}},
           {"Ware", {}},
           {"nothing", {}},
       }) {
    EXPECT_EQ(names_of(services::list_active(c.search)), c.expected) << c.search;
  }
}

}  // namespace
}  // namespace ostrac
