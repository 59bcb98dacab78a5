/*
 * Computes the dashboard totals in one read: customer and invoice counts, sums of paid, due and
 * expenses, and net as paid minus expenses.
 */
#include "app/db/repositories/stats.h"

#include "app/db/database.h"

namespace ostrac::stats {

using database::Connection;

StatsOverview overview() {
  return database::read([](Connection& conn) {
    StatsOverview o;
    o.customers = conn.query_one("SELECT COUNT(*) AS n FROM customers")->integer("n");
    // COALESCE turns the NULL sum of an empty table into 0, so every total reads as a number.
    const auto invoices = conn.query_one(
        "SELECT COUNT(*) AS n, COALESCE(SUM(paid_amount), 0) AS paid, COALESCE(SUM(due_amount), 0) AS due "
        "FROM invoices");
    o.invoices = invoices->integer("n");
    o.paid = invoices->number("paid");
    o.due = invoices->number("due");
    o.expenses = conn.query_one("SELECT COALESCE(SUM(amount), 0) AS total FROM expenses")->number("total");
    o.net = o.paid - o.expenses;
    return o;
  });
}

}  // namespace ostrac::stats
