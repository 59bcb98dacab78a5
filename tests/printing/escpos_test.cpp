/*
 * Checks the ESC/POS layer at two levels: the byte strings its free functions return for text and
 * commands, and the writes a Printer makes into a FakeSpooler job. The Printer tests run a fixed
 * call order (construct, style, print, feed, cut, close) and compare every write in order, so the
 * count of writes per call is checked too. A Printer destroyed without close must still end its
 * job, marked dropped.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/printing/escpos.h"
#include "tests/support/fake_spooler.h"

namespace ostrac::escpos {
namespace {

using testing::FakeSpooler;

// printable turns every byte outside space to tilde into '?', newline, tab, CR and DEL included,
// while text keeps newlines. Multibyte UTF-8 gives one '?' per character, so "রহিম" gives four,
// while invalid bytes such as 0xff give one each.
TEST(EscposTest, OnlyPrintableAsciiReachesThePrinter) {
  // Each case holds the input, then the expected printable and text results; the fourth input
  // passes its length, 15, because it holds a NUL byte where a plain literal would stop.
  const struct {
    std::string in;
    std::string printable;
    std::string text;
  } cases[] = {
      {"Invoice No: INV-1 ~!", "Invoice No: INV-1 ~!", "Invoice No: INV-1 ~!"},
      {"a\nb", "a?b", "a\nb"},
      {"cut\x1dV\x41\x00", "cut?VA", "cut?VA"},
      {std::string("nul\0drawer\x10\x14\x01\x1bp", 15), "nul?drawer????p", "nul?drawer????p"},
      {"tab\tcr\r\x7f", "tab?cr??", "tab?cr??"},
      {"রহিম", "????", "????"},
      {"৳1,000 é", "?1,000 ?", "?1,000 ?"},
      {"bad\xff\xfe", "bad??", "bad??"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.in), c.printable) << c.in;
    EXPECT_EQ(text(c.in), c.text) << c.in;
  }
}

// The character_size expectations put width minus one in the high four bits and height minus one
// in the low four: 2x1 gives 0x10 and 8x8 gives 0x77. Sizes outside 1 to 8 on either side throw;
// commands ending in a zero byte need an explicit length.
TEST(EscposTest, CommandBytes) {
  EXPECT_EQ(initialize(), std::string("\x1b@"));
  EXPECT_EQ(align(Align::left), std::string("\x1b" "a\0", 3));
  EXPECT_EQ(align(Align::center), std::string("\x1b" "a\x01"));
  EXPECT_EQ(align(Align::right), std::string("\x1b" "a\x02"));
  EXPECT_EQ(emphasis(true), std::string("\x1b" "E\x01"));
  EXPECT_EQ(emphasis(false), std::string("\x1b" "E\0", 3));
  EXPECT_EQ(character_size(1, 1), std::string("\x1d!\0", 3));
  EXPECT_EQ(character_size(2, 2), std::string("\x1d!\x11"));
  EXPECT_EQ(character_size(2, 1), std::string("\x1d!\x10"));
  EXPECT_EQ(character_size(8, 8), std::string("\x1d!\x77"));
  EXPECT_EQ(line_feeds(3), "\n\n\n");
  EXPECT_EQ(line_feeds(0), "");
  EXPECT_EQ(full_cut(), std::string("\x1dVA\0", 4));
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 1}, {1, 9}, {-1, 2}}) {
    EXPECT_THROW(character_size(w, h), std::invalid_argument) << w << "x" << h;
  }
}

TEST(EscposTest, PrinterSendsEachCommandToOneJob) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  {
    Printer printer(spooler, "Counter", "Receipt INV-1");
    // Style calls merge into the current style: the height-only call keeps width 2 and sends 0x12,
    // and the empty call sends no write at all.
    printer.style({.width = 2});
    printer.style({.height = 3});  // width stays 2
    printer.style({});
    // Alignment and emphasis set in one call arrive as one write.
    printer.style({.align = Align::right, .emphasis = true});
    // print_line turns the embedded newline into '?' and adds its own; print_text passes newlines
    // through.
    printer.print_line("a\nb");
    printer.print_text("c\nd\n");
    printer.feed(2);
    printer.cut();
    printer.close();
  }
  ASSERT_EQ(spooler.jobs.size(), 1u);
  const FakeSpooler::Job& job = spooler.jobs[0];
  EXPECT_EQ(job.title, "Receipt INV-1");
  EXPECT_EQ(job.end, FakeSpooler::JobEnd::closed);
  // The first write is the initialize sequence sent on construction, and close adds no bytes after
  // the cut.
  EXPECT_EQ(job.writes, (std::vector<std::string>{
                            "\x1b@",
                            "\x1d!\x10",
                            "\x1d!\x12",
                            "\x1b" "a\x02\x1b" "E\x01",
                            "a?b\n",
                            "c\nd\n",
                            "\n\n",
                            std::string("\x1dVA\0", 4),
                        }));
}

TEST(EscposTest, PrinterDroppedWithoutCloseEndsItsJob) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  { Printer printer(spooler, "Counter", "t"); }
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].end, FakeSpooler::JobEnd::dropped);
}

}  // namespace
}  // namespace ostrac::escpos
