#pragma once

#include <stdexcept>
#include <string>

namespace ostrac {

// A broken business rule. The message is one of the fixed texts below, shown to the user unchanged.
class RuleViolation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace rule_messages {
inline constexpr const char* INVOICE_NOT_FOUND = "Invoice not found";
inline constexpr const char* PAYMENT_NOT_FOUND = "Payment not found";
inline constexpr const char* PAYMENT_EXCEEDS_DUE = "Payment amount exceeds the invoice's due balance";
inline constexpr const char* PAID_EXCEEDS_TOTAL =
    "This amount would make the invoice's total paid exceed its total amount";
}  // namespace rule_messages

// A row pulled from the server lacks a key it must have; nothing of that row was written.
class MissingKeyError : public std::runtime_error {
 public:
  explicit MissingKeyError(const std::string& key)
      : std::runtime_error("server row lacks the key \"" + key + "\""), key_(key) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

}  // namespace ostrac
