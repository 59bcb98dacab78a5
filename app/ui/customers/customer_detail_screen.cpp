#include "app/ui/customers/customer_detail_screen.h"

#include <utility>

#include "app/ui/styles.h"

namespace ostrac {

CustomerDetailScreen::CustomerDetailScreen(const tk::Widget& parent, std::string customer_id,
                                           std::function<void()> on_back)
    : ScrollableFrame(parent, {{"-padding", 12}}), customer_id_(std::move(customer_id)), on_back_(std::move(on_back)) {
  build();
}

CustomerDetailScreen::~CustomerDetailScreen() = default;

std::optional<CustomerRow> CustomerDetailScreen::customer() const { return customers::get_by_id(customer_id_); }

void CustomerDetailScreen::build() {
  const std::optional<CustomerRow> found = customer();
  if (!found) {
    build_not_found();
    return;
  }
  found_ = true;
  build_header(*found);
  refresh();
}

void CustomerDetailScreen::build_not_found() {
  tk::label(content(), {{"-text", "Customer not found."}}).pack();
  tk::button(content(), {{"-text", "← Back"}}, [this] { on_back_(); }).pack({{"-pady", tk::Word::list({8, 8})}});
}

void CustomerDetailScreen::build_header(const CustomerRow& customer) {
  const tk::Widget header = tk::frame(content());
  header.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
  tk::button(header, {{"-text", "← Customer List"}}, [this] { on_back_(); }).pack({{"-anchor", "w"}});
  tk::label(header, {{"-text", customer.name}, {"-font", styles::font(16, true)}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({8, 0})}});
  std::string particulars = "Code: " + customer.customer_code;
  if (customer.mobile && !customer.mobile->empty()) particulars += " | Mobile: " + *customer.mobile;
  if (customer.company && !customer.company->empty()) particulars += " | " + *customer.company;
  tk::label(header, {{"-text", particulars}, {"-style", "Muted.TLabel"}}).pack({{"-anchor", "w"}});
  if (customer.address && !customer.address->empty()) {
    tk::label(header, {{"-text", *customer.address}, {"-style", "Muted.TLabel"}}).pack({{"-anchor", "w"}});
  }
}

void CustomerDetailScreen::refresh() {
  if (!found_) return;
}

}  // namespace ostrac
