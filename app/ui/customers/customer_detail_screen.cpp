/*
 * Shows one customer's file and carries out the actions on its ledger. build() looks the customer
 * up once. If the customer is missing, it shows only a message and a back button, and found_ stays
 * false, which turns refresh and selection into no-ops. If the customer is found, it builds the
 * header, the totals cards, the invoice and payment forms and the ledger, then calls refresh().
 * refresh() reloads totals, invoices and payments, and every ledger row it inserts carries the
 * tags {kind, id}. The row actions read those tags back through selected_of_kind. print_invoice
 * gathers the invoice, its lines, its payments and the shop profile into one print request.
 */
#include "app/ui/customers/customer_detail_screen.h"

#include <tuple>
#include <utility>

#include "app/db/database.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/printing/invoice_branding.h"
#include "app/printing/print_invoice.h"
#include "app/printing/print_settings.h"
#include "app/printing/shop_profile.h"
#include "app/ui/customers/invoice_form.h"
#include "app/ui/customers/ledger.h"
#include "app/ui/customers/payment_form.h"
#include "app/ui/invoices/attachments_dialog.h"
#include "app/ui/invoices/edit_invoice_dialog.h"
#include "app/ui/invoices/edit_payment_dialog.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"

namespace ostrac {
namespace {

// Each entry pairs a button label with the member function it runs, so a single table drives the
// whole button row.
struct ActionButton {
  const char* text;
  void (CustomerDetailScreen::*action)();
};

}  // namespace

// The screen is built straight away. on_back_ is what both back buttons call.
CustomerDetailScreen::CustomerDetailScreen(const tk::Widget& parent, std::string customer_id,
                                           std::function<void()> on_back)
    : ScrollableFrame(parent, {{"-padding", 12}}), customer_id_(std::move(customer_id)), on_back_(std::move(on_back)) {
  build();
}

// Exceptions are caught and reported rather than let out, because a destructor must not throw.
CustomerDetailScreen::~CustomerDetailScreen() {
  // The widgets go before the forms' variables they show.
  try {
    if (widget().exists()) widget().destroy();
  } catch (...) {
    tk::report_callback_error("destroying a customer file");
  }
}

// This queries the database on every call instead of caching, so the header and print_invoice see
// the customer as stored at that moment.
std::optional<CustomerRow> CustomerDetailScreen::customer() const { return customers::get_by_id(customer_id_); }

void CustomerDetailScreen::build() {
  const std::optional<CustomerRow> found = customer();
  if (!found) {
    build_not_found();
    return;
  }
  // Everything below is built only for a customer that exists. found_ is what lets refresh() and
  // selected_of_kind run later.
  found_ = true;
  build_header(*found);

  stats_frame_ = tk::frame(content());
  stats_frame_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});

  const tk::Widget forms = tk::frame(content());
  forms.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
  // The two equal weights split the width evenly between the invoice form and the payment form.
  forms.grid_columnconfigure(0, {{"-weight", 1}});
  forms.grid_columnconfigure(1, {{"-weight", 1}});
  // The invoice form gets two hooks: one calls refresh() after it acts, and the other calls
  // print_invoice with an invoice id.
  invoice_form_ = std::make_unique<InvoiceForm>(
      forms, customer_id_,
      InvoiceForm::Hooks{[this] { refresh(); }, [this](const std::string& id) { print_invoice(id); }});
  payment_form_ = std::make_unique<PaymentForm>(forms, [this] { refresh(); });

  // build_ledger must run before refresh(), because refresh uses ledger_tree_ and ledger_search_,
  // and it also needs payment_form_ to exist.
  build_ledger();
  refresh();
}

void CustomerDetailScreen::build_not_found() {
  tk::label(content(), {{"-text", "Customer not found."}}).pack();
  tk::button(content(), {{"-text", "\u2190 Back"}}, [this] { on_back_(); }).pack({{"-pady", tk::Word::list({8, 8})}});
}

void CustomerDetailScreen::build_header(const CustomerRow& customer) {
  const tk::Widget header = tk::frame(content());
  header.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
  tk::button(header, {{"-text", "\u2190 Customer List"}}, [this] { on_back_(); }).pack({{"-anchor", "w"}});
  tk::label(header, {{"-text", customer.name}, {"-font", styles::font(16, true)}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({8, 0})}});
  // For example, code "C1", mobile "123" and an empty company give "Code: C1 | Mobile: 123". Any
  // part that is missing or empty is left out together with its separator.
  std::string particulars = "Code: " + customer.customer_code;
  if (customer.mobile && !customer.mobile->empty()) particulars += " | Mobile: " + *customer.mobile;
  if (customer.company && !customer.company->empty()) particulars += " | " + *customer.company;
  tk::label(header, {{"-text", particulars}, {"-style", "Muted.TLabel"}}).pack({{"-anchor", "w"}});
  if (customer.address && !customer.address->empty()) {
    tk::label(header, {{"-text", *customer.address}, {"-style", "Muted.TLabel"}}).pack({{"-anchor", "w"}});
  }
}

void CustomerDetailScreen::build_ledger() {
  tk::label(content(), {{"-text", "Ledger (all invoices & payments)"}, {"-font", styles::font(11, true)}})
      .pack({{"-anchor", "w"}});

  const tk::Widget search_row = tk::frame(content());
  search_row.pack({{"-fill", "x"}, {"-pady", tk::Word::list({4, 0})}});
  tk::label(search_row, {{"-text", "Search"}}).pack({{"-side", "left"}});
  // The search variable is created only on this path, so ledger_search_var() is valid only when
  // found() is true.
  ledger_search_ = std::make_unique<tk::Variable>(content().interp());
  ledger_search_entry_ = tk::Entry::create(search_row, {{"-textvariable", ledger_search_->name()}, {"-width", 30}});
  ledger_search_entry_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  // Every key release reloads all three lists from the database and refilters them.
  ledger_search_entry_.bind("<KeyRelease>", [this] { refresh(); });

  ledger_tree_ = tk::Treeview::create(content(), {"date", "type", "ref", "detail", "bill", "paid", "due"},
                                      {{"-show", "headings"}, {"-height", 10}});
  styles::setup_tree_columns(ledger_tree_, {{"date", "Date", 100, "w"},
                                            {"type", "Type", 90, "w"},
                                            {"ref", "Reference", 120, "w"},
                                            {"detail", "Detail", std::nullopt, "w"},
                                            {"bill", "Bill", 100, "w"},
                                            {"paid", "Paid", 100, "w"},
                                            {"due", "Due", 100, "w"}});
  ledger_tree_.pack({{"-fill", "both"}, {"-expand", 1}, {"-pady", tk::Word::list({4, 8})}});
  // On a double-click, only payment rows open anything (see on_ledger_double_click).
  ledger_tree_.bind("<Double-1>", [this] { on_ledger_double_click(); });

  // The order of this table sets the left-to-right order of the buttons and their order in
  // action_buttons_.
  static constexpr ActionButton ACTIONS[] = {
      {"Print Selected Invoice", &CustomerDetailScreen::print_selected_invoice},
      {"Manage Attachments", &CustomerDetailScreen::manage_attachments},
      {"Edit Selected Invoice", &CustomerDetailScreen::edit_selected_invoice},
      {"Delete Selected Invoice", &CustomerDetailScreen::delete_selected_invoice},
      {"Edit Selected Payment", &CustomerDetailScreen::edit_selected_payment},
      {"Delete Selected Payment", &CustomerDetailScreen::delete_selected_payment},
  };
  const tk::Widget actions = tk::frame(content());
  actions.pack({{"-fill", "x"}});
  for (const ActionButton& entry : ACTIONS) {
    // The member pointer is captured by value, and the lambda calls it on this screen.
    const tk::Widget button = tk::button(actions, {{"-text", entry.text}}, [this, action = entry.action] { (this->*action)(); });
    // action_buttons_ is still empty for the first button, so only later buttons get the 6-pixel
    // left gap.
    button.pack({{"-side", "left"}, {"-padx", action_buttons_.empty() ? tk::Word(0) : tk::Word::list({6, 0})}});
    action_buttons_.push_back(button);
  }
}

void CustomerDetailScreen::refresh() {
  if (!found_) return;
  // The three queries run inside one database::snapshot call, and the returned tuple is unpacked
  // into totals, invoice rows and payment rows.
  auto [totals, invoice_rows, payment_rows] = database::snapshot([this](database::Connection&) {
    return std::make_tuple(invoices::totals_for_customer(customer_id_), invoices::list_for_customer(customer_id_),
                           payments::list_for_customer(customer_id_));
  });

  build_cards(totals.count, totals.bill, totals.paid, totals.due);
  // The payment form's invoice choices are rebuilt from the same invoice rows the ledger shows.
  payment_form_->set_open_invoices(ledger::open_invoices(invoice_rows));

  ledger_tree_.clear();
  // The search key is derived once per refresh. Every merged entry is tested against it, and each
  // row inserted gets the tags {kind, entity_id} that selected_of_kind later reads.
  const std::string key = ledger::search_key(ledger_search_->text());
  for (const ledger::LedgerEntry& entry : ledger::entries(invoice_rows, payment_rows)) {
    if (ledger::matches(entry, key)) ledger_tree_.insert(ledger::cells(entry), {entry.kind, entry.entity_id});
  }
}

// All four cards are destroyed and rebuilt on each refresh instead of being updated in place.
void CustomerDetailScreen::build_cards(std::int64_t count, double bill, double paid, double due) {
  stats_frame_.destroy_children();
  const std::pair<const char*, std::string> cards[] = {
      {"Invoices", std::to_string(count)},
      {"Total Billed", currency::format_bdt(bill)},
      {"Paid", currency::format_bdt(paid)},
      {"Current Due", currency::format_bdt(due)},
  };
  // The bound of 4 matches the size of the cards array, and the column index picks the card.
  for (int column = 0; column < 4; ++column) {
    const tk::Widget card = tk::frame(stats_frame_, {{"-style", "Sidebar.TFrame"}, {"-padding", 10}});
    card.grid({{"-row", 0},
               {"-column", column},
               {"-sticky", "ew"},
               {"-padx", column == 0 ? tk::Word(0) : tk::Word::list({6, 0})}});
    stats_frame_.grid_columnconfigure(column, {{"-weight", 1}});
    tk::label(card, {{"-text", cards[column].first}, {"-style", "Muted.TLabel"}, {"-background", styles::SLATE_50}})
        .pack({{"-anchor", "w"}});
    tk::label(card, {{"-text", cards[column].second}, {"-background", styles::SLATE_50}, {"-font", styles::font(14, true)}})
        .pack({{"-anchor", "w"}});
  }
}

// Only the first selected item counts. If the topmost selected row is a payment, asking for
// "invoice" gives nothing, even when an invoice row is also selected further down. Tags with fewer
// than two entries also give nothing.
std::optional<std::string> CustomerDetailScreen::selected_of_kind(const char* kind) const {
  if (!found_) return std::nullopt;
  const std::vector<std::string> selection = ledger_tree_.selection();
  if (selection.empty()) return std::nullopt;
  // Tk reports the selection in list order, so the first is the topmost.
  const std::vector<std::string> tags = ledger_tree_.item_tags(selection.front());
  if (tags.size() < 2 || tags[0] != kind) return std::nullopt;
  return tags[1];
}

std::optional<std::string> CustomerDetailScreen::selected_invoice_id() const { return selected_of_kind("invoice"); }

std::optional<std::string> CustomerDetailScreen::selected_payment_id() const { return selected_of_kind("payment"); }

void CustomerDetailScreen::print_selected_invoice() {
  const std::optional<std::string> invoice_id = invoice_row_or_ask();
  if (!invoice_id) return;
  print_invoice(*invoice_id);
}

std::optional<std::string> CustomerDetailScreen::invoice_row_or_ask() const {
  std::optional<std::string> invoice_id = selected_invoice_id();
  if (!invoice_id) content().interp().dialogs().show_info("Select a row", "Select an invoice row from the ledger.");
  return invoice_id;
}

std::optional<std::string> CustomerDetailScreen::payment_row_or_ask() const {
  std::optional<std::string> payment_id = selected_payment_id();
  if (!payment_id) content().interp().dialogs().show_info("Select a row", "Select a payment row from the ledger.");
  return payment_id;
}

void CustomerDetailScreen::manage_attachments() {
  const std::optional<std::string> invoice_id = invoice_row_or_ask();
  if (!invoice_id) return;
  AttachmentsDialog::open(widget(), *invoice_id);
}

void CustomerDetailScreen::edit_selected_invoice() {
  const std::optional<std::string> invoice_id = invoice_row_or_ask();
  if (!invoice_id) return;
  EditInvoiceDialog::open(widget(), *invoice_id, [this] { refresh(); });
}

// The invoice is read again only to put its number into the question. If it is already gone, the
// method returns without asking.
void CustomerDetailScreen::delete_selected_invoice() {
  const std::optional<std::string> invoice_id = invoice_row_or_ask();
  if (!invoice_id) return;
  const std::optional<InvoiceRow> invoice = invoices::get_by_id(*invoice_id);
  if (!invoice) return;
  const bool yes = content().interp().dialogs().ask_yes_no(
      "Confirm", "Delete invoice \"" + invoice->invoice_no + "\" and all its payment records? This cannot be undone here.");
  if (!yes) return;
  // The list is reloaded only after the delete, so the cards and the ledger show the new balances.
  invoices::delete_invoice(*invoice_id);
  refresh();
}

void CustomerDetailScreen::edit_selected_payment() {
  const std::optional<std::string> payment_id = payment_row_or_ask();
  if (!payment_id) return;
  EditPaymentDialog::open(widget(), *payment_id, [this] { refresh(); });
}

void CustomerDetailScreen::delete_selected_payment() {
  const std::optional<std::string> payment_id = payment_row_or_ask();
  if (!payment_id) return;
  const bool yes = content().interp().dialogs().ask_yes_no(
      "Confirm",
      "Delete this payment record? The invoice's paid/due balance will be recalculated. This cannot be undone here.");
  if (!yes) return;
  payments::delete_payment(*payment_id, /*record_tombstone=*/true);
  refresh();
}

// Invoice rows ignore the double-click. selected_payment_id returns nothing for them.
void CustomerDetailScreen::on_ledger_double_click() {
  // The first click has already selected the row under the pointer.
  if (const std::optional<std::string> payment_id = selected_payment_id()) show_payment_details(*payment_id);
}

void CustomerDetailScreen::show_payment_details(const std::string& payment_id) {
  const std::optional<PaymentRow> payment = payments::get_by_id(payment_id);
  if (!payment) return;
  // A note that is missing or empty is shown as an em dash.
  const bool has_note = payment->note && !payment->note->empty();
  content().interp().dialogs().show_info(
      "Payment Details", "Date: " + payment->date + "\nAmount: " + currency::format_bdt(payment->amount) +
                             "\nMethod: " + payment->method + "\nNote: " + (has_note ? *payment->note : "\u2014"));
}

// The printer check comes before any database read, so a missing printer stops the method before
// anything is loaded.
void CustomerDetailScreen::print_invoice(const std::string& invoice_id) {
  tk::Dialogs& dialogs = content().interp().dialogs();
  if (!printing::get_configured_printer()) {
    dialogs.show_warning("No printer", "Choose a printer in Printer Settings.");
    return;
  }
  const std::optional<InvoiceRow> invoice = invoices::get_by_id(invoice_id);
  if (!invoice) return;
  const std::optional<CustomerRow> owner = customer();
  if (!owner) return;

  std::vector<InvoiceItem> items;
  for (const InvoiceItemRow& line : invoice_items::list_for_invoice(invoice_id)) {
    items.push_back({line.particular, line.amount});
  }
  // Lines never travel with a pulled invoice: it prints as one line.
  if (items.empty()) {
    // For example, an invoice with no stored lines and an empty service prints one line,
    // "Service", carrying the invoice's full amount.
    items.push_back({invoice->service && !invoice->service->empty() ? *invoice->service : "Service", invoice->amount});
  }
  std::vector<printing::PrintedPayment> paid;
  for (const PaymentRow& payment : payments::list_for_invoice(invoice_id)) {
    paid.push_back({payment.date, payment.amount, payment.method, payment.note});
  }
  const printing::ShopProfile shop = printing::read_shop_profile();

  printing::InvoicePrintRequest request;
  request.invoice_no = invoice->invoice_no;
  request.date = invoice->date;
  request.customer_name = owner->name;
  request.customer_company = owner->company;
  request.customer_address = owner->address;
  request.customer_mobile = owner->mobile;
  request.awb = invoice->awb;
  request.awb_date = invoice->awb_date;
  request.items = std::move(items);
  request.total_package = invoice->total_package;
  request.gross_weight = invoice->gross_weight;
  request.shipment_mode = invoice->shipment_mode;
  request.amount = invoice->amount;
  request.paid_amount = invoice->paid_amount;
  request.due_amount = invoice->due_amount;
  request.note = invoice->note;
  request.payments = std::move(paid);
  // The shop branding is applied first. The email and website are then set through unless_empty.
  printing::apply_shop_branding(request, shop);
  request.company_email = printing::unless_empty(shop.shop_email);
  request.company_website = printing::unless_empty(shop.shop_website);

  const printing::PrintResult result = printing::print_invoice(request);
  // There are three outcomes. Success with a non-empty saved path reports a PDF. Success without
  // one reports the printer. Failure shows the error, or an empty message if there is none.
  if (result.ok && result.saved_path && !result.saved_path->empty()) {
    dialogs.show_info("Print", "PDF saved:\n" + *result.saved_path);
  } else if (result.ok) {
    dialogs.show_info("Print", "Invoice sent to the printer.");
  } else {
    dialogs.show_error("Print failed", result.error.value_or(""));
  }
}

}  // namespace ostrac
