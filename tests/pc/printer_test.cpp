// The printer's host side: jobs, the command's output and descriptors, its
// failures, its end, and a busy printer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pc/front_end.h"
#include "pc/machine.h"
#include "tests/pc/host_fixture.h"

namespace fs = std::filesystem;
using pc::fixtures::eventually;
using pc::fixtures::file_bytes;
using pc::fixtures::printer_command;

namespace {

// Passes time as the machine asks, and pushes a key at each of the delays
// listed (counted from 1), as a person typing while the program waits.
class Clock : public pc::FrontEnd {
 public:
  explicit Clock(std::vector<int> key_at = {}) : key_at_(std::move(key_at)) {}
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t until_us) override {
    if (why == pc::Yield::Delay) {
      ++delays;
      for (int d : key_at_)
        if (d == delays) m.push_key('a', 0x1E);
    }
    m.advance_time_to(until_us);
  }
  int delays = 0;

 private:
  std::vector<int> key_at_;
};

class PrinterHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = pc::fixtures::fresh_test_dir("pc-printer");
    cfg_.directory = dir_;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
  // A command that fails (or does `first`) the first time it is started,
  // and takes its input quietly every later time.
  std::string once(const std::string& first) const {
    return "|[ -e " + path("tried") + " ] && exec cat > /dev/null; touch " + path("tried") + "; " +
           first;
  }
  fs::path dir_;
  pc::Config cfg_;
};

TEST(PrinterTimeout, FromTheSettingInSeconds) {
  const uint32_t fallback = pc::Config{}.printer_timeout_ms;
  EXPECT_GE(fallback, 2000u);
  EXPECT_LE(fallback, 10000u);
  const std::pair<const char*, uint32_t> cases[] = {
      {"5", 5000},         {"0.5", 500},        {"12.25", 12250},   {"3600", 3600000},
      {nullptr, fallback}, {"", fallback},      {"soon", fallback}, {"2s", fallback},
      {"-1", fallback},    {"0", fallback},     {"3601", fallback}, {"nan", fallback},
      {"inf", fallback},   {"1e400", fallback},
  };
  for (auto [text, ms] : cases)
    EXPECT_EQ(pc::printer_timeout_ms_from(text), ms) << (text ? text : "(unset)");
}

TEST_F(PrinterHost, EachJobIsOneRunOfTheCommandEndedWhenThePrinterIsIdle) {
  cfg_.printer = printer_command("record " + dir_.string());
  cfg_.printer_timeout_ms = 1000;
  pc::Machine m(cfg_);
  Clock fe;
  m.set_front_end(&fe);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  ASSERT_TRUE(m.dos_write(4, "first ", 6));
  m.delay_ms(800);
  EXPECT_TRUE(m.printer_job_open()) << "idle for less than the time-out";
  ASSERT_TRUE(m.dos_write(4, "job", 3));
  m.delay_ms(800);
  EXPECT_TRUE(m.printer_job_open()) << "each write starts the time-out again";
  m.delay_ms(300);
  EXPECT_FALSE(m.printer_job_open());
  ASSERT_TRUE(eventually([&] { return exists("job-1"); }));
  EXPECT_EQ(file_bytes(dir_ / "job-1"), "first job");

  // A program waiting for a key wakes for the job's end.
  ASSERT_TRUE(m.dos_write(4, "second", 6));
  EXPECT_TRUE(m.printer_job_open());
  const uint64_t t = m.now_us();
  while (m.printer_job_open()) ASSERT_FALSE(m.key_peek());
  EXPECT_GE(m.now_us() - t, 1000000u);
  EXPECT_LT(m.now_us() - t, 1100000u);
  ASSERT_TRUE(eventually([&] { return exists("job-2"); }));
  EXPECT_EQ(file_bytes(dir_ / "job-2"), "second");

  // At the end the job ends too, and the command is given the time to finish.
  ASSERT_TRUE(m.dos_write(4, "third", 5));
  EXPECT_EQ(m.printer_finish(), "");
  EXPECT_EQ(file_bytes(dir_ / "job-3"), "third");
  EXPECT_FALSE(exists("job-4"));
  m.set_front_end(nullptr);
}

TEST_F(PrinterHost, AFileIsOpenForAJobAndAppendedTo) {
  cfg_.printer = path("printed.txt");
  cfg_.printer_timeout_ms = 500;
  pc::Machine m(cfg_);
  Clock fe;
  m.set_front_end(&fe);
  for (const char* job : {"one\f", "two\f"}) {
    ASSERT_EQ(m.dos_write(4, job, 4).value, 4u);
    EXPECT_TRUE(m.printer_job_open());
    m.delay_ms(600);
    EXPECT_FALSE(m.printer_job_open());
  }
  EXPECT_EQ(file_bytes(dir_ / "printed.txt"), "one\ftwo\f");
  m.set_front_end(nullptr);
}

TEST_F(PrinterHost, TheCommandHasOnlyItsTwoPipesAndASessionOfItsOwn) {
  // A descriptor of the process that its commands would inherit unless the
  // machine keeps them from it.
  const int inherited = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);
  cfg_.printer = printer_command("fds " + path("fds.txt"));
  {
    pc::Machine m(cfg_);
    EXPECT_EQ(m.printer_status(), pc::kPrnReady);
    ASSERT_TRUE(
        eventually([&] { return file_bytes(dir_ / "fds.txt").find("tty ") != std::string::npos; }));
  }
  ::close(inherited);
  const std::string report = file_bytes(dir_ / "fds.txt");
  std::smatch got;
  ASSERT_TRUE(
      std::regex_match(report, got,
                       std::regex("0 pipe:\\[(\\d+)\\]\n1 pipe:\\[(\\d+)\\]\n2 pipe:\\[(\\d+)\\]\n"
                                  "session (\\d+) of (\\d+)\ntty no\n")))
      << report;
  EXPECT_NE(got[1], got[2]) << "input and output are two pipes";
  EXPECT_EQ(got[2], got[3]) << "output and errors go to one pipe";
  EXPECT_EQ(got[4], got[5]) << "it leads a session of its own";
}

struct said_case {
  const char* name;
  const char* command;
  std::string report;  // after the command's name; empty: nothing to tell
};

void PrintTo(const said_case& c, std::ostream* os) { *os << c.name; }

class PrinterSays : public PrinterHost, public ::testing::WithParamInterface<said_case> {};

TEST_P(PrinterSays, WhatACommandSaidOrFailedWithIsToldAtTheEnd) {
  const said_case& c = GetParam();
  cfg_.printer = std::string("|") + c.command;
  pc::Machine m(cfg_);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  m.dos_write(4, "page\f", 5);
  const std::string report = m.printer_finish();
  EXPECT_EQ(report,
            c.report.empty() ? "" : "printer command '" + std::string(c.command) + "' " + c.report);
  EXPECT_EQ(m.printer_finish(), "") << "told once";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PrinterSays,
    ::testing::Values(
        said_case{"Quiet", "cat > /dev/null", ""},
        said_case{"FailsSilently", "cat > /dev/null; exit 4", "exited with status 4\n"},
        said_case{"OutputAndErrorsInTheirOrder", "cat > /dev/null; echo one; echo two >&2; exit 3",
                  "exited with status 3:\n  one\n  two\n"},
        // What a spooler says when it has done its work: shown too.
        said_case{"SaysAndSucceeds", "cat > /dev/null; echo request id is 7",
                  "said:\n  request id is 7\n"},
        said_case{"TheLastFiveLines", "cat > /dev/null; printf 'a\\nb\\n\\nc\\r\\nd\\ne\\nf\\ng'",
                  "said:\n  c\n  d\n  e\n  f\n  g\n"},
        said_case{"Killed", "cat > /dev/null; kill -9 $$", "was killed by signal 9 (Killed)\n"},
        // Nothing that would steer the terminal gets through.
        said_case{"ControlCharacters",
                  "cat > /dev/null; printf '\\033[2J\\033]0;x\\007bad\\tnews "
                  "\\302\\233\\342\\202\\254\\n'; exit 1",
                  "exited with status 1:\n  ?[2J?]0;x?bad news ??\xE2\x82\xAC\n"},
        said_case{"ALongLineIsCut", "cat > /dev/null; head -c 300 /dev/zero | tr '\\0' x",
                  "said:\n  " + std::string(200, 'x') + "...\n"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Steps of a printer's life, and what each gives.
struct step {
  enum Kind { Start, Status, Write, CommandEnded } kind;
  uint8_t status = 0;   // Status: what it reports
  bool written = true;  // Write: all of "line\n" taken, or a write fault
};
constexpr step status_is(uint8_t s) { return {step::Status, s, true}; }
constexpr step writes(bool ok) { return {step::Write, 0, ok}; }
constexpr step command_ended() { return {step::CommandEnded, 0, true}; }
constexpr step started() { return {step::Start, 0, true}; }  // by a write, whatever it gives

struct fault_case {
  const char* name;
  const char* first;  // what the command does the first time
  std::vector<step> steps;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class PrinterFaults : public PrinterHost, public ::testing::WithParamInterface<fault_case> {};

TEST_P(PrinterFaults, AreReportedAtTheNextStatusAndTheNextJobStartsTheCommandAgain) {
  const fault_case& c = GetParam();
  cfg_.printer = once(c.first);
  pc::Machine m(cfg_);
  int n = 0;
  for (const step& s : c.steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    switch (s.kind) {
      case step::Start:
        m.dos_write(4, "line\n", 5);
        break;
      case step::Status:
        EXPECT_EQ(m.printer_status(), s.status);
        break;
      case step::Write: {
        const uint64_t t = m.now_us();
        auto r = m.dos_write(4, "line\n", 5);
        if (s.written) {
          EXPECT_TRUE(r && r.value == 5u) << r.error;
        } else {
          EXPECT_EQ(r.error, pc::kErrWriteFault);
        }
        EXPECT_LT(m.now_us() - t, 100u) << "at once";
        break;
      }
      case step::CommandEnded:
        ASSERT_TRUE(eventually([&] { return m.printer_commands_running() == 0; }));
        break;
    }
  }
  EXPECT_TRUE(exists("tried"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PrinterFaults,
    ::testing::Values(
        // Started by a write, gone before the status is asked.
        fault_case{"FailsBeforeTheStatus",
                   "exit 3",
                   {started(), command_ended(), status_is(pc::kPrnIoError), writes(false),
                    status_is(pc::kPrnReady), writes(true)}},
        fault_case{
            "FailsAfterTheStatus",
            "read x; exit 3",
            {status_is(pc::kPrnReady), writes(true), command_ended(), writes(false), writes(false),
             status_is(pc::kPrnIoError), status_is(pc::kPrnReady), writes(true)}},
        // A reader that goes away without a failure: the write finds it gone.
        fault_case{"StopsReadingAfterTheStatus",
                   "head -c 5 > /dev/null",
                   {status_is(pc::kPrnReady), writes(true), command_ended(), writes(false),
                    status_is(pc::kPrnIoError), status_is(pc::kPrnReady), writes(true)}},
        // Killed while its job is open.
        fault_case{"KilledDuringTheJob",
                   "read x; kill -9 $$",
                   {status_is(pc::kPrnReady), writes(true), command_ended(),
                    status_is(pc::kPrnIoError), status_is(pc::kPrnReady), writes(true)}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A run of an earlier job that fails late is reported at the next status,
// but the job open meanwhile, another run's, is not spoilt by it.
TEST_F(PrinterHost, AnEarlierJobsFailureLeavesTheOpenJobAlone) {
  // The first run takes its job, then fails; every later one keeps its input.
  cfg_.printer = "|[ -e " + path("tried") + " ] && exec cat > " + path("second") + "; touch " +
                 path("tried") + "; cat > /dev/null; sleep 0.3; exit 1";
  cfg_.printer_timeout_ms = 100;
  pc::Machine m(cfg_);
  Clock fe;
  m.set_front_end(&fe);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  ASSERT_TRUE(m.dos_write(4, "first", 5));
  m.delay_ms(200);  // the first job ends; its command goes on for a while
  EXPECT_FALSE(m.printer_job_open());
  ASSERT_TRUE(eventually([&] { return exists("tried"); }));
  ASSERT_TRUE(m.dos_write(4, "second ", 7));
  EXPECT_TRUE(m.printer_job_open());
  ASSERT_TRUE(eventually([&] { return m.printer_commands_running() == 1; }))
      << "the first run ends";
  EXPECT_EQ(m.printer_status(), pc::kPrnIoError) << "the failure is told";
  EXPECT_TRUE(m.printer_job_open()) << "the second job goes on";
  auto r = m.dos_write(4, "job", 3);
  EXPECT_TRUE(r && r.value == 3u) << r.error;
  m.printer_finish();
  EXPECT_EQ(file_bytes(dir_ / "second"), "second job");
  m.set_front_end(nullptr);
}

TEST_F(PrinterHost, CommandsAreReapedAsTheyEnd) {
  pc::fixtures::Leftover child(dir_ / "pid");
  cfg_.printer = "|echo $$ > " + path("pid") + "; exec cat > /dev/null";
  cfg_.printer_timeout_ms = 100;
  pc::Machine m(cfg_);
  Clock fe;
  m.set_front_end(&fe);
  ASSERT_TRUE(m.dos_write(4, "x", 1));
  ASSERT_TRUE(eventually([&] { return child.pid() > 0; }));
  EXPECT_NE(child.state(), 0);
  m.delay_ms(200);  // the job ends: the command's input ends, and so does it
  EXPECT_FALSE(m.printer_job_open());
  EXPECT_TRUE(eventually([&] { return child.state() == 0; })) << "state " << child.state();
  EXPECT_TRUE(eventually([&] { return m.printer_commands_running() == 0; }));
  m.set_front_end(nullptr);
}

TEST_F(PrinterHost, ACommandStillRunningAtTheEndIsLeftToFinishByItself) {
  pc::fixtures::Leftover child(dir_ / "pid");
  cfg_.printer = "|echo $$ > " + path("pid") + "; exec sleep 60";
  auto m = std::make_unique<pc::Machine>(cfg_);
  ASSERT_TRUE(m->dos_write(4, "x", 1));
  ASSERT_TRUE(eventually([&] { return child.pid() > 0; }));
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(m->printer_finish(), "");
  const auto waited = std::chrono::steady_clock::now() - t;
  EXPECT_GE(waited, std::chrono::milliseconds(pc::Machine::kPrinterFinishMs - 100));
  EXPECT_LT(waited, std::chrono::milliseconds(pc::Machine::kPrinterFinishMs + 3000));
  m.reset();
  // Still there, in a session of its own and without a terminal.
  ASSERT_TRUE(child.state() != 0 && child.state() != 'Z') << child.state();
  std::ifstream f("/proc/" + std::to_string(child.pid()) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session, tty;
  fields >> state >> ppid >> pgrp >> session >> tty;
  EXPECT_EQ(session, std::to_string(child.pid()));
  EXPECT_EQ(tty, "0");
  // When it ends it is reaped, the machine long gone.
  ::kill(child.pid(), SIGTERM);
  EXPECT_TRUE(eventually([&] { return child.state() == 0; })) << "state " << child.state();
}

TEST_F(PrinterHost, ACommandThatStopsReadingTimesTheWritesOut) {
  pc::fixtures::Leftover child(dir_ / "pid");
  cfg_.printer = "|echo $$ > " + path("pid") + "; exec sleep 60";
  pc::Machine m(cfg_);
  Clock fe;
  m.set_front_end(&fe);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  const std::string chunk(255, 'c');
  size_t taken = 0;
  pc::DosResult r;
  for (int i = 0; i < 10000; ++i) {
    r = m.dos_write(4, chunk.data(), 255);
    ASSERT_TRUE(r);
    taken += r.value;
    if (r.value != 255) break;
  }
  EXPECT_NE(r.value, 255u) << "the pipe fills";
  EXPECT_GE(taken, 4096u);
  EXPECT_GE(fe.delays * pc::Machine::kPrinterPollUs, pc::Machine::kPrinterWaitUs);
  EXPECT_LT(fe.delays * pc::Machine::kPrinterPollUs,
            pc::Machine::kPrinterWaitUs + 2 * pc::Machine::kPrinterPollUs);
  EXPECT_EQ(m.printer_status(), pc::kPrnTimeout | pc::kPrnSelected);
  m.set_front_end(nullptr);
}

TEST_F(PrinterHost, ASlowCommandGetsEveryByteWhateverKeysArePressed) {
  cfg_.printer = printer_command("slow 20000 " + path("out"));
  pc::Machine m(cfg_);
  Clock fe({1, 3, 10, 20, 40});
  m.set_front_end(&fe);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  ASSERT_TRUE(eventually([&] { return exists("out"); }))
      << "the command takes its bytes slowly from now on";
  std::string page;
  for (int i = 0; page.size() < 30000; ++i) page += "line " + std::to_string(i) + "\r\n";
  auto r = m.dos_write(4, page.data(), uint16_t(page.size()));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.value, page.size());
  EXPECT_GE(fe.delays, 40) << "the printer was busy";
  EXPECT_EQ(m.keys_waiting(), 5u) << "the keys went into the keyboard buffer";
  EXPECT_EQ(m.printer_finish(), "");
  EXPECT_EQ(file_bytes(dir_ / "out"), page);
  m.set_front_end(nullptr);
}

}  // namespace
