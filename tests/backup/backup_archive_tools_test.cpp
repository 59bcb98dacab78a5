/*
 * Checks exported backup archives from outside the program: the 7zz tool lists and extracts them,
 * and the extracted database is opened on a connection of its own and queried. Each test fills the
 * data folder through the repositories and the BackupTest helpers, calls export_backup, and then
 * extract() unpacks the saved archive into a fresh folder under output_dir. The cases cover
 * passwords (right, wrong by one character, blank and Bengali), the rows the copied database
 * holds, and an export taken while a second thread keeps committing invoices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/backup.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "tests/backup/backup_fixture.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using backup::BackupResult;
using backup::BackupScope;
using backup::export_backup;

// The engine is always seeded with 7, so two calls with the same size give the same bytes, and
// random content barely shrinks under Deflate.
std::string random_bytes(std::size_t size) {
  std::mt19937 engine(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(byte(engine));
  return data;
}

// Two lines totalling 1250.5 with 300 paid at creation, so each invoice starts 950.5 due; the
// row-count test below depends on these figures.
invoices::NewInvoice sample_invoice(const std::string& customer_id, int number) {
  invoices::NewInvoice invoice;
  invoice.customer_id = customer_id;
  invoice.invoice_no = "INV-" + std::to_string(number);
  invoice.date = "2024-05-01";
  invoice.items = {{"Freight", 1000.0}, {"Customs clearance", 250.5}};
  invoice.paid_now = 300.0;
  return invoice;
}

// The database extracted from an archive, opened on its own.
class ExtractedDatabase {
 public:
  // Opens the extracted file directly, so reads see only what the archive held and not the live
  // database.
  explicit ExtractedDatabase(const fs::path& file) : conn_(file) {}
  // Takes the first column of the first row as an integer, which suits the COUNT(*) queries passed
  // to it.
  std::int64_t count(const std::string& query) { return conn_.query_one(query)->at(0).as_int(); }
  std::string integrity() { return conn_.query_one("PRAGMA integrity_check")->at(0).as_text(); }
  database::Connection& connection() { return conn_; }

 private:
  database::Connection conn_;
};

class BackupArchiveToolsTest : public testing::BackupTest {
 protected:
  // The counter gives each call its own folder, so archives extracted within one test never share
  // files.
  fs::path extract(const BackupResult& result, const std::string& password) {
    EXPECT_TRUE(result.ok) << result.error.value_or("");
    const fs::path folder = output_dir() / ("extracted-" + std::to_string(extractions_++));
    EXPECT_EQ(testing::extract_with_7zz(*result.saved_path, password, folder), 0);
    return folder;
  }

 private:
  int extractions_ = 0;
};

// For each password the archive must list exactly the database, the receipt and the logo in that
// order, each stored as AES-256 Deflate, and must extract byte for byte. A wrong password
// differing only in case, by one blank, or by a dropped suffix must be refused both by 7zz and by
// ArchiveReader.
TEST_F(BackupArchiveToolsTest, SevenZipOpensTheArchiveWithItsPasswordOnly) {
  const std::string customer = customers::create_customer("CUS-001", "মেসার্স রহমান ট্রেডার্স");
  // Building the string with a length of 15 keeps the NUL byte and the bytes after it; a plain
  // literal would end at the NUL.
  const fs::path receipt = data_file("attachments/INV-1/রসিদ.pdf", std::string("%PDF-1.4\0binary", 15));
  const fs::path logo = data_file("branding/logo.png", random_bytes(300 * 1024));
  const std::vector<std::string> names = {"database/ostrac.db", "attachments/INV-1/রসিদ.pdf", "branding/logo.png"};

  struct Case {
    std::string name;
    std::string password;
    std::string wrong_password;
  };
  const std::vector<Case> cases = {
      {"plain", "Shop#2024", "shop#2024"},
      {"three blanks", "   ", "  "},
      {"Bengali", "গোপন পাসওয়ার্ড ৳৫০০", "গোপন পাসওয়ার্ড"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BackupResult result = export_backup(output_path(c.name + ".zip").string(), c.password, {});
    ASSERT_TRUE(result.ok) << result.error.value_or("");

    std::vector<std::string> listed;
    for (const testing::SevenZipEntry& entry : testing::list_with_7zz(*result.saved_path, c.password)) {
      listed.push_back(entry.path);
      // rfind at position 0 is a prefix test, so the method text may carry more after "AES-256
      // Deflate".
      EXPECT_EQ(entry.method.rfind("AES-256 Deflate", 0), 0u) << entry.path << ": " << entry.method;
    }
    EXPECT_EQ(listed, names);

    const fs::path folder = extract(result, c.password);
    EXPECT_EQ(testing::read_file(folder / "attachments" / "INV-1" / "রসিদ.pdf"), testing::read_file(receipt));
    EXPECT_EQ(testing::read_file(folder / "branding" / "logo.png"), testing::read_file(logo));
    EXPECT_EQ(ExtractedDatabase(folder / "database" / "ostrac.db")
                  .connection()
                  .query_one("SELECT name FROM customers WHERE id = ?", {customer})
                  ->required_text("name"),
              "মেসার্স রহমান ট্রেডার্স");

    // A separate folder per case, so a failed extraction cannot mix with the good one.
    const fs::path refused = output_dir() / ("refused-" + c.name);
    EXPECT_NE(testing::extract_with_7zz(*result.saved_path, c.wrong_password, refused), 0);
    EXPECT_FALSE(testing::ArchiveReader(*result.saved_path).read("branding/logo.png", c.wrong_password));
  }
}

// Three invoices give three advance payments plus the recorded 500, so payments count 4; two lines
// each give 6 items. INV-3 is due 1250.5 − 300 − 500 = 450.5.
TEST_F(BackupArchiveToolsTest, ExtractedDatabaseIsWholeAndHoldsTheRows) {
  const std::string rahman = customers::create_customer("CUS-001", "মেসার্স রহমান ট্রেডার্স", "01711000000");
  const std::string karim = customers::create_customer("CUS-002", "Karim Logistics");
  invoices::create_invoice(sample_invoice(rahman, 1));
  invoices::create_invoice(sample_invoice(karim, 2));
  invoices::record_payment(invoices::create_invoice(sample_invoice(karim, 3)), "2024-05-02", 500.0, "bKash");

  // Three blanks are accepted as a password, and the scope {true, false, false} leaves the
  // database as the archive's only file.
  const fs::path folder = extract(export_backup(output_path().string(), "   ", {true, false, false}), "   ");
  EXPECT_EQ(testing::files_below(folder), std::vector<std::string>{"database/ostrac.db"});
  ExtractedDatabase copy(folder / "database" / "ostrac.db");
  EXPECT_EQ(copy.integrity(), "ok");
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM customers"), 2);
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM invoices"), 3);
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM invoice_items"), 6);
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM payments"), 4);
  EXPECT_EQ(copy.connection().query_one("SELECT due_amount FROM invoices WHERE invoice_no = 'INV-3'")->number("due_amount"),
            450.5);
  EXPECT_EQ(copy.connection().query_one("SELECT mobile FROM customers WHERE id = ?", {rahman})->text("mobile"),
            "01711000000");
}

// Each invoice is committed in one transaction, so the copy must hold whole invoices only: two
// lines and one payment for each, and a count between the commits seen just before and just after
// the export.
TEST_F(BackupArchiveToolsTest, SnapshotTakenWhileAnotherThreadWritesIsConsistent) {
  const std::string customer = customers::create_customer("CUS-001", "Karim Logistics");
  data_file("attachments/INV-1/scan.pdf", random_bytes(2 * 1024 * 1024));

  // Each invoice is one transaction: the invoice, its two lines and its advance payment.
  std::atomic<int> committed = 0;
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    for (int n = 1; !stop; ++n) {
      invoices::create_invoice(sample_invoice(customer, n));
      ++committed;
    }
  });
  while (committed < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Read after the wait, so before is at least 20 and the writer is already busy when the export
  // starts.
  const int before = committed;
  const BackupResult result = export_backup(output_path().string(), "Shop#2024", {});
  const int after = committed;
  stop = true;
  writer.join();

  const fs::path folder = extract(result, "Shop#2024");
  ExtractedDatabase copy(folder / "database" / "ostrac.db");
  EXPECT_EQ(copy.integrity(), "ok");
  const std::int64_t invoices_in_copy = copy.count("SELECT COUNT(*) FROM invoices");
  EXPECT_GE(invoices_in_copy, before) << "every invoice committed before the export is in it";
  EXPECT_LE(invoices_in_copy, after);
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM invoice_items"), 2 * invoices_in_copy);
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM payments"), invoices_in_copy);
  // Any invoice without its payment would show here as a transaction caught half-way.
  EXPECT_EQ(copy.count("SELECT COUNT(*) FROM invoices i LEFT JOIN payments p ON p.invoice_id = i.id "
                       "WHERE p.id IS NULL"),
            0);
  // The export must leave nothing behind in the temporary folder.
  EXPECT_TRUE(fs::is_empty(temp_folder()));
}

}  // namespace
}  // namespace ostrac
