// P: the question, and the document sent to the printer device.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <memory>
#include <optional>

#include "vorledox/compact_viewer.h"
#include "pc/front_end.h"
#include "pc/testing.h"
#include "tests/pc/host_fixture.h"
#include "tests/vorledox/vorledox_fixture.h"

namespace {

using vorledox_test::Viewer;

const std::string kDoc = "Line one\r\nLine two\r\n\x0Cnot printed";

std::string prompt(Viewer& v) { return v->text(4, 4, 74); }

TEST(Print, QuestionThenNPrintsNothing) {
  Viewer v(kDoc);
  v.keys("P");
  const std::string q = "Are you sure you want to print the document? [Y/N]: ";
  EXPECT_EQ(prompt(v), q + std::string(74 - q.size(), ' '));
  for (int c = 4; c < 4 + int(q.size()); ++c) EXPECT_EQ(v->attr(4, c), 0x0C) << c;
  v.keys("x Enter Esc");  // ignored at the question
  EXPECT_EQ(prompt(v), q + std::string(74 - q.size(), ' '));
  v.keys("n");
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_EQ(v->printer(), "");
  EXPECT_FALSE(v->ended());
}

TEST(Print, YesSendsTheDocumentUpToItsFormFeed) {
  Viewer v(kDoc);
  v.keys("Down p y");
  EXPECT_EQ(v->printer(), "Line one\r\nLine two\r\n\x0C");
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_EQ(v->text(7, 1, 8), "Line two") << "the view stays";
  EXPECT_FALSE(v->ended());
}

// The form feed ends the last chunk; chunks hold up to 255 bytes.
TEST(Print, FormFeedAtAChunkBoundary) {
  for (size_t ff_at :
       {size_t(0), size_t(254), size_t(255), size_t(509), size_t(510), size_t(1000)}) {
    SCOPED_TRACE(ff_at);
    std::string doc;
    for (size_t i = 0; i < ff_at; ++i) doc += (i % 40 == 39) ? '\r' : char('a' + i % 26);
    doc += "\x0C" + std::string(300, 'z');
    Viewer v(doc);
    v.keys("P Y");
    EXPECT_EQ(v->printer(), doc.substr(0, ff_at + 1));
    // One write of 255 bytes a chunk, the last one up to the form feed.
    std::vector<size_t> chunks((ff_at + 1) / 255, 255);
    if ((ff_at + 1) % 255) chunks.push_back((ff_at + 1) % 255);
    EXPECT_EQ(v->captured_printer().writes(), chunks);
  }
}

TEST(Print, LargeDocumentPrintedWhole) {
  std::string doc;
  for (int i = 0; doc.size() < 150000; ++i) doc += "printed line " + std::to_string(i) + "\r\n";
  doc += "\x0C";
  Viewer v(doc);
  v.keys("P Y");
  EXPECT_EQ(v->printer(), doc);
}

TEST(Print, WithoutAFormFeedTheLoadedBytesArePrinted) {
  Viewer v("no end mark\r\nhere");
  v.keys("P Y");
  EXPECT_EQ(v->printer(), "no end mark\r\nhere");
}

constexpr std::pair<uint8_t, uint8_t> kY{'Y', 0x15}, kX{'x', 0x2D}, kEscKey{0x1B, 0x01};

TEST(Print, EscWaitingBeforeTheFirstChunkPrintsNothing) {
  Viewer v(kDoc);
  v.keys("P");
  v.type_ahead({kY, kEscKey});
  v.keys();
  EXPECT_EQ(v->printer(), "");
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_FALSE(v->ended()) << "the ESC is taken by the printing, not the key loop";
  EXPECT_EQ(v->machine().keys_waiting(), 0u);
}

// A key other than ESC stays in the buffer, and the ESC behind it is not
// seen while printing goes on; the key loop then takes both in order.
TEST(Print, OtherKeyStaysForTheKeyLoopSoALaterEscEnds) {
  std::string doc;
  for (int i = 0; doc.size() < 1000; ++i) doc += "several chunks " + std::to_string(i) + "\r\n";
  doc += "\x0C";
  Viewer v(doc);
  v.keys("P");
  v.type_ahead({kY, kX, kEscKey});
  EXPECT_EQ(v->run_until_exit(), 0);
  EXPECT_EQ(v->printer(), doc);
}

// ESC typed while a chunk goes out stops the printing before the next one.
class PushEscAfter : public pc::FrontEnd {
 public:
  explicit PushEscAfter(size_t bytes) : bytes_(bytes) {}
  void on_yield(pc::Machine& m, pc::Yield, uint64_t until_us) override {
    if (!pushed_ && pc::testing::captured_printer(m).bytes().size() >= bytes_) {
      m.push_key(0x1B, 0x01);
      pushed_ = true;
    }
    m.advance_time_to(until_us);
  }

 private:
  size_t bytes_;
  bool pushed_ = false;
};

// A document of lines of at least `size` bytes and its form feed.
std::string chunked_document(size_t size) {
  std::string doc;
  for (int i = 0; doc.size() < size; ++i) doc += "chunked line " + std::to_string(i) + "\r\n";
  return doc + "\x0C";
}

// Prints `doc` on a machine of its own run by `fe`, after a Y to the question:
// to a captured printer, or to the printer that host_printer's setting names.
std::unique_ptr<pc::Machine> print_through(
    pc::FrontEnd& fe, const std::string& doc,
    const std::optional<pc::Config>& host_printer = std::nullopt) {
  auto m = std::make_unique<pc::Machine>(host_printer.value_or(pc::Config{}));
  if (!host_printer) pc::testing::capture_printer(*m);
  m->set_front_end(&fe);
  const vorledox::Settings settings;
  vorledox::CompactViewer viewer(*m, settings);
  viewer.attach(0x1000, uint32_t(doc.size()));
  m->write_block(viewer.doc_ptr(0), doc.data(), uint32_t(doc.size()));
  m->push_key('y', 0x15);
  viewer.cv_print_document();
  m->set_front_end(nullptr);
  return m;
}

TEST(Print, EscBetweenChunksStopsBeforeTheNext) {
  const std::string doc = chunked_document(2000);
  for (size_t after : {size_t(1), size_t(255), size_t(256), size_t(1000)}) {
    SCOPED_TRACE(after);
    PushEscAfter fe(after);
    const auto m = print_through(fe, doc);
    const size_t chunks = (after + 254) / 255;
    EXPECT_EQ(pc::testing::captured_printer(*m).bytes(), doc.substr(0, chunks * 255));
    EXPECT_EQ(m->keys_waiting(), 0u) << "the ESC is taken";
  }
}

// A printer whose write of chunk `failing` (from 1) fails and which takes
// bytes again as soon as the viewer looks at the keyboard once more.
class PrinterFailsOnce : public pc::FrontEnd {
 public:
  explicit PrinterFailsOnce(size_t failing) : failing_(failing) {}
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t until_us) override {
    if (why != pc::Yield::Output) {  // a key poll or wait, not a write's own service
      if (!failed_ && pc::testing::captured_printer(m).writes().size() + 1 == failing_) {
        captured_ = m.printer_port().attached();
        m.printer_port().attach(nullptr);  // no printer: the write fails
        failed_ = true;
      } else if (failed_) {
        m.printer_port().attach(captured_);
      }
    }
    m.advance_time_to(until_us);
  }

 private:
  size_t failing_;
  bool failed_ = false;
  std::shared_ptr<pc::PrinterTarget> captured_;
};

TEST(Print, AFailedWriteEndsThePrinting) {
  const std::string doc = chunked_document(1500);  // six chunks
  for (size_t failing : {size_t(1), size_t(2), size_t(4)}) {
    SCOPED_TRACE(failing);
    PrinterFailsOnce fe(failing);
    const auto m = print_through(fe, doc);
    EXPECT_EQ(pc::testing::captured_printer(*m).bytes(), doc.substr(0, (failing - 1) * 255));
    EXPECT_EQ(pc::testing::captured_printer(*m).writes(), std::vector<size_t>(failing - 1, 255));
  }
}

// A printer that stops taking bytes once its buffer of a page is full, so
// that the chunk that finds it full comes up short; it empties the buffer
// when the viewer next looks at the keyboard, so a job that went on would
// reach it again.
class PrinterFullOnce : public pc::FrontEnd {
 public:
  explicit PrinterFullOnce(pc::fixtures::StalledPrinter& printer) : printer_(printer) {}
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t until_us) override {
    if (why == pc::Yield::Delay) {
      waited_ = true;  // the write waits for the busy printer
    } else if (waited_ && why != pc::Yield::Output) {
      received += printer_.take();
      waited_ = false;
    }
    m.advance_time_to(until_us);
  }
  std::string received;

 private:
  pc::fixtures::StalledPrinter& printer_;
  bool waited_ = false;
};

TEST(Print, AShortWriteEndsThePrinting) {
  const std::string doc = chunked_document(9000);
  const auto dir =
      std::filesystem::temp_directory_path() / ("vorledox-print-" + std::to_string(::getpid()));
  std::filesystem::create_directory(dir);
  {
    pc::fixtures::StalledPrinter printer(dir / "printer");
    PrinterFullOnce fe(printer);
    pc::Config cfg;
    cfg.printer = printer.path.string();
    print_through(fe, doc, cfg);
    // The whole chunks the buffer held, and nothing of the one that found it full.
    EXPECT_EQ(fe.received + printer.take(), doc.substr(0, size_t(printer.capacity) / 255 * 255));
  }
  std::filesystem::remove_all(dir);
}

TEST(Print, DocumentOfOnlyAFormFeedSendsOneByte) {
  Viewer v("\x0C");
  v.keys("P Y");
  EXPECT_EQ(v->printer(), "\x0C");
}

TEST(Print, PrinterNotReadyEndsSilently) {
  Viewer v(kDoc);
  v->machine().printer_port().attach(nullptr);  // no printer attached
  v.keys("P Y");
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_EQ(v->printer(), "");
  EXPECT_FALSE(v->ended());
  v.keys("Down");
  EXPECT_EQ(v->text(7, 1, 8), "Line two");
}

// ---- a real printer: a command, a terminal ---------------------------------------

using pc::fixtures::eventually;
using pc::fixtures::file_bytes;

const std::string kPrinting = "Printing document...Press ESC to abort";

void print_to(Viewer& v, const std::string& target) {
  v->machine().printer_port().attach(nullptr);
  v->machine().config().printer = target;
}

std::string printing_prompt() { return kPrinting + std::string(74 - kPrinting.size(), ' '); }

TEST(PrintingToACommand, EachPrintIsOneRunOfTheCommand) {
  Viewer v(kDoc);
  print_to(v, pc::fixtures::printer_command("record " + v->dir().string()));
  for (int job = 1; job <= 3; ++job) {
    SCOPED_TRACE(job);
    v.keys("P Y");
    ASSERT_TRUE(eventually([&] { return v->file_exists("job-" + std::to_string(job)); }));
    EXPECT_EQ(v->read_file("job-" + std::to_string(job)), "Line one\r\nLine two\r\n\x0C");
    EXPECT_FALSE(v->ended());
  }
  EXPECT_EQ(v->machine().printer_finish(), "");
  EXPECT_FALSE(v->file_exists("job-4"));
}

struct slow_case {
  const char* name;
  std::vector<const char*> struck;  // one key at each pause while the job runs
  bool esc;                         // the job stops at ESC
};

void PrintTo(const slow_case& c, std::ostream* os) { *os << c.name; }

class SlowPrinter : public ::testing::TestWithParam<slow_case> {};

// A printer that takes a few KB a second, and keys pressed while it prints.
TEST_P(SlowPrinter, EveryByteArrivesInOrderUntilEsc) {
  const slow_case& c = GetParam();
  const std::string doc = chunked_document(80000);  // more than a pipe holds
  Viewer v(doc);
  print_to(v, pc::fixtures::printer_command("slow 16000 " + (v->dir() / "out").string()));
  v.keys("P");
  v->key("Y");
  size_t pressed = 0;
  for (;;) {
    v->run_for_ms(50);
    if (v->state() != pc::headless::State::Paused || prompt(v) != printing_prompt()) break;
    if (pressed < c.struck.size()) v->press(c.struck[pressed++]);
  }
  EXPECT_EQ(pressed, c.struck.size()) << "every key was pressed while the job ran";
  v.keys();
  EXPECT_FALSE(v->ended());
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_EQ(v->machine().keys_waiting(), 0u);
  // What the pipe held when the job ended comes at the printer's pace.
  ASSERT_TRUE(eventually([&] { return v->machine().printer_commands_running() == 0; }));
  EXPECT_EQ(v->machine().printer_finish(), "");
  const std::string got = file_bytes(v->dir() / "out");
  if (!c.esc) {
    EXPECT_EQ(got, doc);
    return;
  }
  EXPECT_EQ(got.size() % 255, 0u) << "whole chunks";
  EXPECT_LT(got.size(), doc.size());
  EXPECT_EQ(got, doc.substr(0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SlowPrinter,
    ::testing::Values(slow_case{"OtherKeysWaitForTheKeyLoop", {"x", "Down", "Up"}, false},
                      slow_case{"EscStopsBetweenChunks", {"Esc"}, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PrintingToACommand, EscDuringAStalledPrintStopsItAndTheViewerStaysOpen) {
  const std::string doc = chunked_document(72000);
  Viewer v(doc);
  pc::fixtures::Leftover child(v->dir() / "pid");
  print_to(v, "|echo $$ > " + (v->dir() / "pid").string() + "; exec sleep 60");
  v.keys("P");
  v->key("Y");
  v->run_for_ms(1000);
  ASSERT_EQ(v->state(), pc::headless::State::Paused) << "the chunk waits on the printer";
  EXPECT_EQ(prompt(v), printing_prompt());
  v->press("Esc");
  v.keys();  // the chunk times out
  EXPECT_FALSE(v->ended()) << "the ESC stopped the job and did not quit as well";
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_EQ(v->machine().keys_waiting(), 0u);
  v.keys("Down");
  EXPECT_EQ(v->text(7, 1, 14), "chunked line 1");
}

TEST(PrintingToACommand, AReaderThatGoesAwayStopsThePrintAtOnceAndTheNextStartsItAgain) {
  const std::string doc = chunked_document(72000);
  Viewer v(doc);
  const std::string dir = v->dir().string();
  // The first run takes 1000 bytes and goes; every later one records.
  print_to(v, "|if [ -e " + dir + "/tried ]; then exec " + PRINTER_COMMAND + " record " + dir +
                  "; fi; touch " + dir + "/tried; exec head -c 1000 > " + dir + "/first");
  v.keys("P");
  v->key("Y");
  v->run_for_ms(1000);  // less than the printer's time-out
  EXPECT_EQ(prompt(v), std::string(74, ' ')) << "the write failed at once";
  v.keys();
  EXPECT_FALSE(v->ended());
  EXPECT_EQ(v->read_file("first"), doc.substr(0, 1000));
  v.keys("P Y");
  ASSERT_TRUE(eventually([&] { return v->file_exists("job-1"); }));
  EXPECT_EQ(v->read_file("job-1"), doc);
}

// A terminal as the printer (a pty whose other side is read only after the
// job): it takes part of the chunk that finds it full.
TEST(PrintingToATerminal, AChunkTakenInPartStopsThePrint) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_path = ::ptsname(master);
  const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  const std::string doc = chunked_document(300000);
  {
    Viewer v(doc);
    print_to(v, slave_path);
    v.keys("P");
    v->key("Y");
    // One time-out of the printer ends the job: no chunk is sent after the
    // one taken in part.
    v->run_for_ms(uint32_t(pc::Machine::kPrinterWaitUs / 1000 * 3 / 2));
    EXPECT_EQ(prompt(v), std::string(74, ' '));
    v.keys();
    EXPECT_FALSE(v->ended());
  }
  std::string got;
  char buf[4096];
  pollfd p{master, POLLIN, 0};
  while (::poll(&p, 1, 200) > 0) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  ::close(slave);
  ::close(master);
  ASSERT_FALSE(got.empty());
  ASSERT_NE(got.size() % 255, 0u) << "the printer took part of a chunk";
  EXPECT_EQ(got, doc.substr(0, got.size()));
}

}  // namespace
