// KOR-DoX at the edges of its host: an export that would leave the
// directory, and printers that can't print or stop taking bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/pc/host_fixture.h"
#include "kordox/print.h"
#include "tests/kordox/viewer_fixture.h"

namespace {

namespace fs = std::filesystem;
using kordox_test::feed;
using kordox_test::in_reader;
using kordox_test::numbered_document;
using kordox_test::start_reader;
using kordox_test::viewer_program;
using Outside = pc::fixtures::OutsideDir;

TEST(ExportBoundary, ASymlinkLeadingOutIsNotFollowed) {
  struct Case {
    const char* link;    // the name in the directory
    const char* target;  // in the directory beside it
    bool target_exists;
  };
  for (const Case& c :
       {Case{"ASCII.DOX", "kept.txt", true}, Case{"ascii.dox", "made.txt", false}}) {
    SCOPED_TRACE(c.link);
    auto h = viewer_program(numbered_document(5),
                            [](kordox::reader_state& rs) { kordox::export_ascii(rs); });
    Outside out(h->dir());
    if (c.target_exists) std::ofstream(out.path / c.target) << "outside bytes";
    fs::create_symlink(out.path / c.target, h->dir() / c.link);
    EXPECT_EQ(h->run_until_exit(), 255);
    EXPECT_EQ(h->text(1, 1, 34), "ERROR: Could not create ASCII.DOX!");
    if (c.target_exists) EXPECT_EQ(pc::fixtures::file_bytes(out.path / c.target), "outside bytes");
    else EXPECT_FALSE(fs::exists(out.path / c.target));
  }
}

TEST(ExportBoundary, ASymlinkThatStaysInsideIsWrittenThrough) {
  auto h = viewer_program(numbered_document(2),
                          [](kordox::reader_state& rs) { kordox::export_ascii(rs); });
  fs::create_directory(h->dir() / "out");
  fs::create_symlink("out/export.txt", h->dir() / "ASCII.DOX");
  h->run_until_wait();
  h->key("a");
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_EQ(h->read_file("out/export.txt"), "Line 00000\r\nLine 00001\r\n");
}

TEST(PrinterTargets, OneThatCannotTakeBytesIsNotReady) {
  for (std::string target : {std::string("no-folder/printer.txt"), std::string("folder"),
                             std::string("/dev/full"), std::string("|no-such-printer-command")}) {
    SCOPED_TRACE(target);
    auto h = start_reader(numbered_document(30));
    fs::create_directory(h->dir() / "folder");
    h->machine().printer_port().attach(nullptr);
    pc::Config& cfg = h->machine().config();
    cfg.printer = target[0] == '|' || target[0] == '/' ? target : (h->dir() / target).string();
    const std::string before = h->dump();
    h->key("F2");
    h->run_for_ms(10);
    ASSERT_EQ(h->state(), pc::headless::State::Paused);
    EXPECT_EQ(h->text(12, 29, 22), "  Printer not ready!  ") << h->dump();
    h->run_until_wait();
    EXPECT_EQ(h->dump(), before);
    EXPECT_FALSE(fs::exists(h->dir() / "no-folder"));
  }
}

TEST(PrinterTargets, CtrlXStopsAJobOnAPrinterThatStopsTakingBytes) {
  auto h = start_reader(numbered_document(2000));
  pc::fixtures::StalledPrinter printer(h->dir() / "printer");
  h->machine().printer_port().attach(nullptr);
  pc::Config& cfg = h->machine().config();
  cfg.printer = printer.path.string();
  const std::string page = h->dump();
  h->key("F2");
  h->run_for_ms(1000);  // the printer has been full for a while
  ASSERT_EQ(h->state(), pc::headless::State::Paused) << "the program waits on the printer";
  EXPECT_EQ(h->text(12, 21, 39), "  Now Printing... Press [^X] to Abort  ");
  h->press("Ctrl+X");
  // The key does not cut the line being sent short: the line waits for the
  // printer until its time-out, which began before the key.
  h->run_for_ms(1000);
  ASSERT_EQ(h->state(), pc::headless::State::Paused);
  EXPECT_EQ(h->text(12, 21, 39), "  Now Printing... Press [^X] to Abort  ")
      << "still sending the line";
  // Then the key stops the job; the form feed, which still fits, takes no
  // further time-out, and no further line waits for the printer.
  h->run_for_ms(uint32_t(pc::Machine::kPrinterWaitUs / 1000) - 1000 + 100);
  EXPECT_EQ(h->dump(), page) << "the reader's page is back";
  EXPECT_EQ(h->machine().keys_waiting(), 0u);
  h->run_until_wait();
  ASSERT_EQ(h->state(), pc::headless::State::Waiting);
  const std::string got = printer.take();
  ASSERT_FALSE(got.empty());
  ASSERT_LE(got.size(), size_t(printer.capacity)) << "nothing after the printer was full";
  // The lines up to the one that found the printer full, then the form
  // feed, which still fitted.
  std::string lines = "\r";
  for (int i = 0; lines.size() + 1 < got.size(); ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "Line %05d\n\r", i);
    lines += line;
  }
  EXPECT_EQ(got, lines + "\f");
  feed(*h, "Esc");
}

}  // namespace
