#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostrac {

struct InvoiceAttachmentRow {
  std::string id{};
  std::string invoice_id{};
  std::string filename{};
  std::string stored_path{};
  std::string uploaded_at{};

  bool operator==(const InvoiceAttachmentRow&) const = default;
};

namespace invoice_attachments {

// Oldest first.
std::vector<InvoiceAttachmentRow> list_for_invoice(const std::string& invoice_id);
// Copies the file into attachments/<invoice id>/ under a free name (never replacing a file) and
// stores its row. The invoice id must be canonical UUID text (std::invalid_argument otherwise)
// and name a stored invoice (RuleViolation "Invoice not found"); a file that cannot be copied
// throws files::CopyError naming it and the cause. A failure leaves no row and no copy.
std::string add_attachment(const std::string& invoice_id, const std::filesystem::path& source_path);
// Deletes the row, then its copy when the stored path lies inside attachments/<invoice id>/.
// An unknown id does nothing; a copy that cannot be deleted is left behind silently.
void remove_attachment(const std::string& attachment_id);

}  // namespace invoice_attachments
}  // namespace ostrac
