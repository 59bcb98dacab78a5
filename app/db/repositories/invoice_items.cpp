/*
 * Reads and replaces an invoice's line items. Each item is stored with a position, so
 * list_for_invoice returns the items in the order replace_for_invoice was given them.
 */
#include "app/db/repositories/invoice_items.h"

#include "app/db/database.h"
#include "app/utils/ids.h"

namespace ostrac::invoice_items {

using database::Connection;
using database::Row;

std::vector<InvoiceItemRow> list_for_invoice(const std::string& invoice_id) {
  return database::read([&](Connection& conn) {
    std::vector<InvoiceItemRow> items;
    for (const Row& row : conn.query(
             "SELECT id, invoice_id, position, particular, amount FROM invoice_items "
             "WHERE invoice_id = ? ORDER BY position",
             {invoice_id})) {
      items.push_back(InvoiceItemRow{
          .id = row.required_text("id"),
          .invoice_id = row.required_text("invoice_id"),
          .position = row.integer("position"),
          .particular = row.required_text("particular"),
          .amount = row.number("amount"),
      });
    }
    return items;
  });
}

void replace_for_invoice(const std::string& invoice_id, const std::vector<InvoiceItem>& items) {
  database::transaction([&](Connection& conn) {
    // Every old item row of the invoice is deleted before the new ones are inserted, within the
    // same transaction callback. An empty items list therefore leaves the invoice with no items.
    conn.execute("DELETE FROM invoice_items WHERE invoice_id = ?", {invoice_id});
    // Positions count from 0 in list order, so three items get 0, 1 and 2. Each item also gets a
    // fresh id, which means earlier item ids do not survive a replacement.
    long position = 0;
    for (const InvoiceItem& item : items) {
      conn.execute(
          "INSERT INTO invoice_items (id, invoice_id, position, particular, amount) VALUES (?, ?, ?, ?, ?)",
          {ids::new_id(), invoice_id, position++, item.particular, item.amount});
    }
  });
}

}  // namespace ostrac::invoice_items
