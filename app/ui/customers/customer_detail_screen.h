#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/db/repositories/customers.h"
#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

namespace customer_detail_screen {

// The "Shipment Mode" choices of the invoice forms; the empty one means no mode.
inline constexpr std::array<const char*, 4> SHIPMENT_MODES = {"", "AIR", "SEA", "ROAD"};

}  // namespace customer_detail_screen

// One customer's file inside the "Customer Files" tab: header, totals, the invoice and payment
// entry forms, the combined ledger and its row actions. Built once; refresh() reloads the parts
// that change. A customer that does not exist gets only "Customer not found." and "← Back".
class CustomerDetailScreen : public ScrollableFrame {
 public:
  CustomerDetailScreen(const tk::Widget& parent, std::string customer_id, std::function<void()> on_back);
  ~CustomerDetailScreen() override;

  // Reloads the totals cards, the payment form's invoice choices and the ledger. Does nothing on
  // a file built for a missing customer.
  void refresh();

  const std::string& customer_id() const { return customer_id_; }
  // False when the file was built for a missing customer.
  bool found() const { return found_; }

 private:
  std::optional<CustomerRow> customer() const;
  void build();
  void build_not_found();
  void build_header(const CustomerRow& customer);

  std::string customer_id_;
  std::function<void()> on_back_;
  bool found_ = false;
};

}  // namespace ostrac
