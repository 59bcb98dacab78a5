#pragma once

#include <string>
#include <vector>

// Tombstones of local deletions, reported to the server by the next push.
namespace ostrac::pending_deletes {

inline constexpr const char* CUSTOMER = "customer";
inline constexpr const char* INVOICE = "invoice";
inline constexpr const char* EXPENSE = "expense";
inline constexpr const char* PAYMENT = "payment";

// Stores the pair once; a second record of it changes nothing.
void record(const std::string& entity, const std::string& entity_id);
std::vector<std::string> list_ids(const std::string& entity);
// Removes the tombstones of entity with these ids, however many there are, in one transaction.
void clear(const std::string& entity, const std::vector<std::string>& entity_ids);

}  // namespace ostrac::pending_deletes
