/*
 * Turns an InvoicePrintRequest into a block tree plus render options, then renders that as a PDF.
 * build_invoice_document appends rows from top to bottom: the header (beside the logo when one is
 * shown), the bill details and title, the importer lines, the boxed items table, paid and due, the
 * payment history, the amount in words, the note, the signature beside the bank details, and the
 * footer contacts. Each optional part appears only when its field is present and, under an enabled
 * custom layout, its show flag is set. print_invoice_document turns any exception from building or
 * rendering into a failed PrintResult.
 */
#include "app/printing/invoice_document.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/custom_layout.h"
#include "app/printing/print_settings.h"
#include "app/utils/currency.h"
#include "app/utils/number_words.h"
#include "app/utils/unicode.h"
#include "app/utils/units.h"

namespace ostrac::printing {

namespace {

using namespace blocks;

// This contact_placement value moves the contacts to the footer; any other value keeps them in the
// header.
constexpr const char* FOOTER_PLACEMENT = "footer";
// Bank details may hold several accounts split by a line of three dashes; each piece becomes its
// own banded group inside one box.
constexpr const char* BANK_SEPARATOR = "\n---\n";

BlockPtr plain_line(std::string text) { return block(Line{std::move(text), false, false}); }

// Alternates by index: 0 is white, 1 grey, 2 white.
Rgb band_color(std::size_t index) { return index % 2 == 0 ? BAND_WHITE : BAND_GREY; }

// Lines split at \n, \r\n or \r.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(current));
      current.clear();
      // The \n after a \r is skipped, so CRLF counts as one break rather than adding an empty
      // line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

// The lines that are not blank, trimmed.
std::vector<std::string> filled_lines(const std::optional<std::string>& text) {
  std::vector<std::string> lines;
  if (!text) return lines;
  for (const std::string& line : split_lines(*text)) {
    // Blank lines are dropped and kept ones are stripped; absent text gives no lines at all.
    if (!unicode::is_blank(line)) lines.push_back(unicode::strip(line));
  }
  return lines;
}

std::vector<std::string> split_on(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // "A\n---\nB" gives "A" and "B"; text without the separator, even empty text, gives one piece.
  for (std::size_t found; (found = text.find(separator, start)) != std::string_view::npos;) {
    pieces.emplace_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change; every other byte, including the parts of UTF-8 characters, stays
    // as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string serial(std::size_t position) {
  char buffer[24];
  // At least two digits: 1 gives "01", 123 gives "123".
  std::snprintf(buffer, sizeof buffer, "%02zu", position);
  return buffer;
}

std::string or_dash(const std::optional<std::string>& text) { return present(text) ? *text : "-"; }

std::optional<custom_layout::LayoutValues> active_layout(const InvoicePrintRequest& request) {
  // An absent or empty layout string, or one whose read values are not enabled, means no layout is
  // in force.
  if (!request.custom_layout || request.custom_layout->empty()) return std::nullopt;
  custom_layout::LayoutValues values = custom_layout::read_values(*request.custom_layout);
  if (!values.enabled) return std::nullopt;
  return values;
}

BlockList contact_lines(const InvoicePrintRequest& request, bool in_footer) {
  BlockList lines;
  const std::vector<std::string> address = filled_lines(request.company_address);
  // The header form uses plain lines with short prefixes; the footer form uses labelled lines,
  // labelling only the first address line.
  if (!in_footer) {
    for (const std::string& line : address) lines.push_back(plain_line(line));
    if (present(request.company_phone)) lines.push_back(plain_line("Phone: " + *request.company_phone));
    if (present(request.company_email)) lines.push_back(plain_line("Email: " + *request.company_email));
    if (present(request.company_website)) lines.push_back(plain_line("Web: " + *request.company_website));
    return lines;
  }
  for (std::size_t i = 0; i < address.size(); ++i) {
    lines.push_back(i == 0 ? block(LabeledLine{"Address:", address[i]}) : plain_line(address[i]));
  }
  if (present(request.company_phone)) lines.push_back(block(LabeledLine{"Phone:", *request.company_phone}));
  if (present(request.company_email)) lines.push_back(block(LabeledLine{"Email:", *request.company_email}));
  if (present(request.company_website)) lines.push_back(block(LabeledLine{"Website:", *request.company_website}));
  return lines;
}

std::string title_of(const std::optional<std::string>& shipment_mode) {
  // The mode is uppercased before lookup; an absent mode looks up "", and with no label the title
  // has no suffix.
  const std::optional<std::string> label = shipment_mode_label(ascii_upper(shipment_mode.value_or("")));
  return label ? "Q & V BILL BY " + *label : "Q & V BILL";
}

BlockList items_table(const InvoicePrintRequest& request) {
  // Rows are numbered from 01; the total row shows request.amount, not a sum of the item amounts.
  BlockList rows = {block(Cols3{"SL", "Particulars", "Amount BDT.", true}), block(Rule{})};
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const InvoiceItem& item = request.items[i];
    rows.push_back(block(Cols3{serial(i + 1), item.particular, currency::format_bdt(item.amount), false}));
  }
  rows.push_back(block(Rule{}));
  rows.push_back(block(Cols3{"", "Total Amount:", currency::format_bdt(request.amount), true}));
  return rows;
}

BlockList payment_table(const std::vector<PrintedPayment>& payments) {
  BlockList rows = {block(Cols4{"Date", "Method", "Amount", "Note", true}), block(Rule{})};
  for (std::size_t i = 0; i < payments.size(); ++i) {
    const PrintedPayment& payment = payments[i];
    const BlockPtr row = block(Cols4{payment.date, payment.method.empty() ? "-" : payment.method,
                                     currency::format_bdt(payment.amount), or_dash(payment.note), false});
    // Each payment row sits in its own band, alternating white and grey.
    rows.push_back(block(BgBlock{{row}, band_color(i)}));
  }
  return rows;
}

BlockList signature_stack(const InvoicePrintRequest& request) {
  BlockList rows = {plain_line("Thanking You"), plain_line("Yours faithfully,")};
  if (present(request.signature_path)) {
    // The 7 px gap is added only when there is a signature image.
    rows.push_back(block(Spacer{7}));
    rows.push_back(block(Signature{request.signature_path}));
  }
  if (present(request.signatory_name)) rows.push_back(block(Line{*request.signatory_name, true, false}));
  if (present(request.signatory_designation)) rows.push_back(plain_line(*request.signatory_designation));
  rows.push_back(plain_line(request.shop_name));
  return rows;
}

BlockList payment_account_box(const std::string& bank_details) {
  BlockList rows = {block(Line{"Payment Account Details:", true, false})};
  std::size_t count = 0;
  for (const std::string& piece : split_on(bank_details, BANK_SEPARATOR)) {
    if (unicode::is_blank(piece)) continue;
    // Blank pieces are skipped and not counted, so the 6 px gaps and the band colours follow only
    // the pieces that are drawn.
    if (count > 0) rows.push_back(block(Spacer{6}));
    BlockList bullets;
    // Each piece is stripped and split into lines, blank lines are dropped, and every remaining
    // line becomes a bullet.
    for (const std::string& line : filled_lines(unicode::strip(piece))) bullets.push_back(block(Bullet{line}));
    rows.push_back(block(BgBlock{std::move(bullets), band_color(count)}));
    ++count;
  }
  return rows;
}

}  // namespace

InvoiceDocument build_invoice_document(const InvoicePrintRequest& request) {
  const std::optional<custom_layout::LayoutValues> layout = active_layout(request);
  // Without a layout in force every part is shown, as the defaults say.
  const custom_layout::LayoutValues show = layout.value_or(custom_layout::LayoutValues{});
  const bool contacts_in_footer = request.contact_placement == FOOTER_PLACEMENT;
  // The contacts are built once, in the form their placement needs, and go either into the header
  // or after the footer rule.
  const BlockList contacts = show.show_contact ? contact_lines(request, contacts_in_footer) : BlockList{};

  BlockList header;
  if (show.show_company_name) header.push_back(block(HeaderName{request.shop_name}));
  if (!contacts_in_footer) header.insert(header.end(), contacts.begin(), contacts.end());

  InvoiceDocument document;
  BlockList& rows = document.rows;
  auto append = [&rows](const BlockList& more) { rows.insert(rows.end(), more.begin(), more.end()); };

  // The logo takes a 130 px left column with a 20 px gap and the header sits on its right; without
  // a logo the header rows go in directly.
  if (present(request.logo_path) && show.show_logo) {
    rows.push_back(block(TwoCol{{block(Logo{request.logo_path})}, header, 130, 20}));
  } else {
    append(header);
  }
  if (show.show_header_rule) rows.push_back(block(Rule{}));
  rows.push_back(plain_line("Bill No.: " + request.invoice_no));
  rows.push_back(plain_line("Date: " + request.date));
  rows.push_back(block(Spacer{14}));
  rows.push_back(block(UTitle{title_of(request.shipment_mode)}));
  rows.push_back(block(Spacer{14}));
  rows.push_back(plain_line("Importer: " +
                            (present(request.customer_company) ? *request.customer_company : request.customer_name)));
  if (present(request.awb)) {
    std::string awb = "AWB No: " + *request.awb;
    if (present(request.awb_date)) awb += ", Date: " + *request.awb_date;
    rows.push_back(plain_line(std::move(awb)));
  }
  // A value of blanks only has no number to show, so its line is left out.
  if (present(request.total_package)) {
    if (const auto package = units::with_unit(request.total_package, units::CTN)) {
      rows.push_back(plain_line("Total Package: " + *package));
    }
  }
  if (present(request.gross_weight)) {
    if (const auto weight = units::with_unit(request.gross_weight, units::KG)) {
      rows.push_back(plain_line("Gross Weight: " + *weight));
    }
  }
  if (present(request.customer_address)) rows.push_back(plain_line(*request.customer_address));
  if (present(request.customer_mobile)) rows.push_back(plain_line("Mobile: " + *request.customer_mobile));
  rows.push_back(block(Spacer{14}));
  rows.push_back(block(Box{items_table(request), 14}));
  rows.push_back(block(Spacer{14}));
  rows.push_back(block(Kv{"Paid", currency::format_bdt(request.paid_amount), false, std::nullopt}));
  // The Due line appears only for a positive due, bold and in DUE_COLOR.
  if (request.due_amount > 0) {
    rows.push_back(block(Kv{"Due", currency::format_bdt(request.due_amount), true, DUE_COLOR}));
  }
  // The history appears only when the list exists and has at least one payment.
  if (request.payments && !request.payments->empty()) {
    rows.push_back(block(Spacer{14}));
    rows.push_back(block(Line{"Payment History:", true, false}));
    rows.push_back(block(Spacer{4}));
    rows.push_back(block(Box{payment_table(*request.payments), 14}));
  }
  rows.push_back(plain_line("In Word: " + number_words::amount_in_words(request.amount) + " Only."));
  const std::vector<std::string> note = filled_lines(request.note);
  // Only the first non-blank note line carries the "Note: " prefix.
  for (std::size_t i = 0; i < note.size(); ++i) rows.push_back(plain_line(i == 0 ? "Note: " + note[i] : note[i]));
  rows.push_back(block(Spacer{28}));

  const BlockList signature = signature_stack(request);
  // The bank box needs non-blank details and the show flag; the signature column is 550 px wide,
  // with a 30 px gap before the box.
  if (present(request.bank_details) && !unicode::is_blank(*request.bank_details) && show.show_bank_details) {
    const BlockPtr account = block(Box{payment_account_box(*request.bank_details), 16});
    rows.push_back(block(TwoCol{signature, {account}, 550, 30}));
  } else {
    append(signature);
  }
  rows.push_back(block(Spacer{21}));
  if (show.show_footer_rule) rows.push_back(block(Rule{}));
  // Nothing is added when the contacts are empty, for example with show_contact off or no contact
  // fields present.
  if (contacts_in_footer && !contacts.empty()) {
    append(contacts);
    rows.push_back(block(Spacer{6}));
  }

  const std::string generated_by = get_generated_by_text_and_size().first;
  RenderOptions& options = document.options;
  // Only an enabled layout giving both coordinates moves the generated-by text to an overlay;
  // otherwise it is a centred last row.
  if (layout && layout->generated_by_x && layout->generated_by_y) {
    options.overlay_texts = {{*layout->generated_by_x, *layout->generated_by_y, generated_by}};
  } else {
    rows.push_back(block(Line{generated_by, false, true}));
  }

  options.page_height_px = PAGE_HEIGHT_PX;
  options.theme_color = parse_theme_color(request.theme_color);
  // The background and margins come only from an enabled layout; without one the options keep
  // their defaults.
  if (layout) {
    options.background_image_path = layout->background_image_path;
    options.top_padding = layout->top_margin_px;
    options.bottom_padding = layout->bottom_margin_px;
  }
  return document;
}

PrintResult print_invoice_document(const InvoicePrintRequest& request) {
  try {
    const InvoiceDocument document = build_invoice_document(request);
    return render_pdf(request.invoice_no, PAGE_WIDTH_PX, document.rows, document.options);
  } catch (const std::exception& error) {
    return PrintResult{false, std::string("Could not make the invoice PDF: ") + error.what(), std::nullopt};
  } catch (...) {
    return PrintResult{false, "Could not make the invoice PDF.", std::nullopt};
  }
}

}  // namespace ostrac::printing
