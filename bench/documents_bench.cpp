// Rendering and saving the two PDF documents: a two-page A4 invoice with logo, signature,
// letterhead and a Bengali customer name, and a monthly report of 200 entries.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/printing/invoice_document.h"
#include "app/printing/monthly_report.h"
#include "app/printing/pdf_render.h"
#include "tests/printing/block_fixtures.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/temp_data_dir.h"

namespace {

using namespace ostrac::printing;
namespace raster = ostrac::raster;
namespace testing = ostrac::testing;
namespace custom_layout = ostrac::custom_layout;
namespace database = ostrac::database;

// Paints a white image with a solid band of `band` at the top and bottom, each `band_height` rows
// tall; for example, height 300 and band 60 fill rows 0–59 and 240–299 and leave 60–239 white.
// With Rgba the white background has alpha 0, so only the bands are opaque; with Rgb it is fully
// opaque.
raster::Image banded(int width, int height, raster::PixelFormat format, raster::Color band, int band_height) {
  const std::uint8_t alpha = format == raster::PixelFormat::Rgba ? 0 : 255;
  raster::Image image(width, height, format, {255, 255, 255, alpha});
  for (int y = 0; y < height; ++y) {
    // Rows between the two bands keep the background colour.
    if (y >= band_height && y < height - band_height) continue;
    for (int x = 0; x < width; ++x) image.set_pixel(x, y, band);
  }
  return image;
}

// A data folder, the images and no viewer on PATH, for the life of one benchmark.
struct DocumentsFixture {
  // The two folders are declared before the environment overrides, because those overrides read
  // the folders' paths when they are built. Members are destroyed in reverse order, so the
  // variables are restored before the folders are removed.
  testing::TempDir data;
  testing::TempDir no_viewer;
  testing::ScopedEnv data_env{"PALVANE_DATA_DIR", data.path().c_str()};
  // PATH holds only an empty folder, so no program can be found on it.
  testing::ScopedEnv path_env{"PATH", no_viewer.path().c_str()};
  testing::FakeSpooler spooler;
  // Declared after `spooler`, so it is destroyed first and never outlives the spooler it installs.
  testing::ScopedSpooler scoped{spooler};

  // Each call writes the three PNG files into the data folder again and returns a fresh request
  // that points at them.
  InvoicePrintRequest invoice() const {
    const auto logo = testing::write_png(data.path() / "logo.png",
                                         banded(600, 300, raster::PixelFormat::Rgba, {20, 90, 160, 255}, 60));
    const auto signature = testing::write_png(data.path() / "signature.png",
                                              banded(400, 120, raster::PixelFormat::Rgba, {10, 10, 60, 255}, 20));
    const auto letterhead = testing::write_png(data.path() / "letterhead.png",
                                               banded(1240, 1754, raster::PixelFormat::Rgb, {230, 240, 250, 255}, 120));
    InvoicePrintRequest r;
    r.shop_name = "Palvane Cargo & Logistics";
    r.invoice_no = "INV-2026-0042";
    r.date = "2026-01-05";
    r.customer_name = "মোহাম্মদ রহিম উদ্দিন";
    r.customer_address = "বাড়ি ৫, রোড ২, গুলশান, ঢাকা";
    r.customer_mobile = "01711000000";
    r.awb = "157-12345675";
    r.awb_date = "2026-01-03";
    // Lines carry 1250 × i for i = 1..25, which sums to 1250 × 325 = 406250; this matches `amount`
    // below, and due = 406250 − 100000 = 306250.
    for (int i = 1; i <= 25; ++i) r.items.push_back({"Customs clearance charge, line " + std::to_string(i), 1250.0 * i});
    r.total_package = "12";
    r.gross_weight = "150.5";
    r.shipment_mode = "AIR";
    r.amount = 406250.0;
    r.paid_amount = 100000.0;
    r.due_amount = 306250.0;
    r.note = "Goods released from the airport cargo village.\nPlease pay the due within seven days.";
    r.payments = std::vector<PrintedPayment>{};
    for (int i = 1; i <= 6; ++i) r.payments->push_back({"2026-01-0" + std::to_string(i), 16666.67, "bKash", "instalment"});
    r.company_address = "House 1, Road 2\nDhaka 1212";
    r.company_phone = "+880 2 5550 1234";
    r.company_email = "info@palvane.example";
    r.company_website = "palvane.example";
    r.bank_details = "Dhaka Bank, Gulshan\nA/C 123 456 789\n---\nbKash merchant 01711000000";
    r.logo_path = logo.string();
    r.signature_path = signature.string();
    r.signatory_name = "Karim Ahmed";
    r.signatory_designation = "Manager";
    r.theme_color = "#145AA0";
    // Starts from the default layout and turns on the letterhead as the page background, with 150
    // px kept clear at the top and bottom.
    custom_layout::CustomLayoutConfig layout = custom_layout::default_layout();
    layout["enabled"] = true;
    layout["background_image_path"] = letterhead.string();
    layout["top_margin_px"] = 150;
    layout["bottom_margin_px"] = 150;
    r.custom_layout = layout;
    return r;
  }

  // Splits `entries` into entries/2 income rows and the rest as expense rows, so 200 gives 100 and
  // 100, and 201 gives 100 and 101. The totals are fixed and are not summed from the rows.
  static MonthlyReportRequest report(int entries) {
    MonthlyReportRequest r;
    r.shop_name = "Palvane Cargo & Logistics";
    r.month_label = "January 2026";
    for (int i = 0; i < entries / 2; ++i) r.income_rows.push_back({"2026-01-05", "রহিম ট্রেডার্স", "bKash", 1500.0 + i});
    for (int i = 0; i < entries - entries / 2; ++i) r.expense_rows.push_back({"2026-01-06", "Office rent", 12000.0});
    r.total_income = 250000.0;
    r.total_expense = 1200000.0;
    return r;
  }
};

void BM_TwoPageInvoice(benchmark::State& state) {
  DocumentsFixture fixture;
  const InvoicePrintRequest request = fixture.invoice();
  const InvoiceDocument document = build_invoice_document(request);
  // Renders once before timing to confirm the layout gives exactly two pages; otherwise the
  // benchmark stops without timing anything.
  if (render_pages(document.rows, PAGE_WIDTH_PX, document.options).size() != 2) {
    state.SkipWithError("the invoice is not two pages");
    return;
  }
  for (auto _ : state) {
    const PrintResult result = print_invoice_document(request);
    if (!result.ok) state.SkipWithError(result.error.value_or("failed").c_str());
  }
  // Closes the connection while the fixture's data folder and environment still exist; they are
  // torn down when the function returns.
  database::close_connection();
}
// Wall-clock time over 9 repetitions, reporting only the mean, median and spread.
BENCHMARK(BM_TwoPageInvoice)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MonthlyReport200(benchmark::State& state) {
  DocumentsFixture fixture;
  const MonthlyReportRequest request = DocumentsFixture::report(200);
  for (auto _ : state) {
    const PrintResult result = print_monthly_report(request);
    if (!result.ok) state.SkipWithError(result.error.value_or("failed").c_str());
  }
  database::close_connection();
}
BENCHMARK(BM_MonthlyReport200)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

// Defines `main`, which runs every benchmark registered above.
BENCHMARK_MAIN();
