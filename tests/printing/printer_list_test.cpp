/*
 * Checks that listing printers and looking up the default pass on what the installed fake spooler
 * reports. Names keep the spooler's order, including an instance name. Listing gives an empty list
 * when it fails or when printing support is off. The default is given only when the spooler names
 * one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/printing/printers.h"
#include "tests/support/fake_spooler.h"

namespace ostrac::printing {
namespace {

using testing::FakeSpooler;
using testing::ScopedSpooler;

TEST(PrinterListTest, GivesTheSpoolersNamesInItsOrder) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"Microsoft Print to PDF"},
      {"Zebra Counter", "Alpha Office", "Alpha Office/kitchen"},
  };
  // A fresh fake per list, so no names carry over from the previous round.
  for (const auto& names : lists) {
    FakeSpooler spooler;
    spooler.printers = names;
    ScopedSpooler scoped(spooler);
    EXPECT_EQ(list_printer_names(), names);
  }
}

TEST(PrinterListTest, DefaultPrinterOrNull) {
  FakeSpooler spooler;
  spooler.printers = {"Counter", "Desk"};
  ScopedSpooler scoped(spooler);
  // With no default set on the fake the lookup gives nullopt, even though printers exist.
  EXPECT_EQ(get_default_printer_name(), std::nullopt);
  spooler.default_name = "Desk";
  EXPECT_EQ(get_default_printer_name(), "Desk");
}

TEST(PrinterListTest, SpoolerFailureGivesAnEmptyList) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  spooler.list_failure = "The print system did not answer.";
  ScopedSpooler scoped(spooler);
  EXPECT_TRUE(list_printer_names().empty());
}

// With support off, both calls give nothing, even though the fake has printers and a default.
TEST(PrinterListTest, MissingSupportGivesNothing) {
  FakeSpooler spooler;
  spooler.support = false;
  spooler.printers = {"Counter"};
  spooler.default_name = "Counter";
  ScopedSpooler scoped(spooler);
  EXPECT_TRUE(list_printer_names().empty());
  EXPECT_EQ(get_default_printer_name(), std::nullopt);
}

}  // namespace
}  // namespace ostrac::printing
