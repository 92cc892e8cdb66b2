// Printing from F2 in the reader, and the plain-text export "ASCII.DOX".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/kordox/kordox_fixture.h"
#include "pc/front_end.h"
#include "pc/testing.h"
#include "tests/pc/host_fixture.h"
#include "kordox/print.h"
#include "tests/kordox/viewer_fixture.h"

namespace {

using kordox_test::document_of;
using kordox_test::feed;
using kordox_test::in_reader;
using kordox_test::numbered_document;
using kordox_test::start_reader;
using kordox_test::viewer_program;
using pc::headless::Harness;
using pc::headless::State;

// What the printer gets for a document: a carriage return, each line then
// LF CR, a form feed.
std::string printed(const std::vector<std::string>& lines) {
  std::string out = "\r";
  for (const std::string& l : lines) out += l + "\n\r";
  return out + "\f";
}

std::vector<std::string> numbered_lines(int from, int to) {
  std::vector<std::string> lines;
  char buf[16];
  for (int i = from; i <= to; ++i) {
    std::snprintf(buf, sizeof buf, "Line %05d", i);
    lines.push_back(buf);
  }
  return lines;
}

bool not_ready_shown(const Harness& h) { return h.text(12, 29, 22) == "  Printer not ready!  "; }

// Looks at the machine each time the program calls one of its services, then
// hands over to the front end that runs the program: what a box shows while
// a job runs, which no wait inside the job would let a test see.
class service_spy : public pc::FrontEnd {
 public:
  service_spy(pc::Machine& m, std::function<void(pc::Machine&)> look)
      : m_(m), next_(m.front_end()), look_(std::move(look)) {
    m_.set_front_end(this);
  }
  ~service_spy() override { m_.set_front_end(next_); }
  service_spy(const service_spy&) = delete;
  service_spy& operator=(const service_spy&) = delete;
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t until_us) override {
    look_(m);
    next_->on_yield(m, why, until_us);
  }

 private:
  pc::Machine& m_;
  pc::FrontEnd* next_;
  std::function<void(pc::Machine&)> look_;
};

// Sets the cell of (row, col) in a copy of the text page.
void set_cell(std::vector<uint8_t>& page, int row, int col, uint8_t ch, uint8_t attr) {
  const size_t off = size_t(((row - 1) * 80 + col - 1) * 2);
  page[off] = ch;
  page[off + 1] = attr;
}

std::vector<uint8_t> pattern_page() {
  pc::Machine m;
  kordox_test::fill_pattern(m);
  return kordox_test::text_page(m);
}

TEST(Printing, EveryLineThenAFormFeed) {
  auto h = start_reader(document_of({"first", "", "third line", "box \xE2\x95\x90 and 100%"}));
  const std::string before = h->dump();
  feed(*h, "F2");
  EXPECT_EQ(h->printer(), printed({"first", "", "third line", "box \xCD and 100%"}));
  EXPECT_TRUE(h->machine().printer_initialised());
  EXPECT_EQ(h->beeps(), 0u);
  // The print box is closed over the page; the reader goes on.
  EXPECT_EQ(h->dump(), before);
  EXPECT_TRUE(in_reader(*h));
  feed(*h, "F2");
  EXPECT_EQ(h->printer(), printed({"first", "", "third line", "box \xCD and 100%"}) +
                              printed({"first", "", "third line", "box \xCD and 100%"}));
}

TEST(Printing, EmptyDocument) {
  auto h =
      viewer_program(document_of({}), [](kordox::reader_state& rs) { kordox::print_document(rs); });
  EXPECT_EQ(h->run_until_exit(), 0) << h->error();
  EXPECT_EQ(h->printer(), "\r\f");
}

TEST(Printing, TheBoxStandsWhileTheLinesGo) {
  std::vector<uint8_t> while_printing;
  std::string sent_by_then;
  auto h = viewer_program(numbered_document(30), [&](kordox::reader_state& rs) {
    kordox_test::fill_pattern(rs.machine);
    service_spy spy(rs.machine, [&](pc::Machine& m) {
      if (while_printing.empty() && !pc::testing::captured_printer(m).bytes().empty()) {
        while_printing = kordox_test::text_page(m);
        sent_by_then = pc::testing::captured_printer(m).bytes();
      }
    });
    kordox::print_document(rs);
  });
  EXPECT_EQ(h->run_until_exit(), 0) << h->error();
  EXPECT_EQ(h->printer(), printed(numbered_lines(0, 29)));
  ASSERT_FALSE(while_printing.empty());
  EXPECT_EQ(sent_by_then, "\r") << "the box stands before the first line goes";

  // The box: the 39 characters in row 12, columns 21 to 59, black on light
  // grey, the bevels over the same columns in rows 11 and 13; the frame
  // columns 20 and 60 are not drawn.
  std::vector<uint8_t> expected = pattern_page();
  const std::string_view text = "  Now Printing... Press [^X] to Abort  ";
  for (int col = 21; col <= 59; ++col) {
    set_cell(expected, 11, col, 0xDF, 0x7F);
    set_cell(expected, 12, col, uint8_t(text[size_t(col - 21)]), 0x70);
    set_cell(expected, 13, col, 0xDC, 0x78);
  }
  EXPECT_EQ(while_printing, expected);
  // Closed, it gives the screen back.
  EXPECT_EQ(kordox_test::text_page(h->machine()), pattern_page());
}

struct port_case {
  const char* name;
  uint8_t status;
  std::optional<uint8_t> after_init;
  bool ready;
  bool initialised;
};

void PrintTo(const port_case& c, std::ostream* os) { *os << c.name; }

class PrinterPort : public ::testing::TestWithParam<port_case> {};

TEST_P(PrinterPort, ReadyOrNotReady) {
  const port_case& c = GetParam();
  auto h = start_reader(numbered_document(30));
  h->captured_printer().status_before_init = c.status;
  h->captured_printer().status_after_init = c.after_init;
  const std::string before = h->dump();
  h->key("F2");
  if (c.ready) {
    h->run_until_wait();
    EXPECT_EQ(h->printer(), printed(numbered_lines(0, 29)));
    EXPECT_EQ(h->beeps(), 0u);
    EXPECT_EQ(h->dump(), before);
  } else {
    h->run_for_ms(10);
    ASSERT_EQ(h->state(), State::Paused);
    EXPECT_TRUE(not_ready_shown(*h)) << h->dump();
    EXPECT_EQ(h->attr(12, 29), 0x70);
    EXPECT_EQ(h->beeps(), 1u);
    h->run_for_ms(1480);
    EXPECT_EQ(h->state(), State::Paused) << "shown for 1500 ms";
    h->run_until_wait();
    EXPECT_GE(h->now_ms(), 1500u);
    EXPECT_EQ(h->printer(), "") << "nothing is sent";
    EXPECT_EQ(h->dump(), before);
  }
  EXPECT_EQ(h->machine().printer_initialised(), c.initialised);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PrinterPort,
    ::testing::Values(port_case{"Ready", 0x90, std::nullopt, true, true},
                      // Selected, acknowledge and not busy are not looked at.
                      port_case{"OtherBitsIgnored", 0x00, std::nullopt, true, true},
                      port_case{"AckAndUnusedBits", 0x46, std::nullopt, true, true},
                      port_case{"TimeOut", 0x91, std::nullopt, false, false},
                      port_case{"IoError", 0x98, std::nullopt, false, false},
                      port_case{"OutOfPaper", 0xB0, std::nullopt, false, false},
                      port_case{"AllThree", 0x29, std::nullopt, false, false},
                      port_case{"IoErrorAfterInit", 0x90, uint8_t(0x98), false, true},
                      port_case{"TimeOutAfterInitIsReady", 0x90, uint8_t(0x91), true, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct stop_case {
  const char* name;
  std::vector<const char*> struck;  // keys in the buffer behind F2
  int last_line;                    // the last line printed
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

class PrintingKeys : public ::testing::TestWithParam<stop_case> {};

TEST_P(PrintingKeys, CtrlXStopsAfterTheLineBeingSent) {
  const stop_case& c = GetParam();
  auto h = start_reader(numbered_document(30));
  const std::string before = h->dump();
  // Keys struck while the job runs are in the keyboard buffer: one byte is
  // read after each line.
  h->press("F2");
  for (const char* k : c.struck) h->press(k);
  h->run_until_wait();
  EXPECT_EQ(h->printer(), printed(numbered_lines(0, c.last_line)));
  EXPECT_EQ(h->machine().keys_waiting(), 0u);
  EXPECT_EQ(h->dump(), before) << "the swallowed keys do not reach the reader";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, PrintingKeys,
    ::testing::Values(stop_case{"CtrlXOnTheFirstLine", {"Ctrl+X"}, 0},
                      stop_case{"CtrlXOnTheThirdLine", {"a", "b", "Ctrl+X"}, 2},
                      stop_case{"ExtendedKeyTakesTwoLines", {"Down", "Ctrl+X"}, 2},
                      // An extended key is two bytes: Alt+O's scan code is 24.
                      stop_case{"AltOStopsOnItsSecondByte", {"Alt+O"}, 1},
                      stop_case{"OtherKeysAreSwallowed", {"x", "Esc", "Enter"}, 29}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---- a real printer: a command ---------------------------------------------------

using pc::fixtures::eventually;
using pc::fixtures::file_bytes;

// The reader on a document, printing to `command`.
std::unique_ptr<Harness> reader_printing_to(std::vector<uint8_t> doc, const std::string& command) {
  auto h = start_reader(std::move(doc));
  h->machine().printer_port().attach(nullptr);
  pc::Config& cfg = h->machine().config();
  cfg.printer = command;
  return h;
}

bool job_done(Harness& h, int n) {
  return eventually([&] { return h.file_exists("job-" + std::to_string(n)); });
}

TEST(PrintingToACommand, EachF2IsOneRunOfTheCommandEndedWhenThePrinterIsIdle) {
  const std::vector<std::string> lines = numbered_lines(0, 29);
  auto h = reader_printing_to(numbered_document(30), "");
  h->machine().config().printer = pc::fixtures::printer_command("record " + h->dir().string());
  const uint32_t timeout = h->machine().config().printer_timeout_ms;
  for (int job = 1; job <= 3; ++job) {
    SCOPED_TRACE(job);
    h->key("F2");
    h->run_for_ms(timeout - 100);
    EXPECT_TRUE(h->machine().printer_job_open()) << "idle for less than the time-out";
    EXPECT_FALSE(h->file_exists("job-" + std::to_string(job)));
    h->run_until_wait();
    EXPECT_FALSE(h->machine().printer_job_open());
    ASSERT_TRUE(job_done(*h, job));
    EXPECT_EQ(h->read_file("job-" + std::to_string(job)), printed(lines));
    EXPECT_TRUE(in_reader(*h));
  }
  EXPECT_EQ(h->machine().printer_finish(), "");
  EXPECT_FALSE(h->file_exists("job-4"));
}

TEST(PrintingToACommand, OneThatFailedIsNotReadyAtTheNextF2AndStartedAgainAtTheOneAfter) {
  auto h = reader_printing_to(numbered_document(30), "");
  const std::string dir = h->dir().string();
  // The first run takes a line and fails, as a spooler with nowhere to
  // send the job does; every later one prints.
  h->machine().config().printer = "|if [ -e " + dir + "/tried ]; then exec " + PRINTER_COMMAND +
                                  " record " + dir + "; fi; touch " + dir +
                                  "/tried; read x; echo no default destination >&2; exit 1";
  const std::string page = h->dump();
  feed(*h, "F2");
  EXPECT_EQ(h->dump(), page);
  EXPECT_EQ(h->beeps(), 0u) << "the first job goes to the command";
  ASSERT_TRUE(eventually([&] { return h->machine().printer_commands_running() == 0; }));
  h->key("F2");
  h->run_for_ms(10);
  EXPECT_TRUE(not_ready_shown(*h)) << h->dump();
  h->run_until_wait();
  EXPECT_EQ(h->dump(), page);
  feed(*h, "F2");
  ASSERT_TRUE(job_done(*h, 1));
  EXPECT_EQ(h->read_file("job-1"), printed(numbered_lines(0, 29)));
  EXPECT_EQ(h->machine().printer_finish(),
            "printer command '" + h->machine().config().printer.substr(1) +
                "' exited with status 1:\n  no default destination\n");
}

struct slow_case {
  const char* name;
  std::vector<const char*> struck;  // one key at each pause while the job runs
  bool stops;                       // the job stops at Ctrl+X
};

void PrintTo(const slow_case& c, std::ostream* os) { *os << c.name; }

class SlowPrinter : public ::testing::TestWithParam<slow_case> {};

// A printer that takes a few KB a second, and keys pressed while it prints.
TEST_P(SlowPrinter, EveryLineArrivesInOrderWhateverKeysArePressed) {
  const slow_case& c = GetParam();
  constexpr int kLines = 6000;  // more than a pipe holds
  auto h = reader_printing_to(numbered_document(kLines), "");
  h->machine().config().printer =
      pc::fixtures::printer_command("slow 16000 " + (h->dir() / "out").string());
  const std::string page = h->dump();
  h->key("F2");
  size_t pressed = 0;
  for (;;) {
    h->run_for_ms(50);
    if (h->state() != State::Paused ||
        h->text(12, 21, 39) != "  Now Printing... Press [^X] to Abort  ")
      break;
    if (pressed < c.struck.size()) h->press(c.struck[pressed++]);
  }
  EXPECT_EQ(pressed, c.struck.size()) << "every key was pressed while the job ran";
  h->run_until_wait();
  EXPECT_EQ(h->dump(), page) << "the keys do not reach the reader";
  EXPECT_EQ(h->machine().keys_waiting(), 0u);
  // What the pipe held when the job ended comes at the printer's pace.
  ASSERT_TRUE(eventually([&] { return h->machine().printer_commands_running() == 0; }));
  EXPECT_EQ(h->machine().printer_finish(), "");
  const std::string got = file_bytes(h->dir() / "out");
  if (!c.stops) {
    EXPECT_EQ(got, printed(numbered_lines(0, kLines - 1)));
    return;
  }
  // Whole lines up to the one being sent at the key, then the form feed.
  ASSERT_GE(got.size(), 13u);
  const int last = int((got.size() - 2) / 12) - 1;
  EXPECT_LT(last, kLines - 1);
  EXPECT_EQ(got, printed(numbered_lines(0, last)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SlowPrinter,
    ::testing::Values(slow_case{"OtherKeysAreSwallowed", {"a", "Down", "Esc", "Enter", "x"}, false},
                      slow_case{"CtrlXStopsAfterTheWholeLine", {"b", "Ctrl+X"}, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A command that stops reading: each write waits until the printer's
// time-out and then comes up short, so Ctrl+X ends the job.
TEST(PrintingToACommand, OneThatStopsReadingTimesOutAndIsNotReadyAtTheNextF2) {
  auto h = reader_printing_to(numbered_document(6000), "");
  pc::fixtures::Leftover child(h->dir() / "pid");
  h->machine().config().printer = "|echo $$ > " + (h->dir() / "pid").string() + "; exec sleep 60";
  const std::string page = h->dump();
  h->key("F2");
  h->run_for_ms(1000);
  ASSERT_EQ(h->state(), State::Paused) << "the program waits on the printer";
  EXPECT_EQ(h->text(12, 21, 39), "  Now Printing... Press [^X] to Abort  ");
  h->press("Ctrl+X");
  // The line being sent times out; then the key stops the job, and the form
  // feed takes one more time-out at most.
  h->run_for_ms(uint32_t(2 * pc::Machine::kPrinterWaitUs / 1000));
  EXPECT_EQ(h->dump(), page);
  h->run_until_wait();
  h->key("F2");
  h->run_for_ms(10);
  EXPECT_TRUE(not_ready_shown(*h)) << h->dump();
  h->run_until_wait();
}

// ---- the export -------------------------------------------------------------

// Runs the export on doc; the program waits at its final "press any key".
std::unique_ptr<Harness> start_export(std::vector<uint8_t> doc, bool pattern = true) {
  auto h = viewer_program(std::move(doc), [pattern](kordox::reader_state& rs) {
    if (pattern) kordox_test::fill_pattern(rs.machine);
    kordox::export_ascii(rs);
  });
  return h;
}

// The export box's bar row (row 13, columns 21 to 60): 'd' for a done cell
// (a blank, blue on blue), 'o' for one still open (the shade, yellow on
// blue), '?' otherwise.
std::string bar(const pc::Machine& m) {
  std::string cells;
  for (int col = 21; col <= 60; ++col) {
    const uint16_t off = uint16_t(((13 - 1) * 80 + col - 1) * 2);
    const uint8_t ch = m.peek(pc::Machine::kColourText, off);
    const uint8_t attr = m.peek(pc::Machine::kColourText, uint16_t(off + 1));
    if (ch == ' ' && attr == 0x11) cells += 'd';
    else if (ch == 0xB0 && attr == 0x1E) cells += 'o';
    else cells += '?';
  }
  return cells;
}

// The characters of len cells of a row from col, read while the program runs.
std::string page_chars(const pc::Machine& m, int row, int col, int len) {
  std::string chars;
  for (int c = col; c < col + len; ++c)
    chars += char(m.peek(pc::Machine::kColourText, uint16_t(((row - 1) * 80 + c - 1) * 2)));
  return chars;
}

TEST(Export, FileByteForByteAndTheFinalBox) {
  auto h = start_export(document_of({"first", "", "box \xE2\x95\x90", "last line"}));
  h->write_file("ASCII.DOX", std::string(5000, 'x'));  // an old file is replaced
  const std::vector<uint8_t> before = [&] {
    pc::Machine m;
    kordox_test::fill_pattern(m);
    return kordox_test::text_page(m);
  }();
  h->run_until_wait();
  ASSERT_EQ(h->state(), State::Waiting) << h->dump();
  EXPECT_EQ(h->read_file("ASCII.DOX"), "first\r\n\r\nbox \xCD\r\nlast line\r\n");

  // The box: rows 10 to 17, interior columns 18 to 63, black on light grey.
  EXPECT_EQ(h->text(11, 21, 21), "Creating ASCII DoX...");
  EXPECT_EQ(h->text(12, 56, 5), "100 %");
  EXPECT_EQ(bar(h->machine()), std::string(40, 'd'));
  EXPECT_EQ(h->text(15, 20, 43), "All done, ASCII.DOX Created in current dir.");
  EXPECT_EQ(h->text(16, 18, 46), "        [ Press any key to continue ]         ");
  for (int col = 18; col <= 63; ++col) {
    EXPECT_EQ(h->ch(10, col), 0xDF) << col;
    EXPECT_EQ(h->ch(17, col), 0xDC) << col;
    for (int row : {11, 12, 14, 15, 16}) EXPECT_EQ(h->attr(row, col), 0x70) << row << "," << col;
  }
  // Any key closes the box over what was under it.
  h->key("F1");  // an extended key too: one byte is read
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_EQ(kordox_test::text_page(h->machine()), before);
}

TEST(Export, OneLineDocumentShowsAllOfItDone) {
  auto h = start_export(document_of({"only"}));
  h->run_until_wait();
  EXPECT_EQ(h->text(12, 56, 5), "100 %");
  EXPECT_EQ(bar(h->machine()), std::string(40, 'd'));
  h->key("Enter");
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_EQ(h->read_file("ASCII.DOX"), "only\r\n");
}

TEST(Export, EmptyDocumentLeavesTheBarEmpty) {
  auto h = start_export(document_of({}));
  h->run_until_wait();
  EXPECT_EQ(bar(h->machine()), std::string(40, 'o'));
  EXPECT_EQ(h->text(12, 56, 5), "    %") << "no percentage is written";
  h->key("Enter");
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_EQ(h->read_file("ASCII.DOX"), "");
}

TEST(Export, ProgressOfEachLine) {
  struct step {
    int16_t i, lines;
    double percent;
    uint16_t bar_end;
  };
  const step steps[] = {
      {0, 1371, 0.0, 4},    // the bar is empty while the first line is written
      {34, 1371, 2.48, 4},  // a cell for each 2.5 per cent
      {35, 1371, 2.55, 5},     {685, 1371, 50.0, 24},
      {1369, 1371, 99.93, 43}, {1370, 1371, 100.0, 44},  // full while the last line is written
      {0, 2, 0.0, 4},          {1, 2, 100.0, 44},
      {0, 1, 100.0, 44},  // one line: all of the document
  };
  for (const step& s : steps) {
    const double p = kordox::export_percent(s.i, s.lines);
    EXPECT_NEAR(p, s.percent, 0.005) << s.i << " of " << s.lines;
    EXPECT_EQ(kordox::export_bar_end(p), s.bar_end) << s.i << " of " << s.lines;
  }
}

TEST(Export, TheBoxWhileEachLineIsWritten) {
  // At each write of a line to the file, what the box shows: the percentage
  // and the bar are brought up to date before the line is written.
  constexpr int kLines = 1371;
  struct shown {
    std::string percent;  // row 12, columns 56 to 60
    std::string bar;
    std::string wait;  // row 16, columns 33 to 47
  };
  std::vector<shown> at_line(kLines);
  std::vector<bool> seen(kLines, false);
  std::filesystem::path file;
  auto h = viewer_program(numbered_document(kLines), [&](kordox::reader_state& rs) {
    file = rs.machine.config().directory / "ASCII.DOX";
    service_spy spy(rs.machine, [&](pc::Machine& m) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(file, ec);
      if (ec) return;
      const size_t written = size_t(size / 12);  // "Line 00000" and CR LF
      if (written >= size_t(kLines)) return;
      at_line[written] = shown{page_chars(m, 12, 56, 5), bar(m), page_chars(m, 16, 33, 15)};
      seen[written] = true;
    });
    kordox::export_ascii(rs);
  });
  h->run_until_wait();
  ASSERT_EQ(h->state(), State::Waiting) << h->dump();
  for (int i = 0; i < kLines; ++i) {
    ASSERT_TRUE(seen[size_t(i)]) << "line " << i;
    // i x 100 / 1370 to the nearest whole number; one done cell for each
    // 2.5 per cent, i x 40 / 1370 cells.
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d %%", (200 * i + 1370) / 2740);
    const int done = 40 * i / 1370;
    const shown& s = at_line[size_t(i)];
    ASSERT_EQ(s.percent, percent) << "line " << i;
    ASSERT_EQ(s.bar, std::string(size_t(done), 'd') + std::string(size_t(40 - done), 'o'))
        << "line " << i;
    ASSERT_EQ(s.wait, "[ Please wait ]") << "line " << i;
  }
  EXPECT_EQ(at_line[0].percent, "  0 %");
  EXPECT_EQ(at_line[kLines - 1].percent, "100 %");
  h->key("a");
  EXPECT_EQ(h->run_until_exit(), 0);
}

TEST(Export, ABarOfALongDocument) {
  auto h = start_export(numbered_document(1371));
  h->run_until_wait();
  EXPECT_EQ(bar(h->machine()), std::string(40, 'd'));
  EXPECT_EQ(h->text(12, 56, 3), "100");
  h->key("a");
  EXPECT_EQ(h->run_until_exit(), 0);
  const std::string file = h->read_file("ASCII.DOX");
  EXPECT_EQ(file.size(), 1371u * 12u);
  EXPECT_EQ(file.substr(0, 24), "Line 00000\r\nLine 00001\r\n");
  EXPECT_EQ(file.substr(file.size() - 12), "Line 01370\r\n");
}

struct blocked_case {
  const char* name;
  std::function<void(Harness&)> prepare;
};

void PrintTo(const blocked_case& c, std::ostream* os) { *os << c.name; }

class ExportFails : public ::testing::TestWithParam<blocked_case> {};

TEST_P(ExportFails, EndsTheProgramWithTheMessage) {
  auto h = start_export(numbered_document(40));
  GetParam().prepare(*h);
  EXPECT_EQ(h->run_until_exit(), 255) << h->dump();
  EXPECT_EQ(h->row(1), "ERROR: Could not create ASCII.DOX!" + std::string(46, ' '));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(h->row(row), std::string(80, ' ')) << row;
  EXPECT_TRUE(h->cursor().visible());
  EXPECT_EQ(h->cursor().row, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blocked, ExportFails,
    ::testing::Values(
        blocked_case{"ReadOnlyFile",
                     [](Harness& h) {
                       h.write_file("ASCII.DOX", "");
                       ::chmod((h.dir() / "ASCII.DOX").c_str(), 0444);
                     }},
        blocked_case{"ADirectory",
                     [](Harness& h) { std::filesystem::create_directory(h.dir() / "ASCII.DOX"); }},
        // A disk that takes part of the file: it is not reported done.
        blocked_case{"DiskFull", [](Harness& h) { h.machine().config().disk_free = 100; }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
