/*
 * Tests invoice_attachments, which copies a source file into data_dir()/attachments/<invoice id>/
 * and records a row pointing at the copy. The fixture makes invoices under one shared customer,
 * and writes source files into a separate temporary directory, each in its own subfolder. The
 * tests cover how a stored name is chosen (reserved characters replaced, existing files never
 * overwritten, a number added before the last extension), which invoice ids may become folder
 * names, and that a failed copy or insert leaves neither row nor file. They also check that pipes
 * and existing links are refused, and that remove_attachment deletes the row but a file only
 * inside that row's own invoice folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/utils/files.h"
#include "app/utils/ids.h"
#include "tests/repositories/repository_test.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;

class InvoiceAttachmentsTest : public testing::RepositoryTest {
 protected:
  // The folder where attachments of the given invoice are expected to land.
  fs::path folder(const std::string& invoice_id) const { return data_dir() / "attachments" / invoice_id; }

  const fs::path& sources_dir() const { return sources_.path(); }

  // A stored invoice to attach to.
  std::string an_invoice() {
    // One customer serves every invoice made by the fixture. Each invoice gets a fresh INV-n label
    // from the counter, so repeated calls do not clash.
    if (customer_id_.empty()) customer_id_ = customer();
    return invoice(customer_id_, {{"Clearing", 100}}, 0, "2025-03-10", "INV-" + std::to_string(++invoices_made_));
  }

  fs::path source(const std::string& name, const std::string& content = "content") {
    // Each source gets its own numbered subfolder, so the same file name can be created many times
    // without overwriting an earlier one.
    const fs::path dir = sources_.path() / std::to_string(++sources_made_);
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  }

  // Reads the whole file in binary mode, so embedded NUL bytes survive the comparison.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Stored file names in the order list_for_invoice returns them.
  static std::vector<std::string> filenames(const std::string& invoice_id) {
    std::vector<std::string> names;
    for (const auto& row : invoice_attachments::list_for_invoice(invoice_id)) names.push_back(row.filename);
    return names;
  }

 private:
  // Kept apart from data_dir(), so sources never sit inside an invoice folder.
  testing::TempDir sources_;
  int sources_made_ = 0;
  std::string customer_id_;
  int invoices_made_ = 0;
};

TEST_F(InvoiceAttachmentsTest, StoredNamesAreFreeAndNumberedFromTwo) {
  struct Case {
    std::vector<std::string> already_there;  // files in the invoice folder before
    std::vector<std::string> added;          // source names added in order
    std::vector<std::string> stored;         // filename of each new row
  };
  for (const Case& c : std::vector<Case>{
           {{}, {"deposit.jpg", "deposit.jpg", "deposit.jpg"}, {"deposit.jpg", "deposit (2).jpg", "deposit (3).jpg"}},
           {{}, {"archive.tar.gz", "archive.tar.gz"}, {"archive.tar.gz", "archive.tar (2).gz"}},
           {{}, {"README", "README"}, {"README", "README (2)"}},
           {{}, {".bashrc", ".bashrc"}, {".bashrc", ".bashrc (2)"}},
           {{}, {"name.", "name."}, {"name.", "name. (2)"}},
           {{"report (2).pdf"}, {"report.pdf"}, {"report.pdf"}},
           {{"slip.png", "slip (3).png"}, {"slip.png", "slip.png"}, {"slip (2).png", "slip (4).png"}},
           {{}, {"a<b>c:d\"e|f?g*h\\i.txt"}, {"a_b_c_d_e_f_g_h_i.txt"}},
           {{}, {"<>:\"|?*\\"}, {"________"}},
           {{}, {"কাস্টমস রসিদ.pdf", "কাস্টমস রসিদ.pdf"}, {"কাস্টমস রসিদ.pdf", "কাস্টমস রসিদ (2).pdf"}},
       }) {
    const std::string invoice_id = an_invoice();
    fs::create_directories(folder(invoice_id));
    for (const auto& name : c.already_there) std::ofstream(folder(invoice_id) / name) << "old";
    // Each source holds its own name as content.
    for (const auto& name : c.added) invoice_attachments::add_attachment(invoice_id, source(name, name));
    EXPECT_EQ(filenames(invoice_id), c.stored);
    for (const auto& row : invoice_attachments::list_for_invoice(invoice_id)) {
      // stored_path is the full path of the copy in the invoice folder, under its stored name.
      EXPECT_EQ(fs::path(row.stored_path), folder(invoice_id) / row.filename);
    }
    for (const auto& name : c.already_there) EXPECT_EQ(read(folder(invoice_id) / name), "old") << "never overwritten";
  }
}

TEST_F(InvoiceAttachmentsTest, CopiesContentAndListsOldestFirst) {
  const std::string invoice_id = an_invoice();
  const std::string other_invoice = an_invoice();
  // The content has an embedded NUL, so the string is built with an explicit length of 11;
  // otherwise it would end at the NUL. This checks that the copy is byte for byte.
  const fs::path slip = source("deposit.jpg", std::string("\x89PNG\0binary", 11));
  const std::string first = invoice_attachments::add_attachment(invoice_id, slip);
  invoice_attachments::add_attachment(invoice_id, source("lc.pdf", "lc"));
  // The same source attached to another invoice goes into that invoice's own folder under its
  // plain name.
  invoice_attachments::add_attachment(other_invoice, slip);

  const auto rows = invoice_attachments::list_for_invoice(invoice_id);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, first);
  EXPECT_EQ(rows[0].invoice_id, invoice_id);
  EXPECT_EQ(rows[1].filename, "lc.pdf");
  // Two uploads can share a timestamp, hence LE rather than LT.
  EXPECT_LE(rows[0].uploaded_at, rows[1].uploaded_at);
  EXPECT_EQ(read(rows[0].stored_path), std::string("\x89PNG\0binary", 11));
  EXPECT_EQ(read(slip), std::string("\x89PNG\0binary", 11)) << "the source stays";
  EXPECT_EQ(filenames(other_invoice), std::vector<std::string>{"deposit.jpg"});
  // An id with no attachments lists nothing.
  EXPECT_TRUE(invoice_attachments::list_for_invoice(ids::new_id()).empty());
}

TEST_F(InvoiceAttachmentsTest, OnlyCanonicalInvoiceIdsBecomeFolders) {
  const fs::path file = source("slip.pdf");
  // Every id below is refused with std::invalid_argument, including this uppercase form and a
  // valid new id with "/.." appended.
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  for (const std::string& id : {std::string("../../escape"), std::string("srv-1"), std::string(""), upper,
                                std::string("/tmp/x"), ids::new_id() + "/.."}) {
    EXPECT_THROW(invoice_attachments::add_attachment(id, file), std::invalid_argument) << id;
  }
  EXPECT_EQ(rows_in("invoice_attachments"), 0);
  // Nothing is created for the refused ids: no escaped folder, and no entries under attachments.
  EXPECT_FALSE(fs::exists(data_dir() / "escape"));
  EXPECT_TRUE(!fs::exists(data_dir() / "attachments") || fs::is_empty(data_dir() / "attachments"));
}

TEST_F(InvoiceAttachmentsTest, FailuresLeaveNoRowAndNoCopy) {
  const std::string invoice_id = an_invoice();
  // A missing file and a directory both throw files::CopyError. The invoice folder exists
  // afterwards but holds nothing.
  EXPECT_THROW(invoice_attachments::add_attachment(invoice_id, sources_dir() / "missing.pdf"), files::CopyError);
  EXPECT_THROW(invoice_attachments::add_attachment(invoice_id, sources_dir()), files::CopyError)
      << "a folder is not a file";
  EXPECT_TRUE(fs::is_empty(folder(invoice_id)));

  // Here the row insert fails after the file was copied, so the copy must be removed again. The
  // folder may be gone or empty.
  fail_on("BEFORE INSERT ON invoice_attachments");
  EXPECT_THROW(invoice_attachments::add_attachment(invoice_id, source("slip.pdf")), database::Error);
  EXPECT_EQ(rows_in("invoice_attachments"), 0);
  EXPECT_FALSE(fs::exists(folder(invoice_id)) && !fs::is_empty(folder(invoice_id)))
      << "a copy without its row is removed again";
}

TEST_F(InvoiceAttachmentsTest, OnlyAStoredInvoiceTakesAttachments) {
  // The id is freshly generated but no invoice was stored under it. The invoice lookup fails
  // before any folder is made.
  const std::string never_stored = ids::new_id();
  try {
    invoice_attachments::add_attachment(never_stored, source("slip.pdf"));
    ADD_FAILURE() << "attached to an invoice that does not exist";
  } catch (const RuleViolation& violation) {
    EXPECT_STREQ(violation.what(), "Invoice not found");
  }
  EXPECT_FALSE(fs::exists(folder(never_stored)));
  EXPECT_EQ(rows_in("invoice_attachments"), 0);
}

TEST_F(InvoiceAttachmentsTest, APipeIsRefusedAtOnceWithItsName) {
  const std::string invoice_id = an_invoice();
  const fs::path pipe = sources_dir() / "scan.jpg";
  // Opening a named pipe for reading blocks until a writer appears. The expected immediate
  // CopyError, naming the path, shows it is refused rather than read.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  try {
    invoice_attachments::add_attachment(invoice_id, pipe);
    ADD_FAILURE() << "a pipe was read";
  } catch (const files::CopyError& error) {
    EXPECT_NE(std::string(error.what()).find(pipe.string()), std::string::npos) << error.what();
  }
  EXPECT_TRUE(fs::is_empty(folder(invoice_id)));
  EXPECT_EQ(rows_in("invoice_attachments"), 0);
}

TEST_F(InvoiceAttachmentsTest, AnExistingLinkAtTheNameIsNeverWrittenThrough) {
  const std::string invoice_id = an_invoice();
  fs::create_directories(folder(invoice_id));
  const fs::path target = data_dir() / "not-to-be-written";
  // The link dangles, since its target does not exist. The name still counts as taken: the copy
  // goes to "deposit (2).jpg", and the target is never created.
  fs::create_symlink(target, folder(invoice_id) / "deposit.jpg");
  invoice_attachments::add_attachment(invoice_id, source("deposit.jpg"));
  EXPECT_EQ(filenames(invoice_id), std::vector<std::string>{"deposit (2).jpg"});
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(InvoiceAttachmentsTest, RemoveDeletesRowThenCopy) {
  const std::string invoice_id = an_invoice();
  const std::string id = invoice_attachments::add_attachment(invoice_id, source("slip.pdf"));
  const std::string stored = invoice_attachments::list_for_invoice(invoice_id)[0].stored_path;
  // Removal deletes the row and the copy but keeps the invoice folder. Removing the same id again
  // does not throw.
  invoice_attachments::remove_attachment(id);
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_TRUE(fs::is_directory(folder(invoice_id))) << "the folder stays";
  EXPECT_TRUE(invoice_attachments::list_for_invoice(invoice_id).empty());
  invoice_attachments::remove_attachment(id);  // a second time does nothing

  const std::string by_hand = invoice_attachments::add_attachment(invoice_id, source("lc.pdf"));
  // The copy is already gone when removal runs. The row is still deleted without an error.
  fs::remove(folder(invoice_id) / "lc.pdf");
  invoice_attachments::remove_attachment(by_hand);
  EXPECT_EQ(rows_in("invoice_attachments"), 0);
}

TEST_F(InvoiceAttachmentsTest, ARelativeDataFolderStoresAbsolutePathsThatRemoveDeletes) {
  // The working directory becomes the data folder's parent, and PALVANE_DATA_DIR is set to just
  // its name, so the data folder is given as a relative path. The stored path must still come out
  // absolute.
  testing::ScopedCurrentPath cwd(data_dir().parent_path());
  testing::ScopedEnv relative("PALVANE_DATA_DIR", data_dir().filename().c_str());
  const std::string invoice_id = an_invoice();
  const std::string id = invoice_attachments::add_attachment(invoice_id, source("slip.pdf"));
  const fs::path stored = invoice_attachments::list_for_invoice(invoice_id).at(0).stored_path;
  EXPECT_TRUE(stored.is_absolute()) << stored;
  // equivalent compares the files the two paths resolve to, since the paths are spelled
  // differently.
  EXPECT_TRUE(fs::equivalent(stored, folder(invoice_id) / "slip.pdf"));

  invoice_attachments::remove_attachment(id);
  EXPECT_FALSE(fs::exists(folder(invoice_id) / "slip.pdf"));
  EXPECT_TRUE(invoice_attachments::list_for_invoice(invoice_id).empty());
}

TEST_F(InvoiceAttachmentsTest, RemoveNeverDeletesOutsideTheInvoiceFolder) {
  const std::string invoice_id = an_invoice();
  const std::string other_invoice = an_invoice();
  const fs::path victim = data_dir() / "victim.txt";
  std::ofstream(victim) << "keep me";
  invoice_attachments::add_attachment(other_invoice, source("theirs.pdf"));
  const fs::path theirs = folder(other_invoice) / "theirs.pdf";
  // Each stored_path is rewritten by hand to point outside this invoice's copies: an absolute
  // outside file, a path climbing out with "..", another invoice's file, a bare relative name, and
  // the folder itself. Removal must delete the row but leave all of these on disk.
  for (const fs::path& stored : {victim, folder(invoice_id) / ".." / ".." / "victim.txt", theirs,
                                 fs::path("victim.txt"), folder(invoice_id)}) {
    const std::string id = invoice_attachments::add_attachment(invoice_id, source("slip.pdf"));
    conn().execute("UPDATE invoice_attachments SET stored_path = ? WHERE id = ?", {stored.string(), id});
    invoice_attachments::remove_attachment(id);
    EXPECT_TRUE(invoice_attachments::list_for_invoice(invoice_id).empty()) << stored;
  }
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_TRUE(fs::exists(theirs));
  EXPECT_TRUE(fs::is_directory(folder(invoice_id)));

  // A row whose invoice id could not name a folder never deletes a file.
  conn().execute(
      "INSERT INTO invoice_attachments (id, invoice_id, filename, stored_path, uploaded_at) VALUES "
      "('a', '..', 'victim.txt', ?, 't')",
      {(data_dir() / "attachments" / ".." / "victim.txt").string()});
  // The row's invoice id is "..", which cannot name an invoice folder. Its file must survive the
  // removal.
  invoice_attachments::remove_attachment("a");
  EXPECT_EQ(read(victim), "keep me");
}

}  // namespace
}  // namespace ostrac
