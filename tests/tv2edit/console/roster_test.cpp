// The roster file: opening (creating it, the fallbacks, a lock held by
// another editor), reading past the end, writing in place and growing,
// the failures, and the record's field views.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tv2edit/roster.h"
#include "tests/tv2edit/console/console_fixture.h"

namespace tv2edit {
namespace {

using pc::headless::Harness;
using testing::on_console;
using testing::redirected_output;

// A program that opens the roster and runs body on it.
pc::Program on_roster(std::function<void(Roster&)> body) {
  // A failing open ends the program inside `OpenRoster`, so `body` runs only with the roster open.
  // The lock test relies on this when it expects its `opened` flag to stay false.
  return on_console([body = std::move(body)](Console& con) {
    Roster roster(con);
    roster.OpenRoster();
    body(roster);
    roster.CloseRoster();
  });
}

// Consecutive bytes differ by 7 modulo 256, so values repeat only after 256 bytes. Records are 130
// bytes long and the 24 of them all begin with different values, so data from a wrong record or
// offset shows up in a comparison.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + 3) & 0xFF);
  return s;
}

// The text as it arrives on standard output, so it suits only programs run with redirected output.
std::string report(std::string_view text) {
  return "\r\n" + std::string(text) + " in module TV2EDIT  at address 0F8C:1B46\r\n";
}

TEST(RosterFile, AnAbsentFileIsCreatedEmptyAndEveryRecordReadsAsZeros) {
  bool all_zero = true;
  Harness h(on_roster([&](Roster& r) {
    for (int n = 1; n <= 24; ++n) {
      // Filled with a non-zero value before each read, so the zeros must come from `ReadRecord`
      // and not from what the buffer held before.
      r.record.bytes.fill(0xAA);
      r.ReadRecord(n);
      for (uint8_t b : r.record.bytes) all_zero = all_zero && b == 0;
    }
  }));
  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_TRUE(all_zero);
  ASSERT_TRUE(h.file_exists("ROSTER.DAT"));
  // Reading past the end must not lengthen the file.
  EXPECT_EQ(h.read_file("ROSTER.DAT"), "");
}

// Record n starts at (n - 1) * 130, so record 5 begins at 520 and ends at 650, which becomes the
// file's size. Its 10-byte name is followed by the 120 zeros that the read put into the buffer.
TEST(RosterFile, SavingEIntoAnEmptyFileMakesIt650Bytes) {
  Harness h(on_roster([](Roster& r) {
    r.ReadRecord(5);
    r.record.set(field::Name, "Eve");
    r.WriteRecord(5);
  }));
  h.run_until_exit();
  std::string file = h.read_file("ROSTER.DAT");
  ASSERT_EQ(file.size(), 650u);
  EXPECT_EQ(file.substr(520, 10), "Eve       ");
  EXPECT_EQ(file.substr(530), std::string(120, '\0'));
}

// Record 24 starts at 23 * 130 = 2990, so a file of 3000 bytes holds just its first 10. The read
// supplies zeros for the other 120, and writing the record back extends the file to 24 * 130 =
// 3120.
TEST(RosterFile, RecordXOfAShortFileIsCompletedWithZerosAndSavingGrowsTheFile) {
  std::string before = pattern(3000);
  std::array<uint8_t, kRecordLength> read{};
  Harness h(on_roster([&](Roster& r) {
    r.ReadRecord(24);
    read = r.record.bytes;
    r.WriteRecord(24);
  }));
  // The program starts only with the run call below, so the file is in place when the roster is
  // opened.
  h.write_file("ROSTER.DAT", before);
  h.run_until_exit();
  for (int i = 0; i < kRecordLength; ++i)
    EXPECT_EQ(read[size_t(i)], i < 10 ? uint8_t(before[size_t(2990 + i)]) : 0) << "byte " << i;
  std::string after = h.read_file("ROSTER.DAT");
  ASSERT_EQ(after.size(), 3120u);
  EXPECT_EQ(after.substr(0, 3000), before);
  EXPECT_EQ(after.substr(3000), std::string(120, '\0'));
}

TEST(RosterFile, SavingAChangedNameChangesNothingElseInTheFile) {
  std::string before = pattern(3120);
  Harness h(on_roster([](Roster& r) {
    r.ReadRecord(7);
    r.record.set(field::Name, "Zed");
    r.WriteRecord(7);
  }));
  h.write_file("ROSTER.DAT", before);
  h.run_until_exit();
  std::string after = h.read_file("ROSTER.DAT");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // Record 7 starts at 6 * 130 = 780, and its name covers bytes 780 to 789, the only ones
    // allowed to change.
    if (i >= 780 && i < 790) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(after.substr(780, 10), "Zed       ");
}

// The 24 records end at 3120, which leaves 880 further bytes that must survive a write of the last
// record. The changed age lies at offset 33 of record 24, at byte 2990 + 33.
TEST(RosterFile, BytesPastTheLastRecordAreNeverTouched) {
  std::string before = pattern(4000);
  Harness h(on_roster([](Roster& r) {
    r.ReadRecord(24);
    r.record.set(field::Age, "\x63");
    r.WriteRecord(24);
  }));
  h.write_file("ROSTER.DAT", before);
  h.run_until_exit();
  std::string after = h.read_file("ROSTER.DAT");
  ASSERT_EQ(after.size(), 4000u);
  EXPECT_EQ(after.substr(3120), before.substr(3120));
  EXPECT_EQ(after[2990 + 33], '\x63');
}

// The roster has one record buffer. Reading record 4 replaces the changed record 3, and reading 3
// again takes it from the file, where its name still stands at 2 * 130 = 260.
TEST(RosterFile, AChangeThatIsNotSavedLeavesTheFileAndIsReadAnew) {
  std::string before = pattern(3120);
  std::string name_again;
  Harness h(on_roster([&](Roster& r) {
    r.ReadRecord(3);
    r.record.set(field::Name, "Changed");
    r.ReadRecord(4);
    r.ReadRecord(3);
    name_again = r.record.get(field::Name);
  }));
  h.write_file("ROSTER.DAT", before);
  h.run_until_exit();
  EXPECT_EQ(h.read_file("ROSTER.DAT"), before);
  EXPECT_EQ(name_again, before.substr(260, 10));
}

// Opening succeeds without write permission, and the refusal comes only from `WriteRecord`. The
// name is therefore read before the program ends with the report.
TEST(RosterFile, AReadOnlyFileCanBeReadButNotWritten) {
  std::string before = pattern(3120);
  std::string name;
  Harness h(on_roster([&](Roster& r) {
              r.ReadRecord(2);
              name = r.record.get(field::Name);
              r.WriteRecord(2);
            }),
            redirected_output());
  h.write_file("ROSTER.DAT", before);
  // Set after `write_file`, which needs to be able to create and fill the file first.
  std::filesystem::permissions(h.dir() / "ROSTER.DAT", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read);
  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(name, before.substr(130, 10));
  EXPECT_EQ(h.stdout_bytes(), report("Path/File access error"));
  EXPECT_EQ(h.read_file("ROSTER.DAT"), before);
}

TEST(RosterFile, AnotherRunningEditorHoldingTheFileIsAPermissionDenial) {
  std::string before = pattern(3120);
  bool opened = false;
  Harness h(on_roster([&](Roster&) { opened = true; }), redirected_output());
  h.write_file("ROSTER.DAT", before);
  // The other editor: a second machine on the same directory with the roster open.
  pc::Config other_cfg;
  // Sharing the directory makes both machines open the same ROSTER.DAT.
  other_cfg.directory = h.dir();
  pc::Machine other(other_cfg);
  Console other_console(other);
  Roster other_roster(other_console);
  // Must come before the run, and the other roster has to stay open until the run has finished,
  // since it holds the file that the tested program is refused.
  other_roster.OpenRoster();

  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(h.stdout_bytes(), report("Permission denied"));
}

TEST(RosterFile, AFileLockedByAnotherProgramIsAPermissionDenial) {
  Harness h(on_roster([](Roster&) {}), redirected_output());
  h.write_file("ROSTER.DAT", pattern(130));
  int fd = ::open((h.dir() / "ROSTER.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Even a shared lock is enough to refuse the roster. A `flock` lock belongs to the open file
  // description, so it also conflicts with a separate open in the same process, and `fd` must stay
  // open until the run is over.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_EQ(h.run_until_exit(), 0);
  ::close(fd);
  EXPECT_EQ(h.stdout_bytes(), report("Permission denied"));
}

// Lets the process write files up to `limit` bytes while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Going over the limit raises SIGXFSZ, which by default kills the process. It is ignored
    // before the limit is lowered, so that a write past the limit returns to the caller as a short
    // or failed write.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved_;
    // Only the soft limit is lowered. The hard limit keeps its saved value, so an ordinary process
    // may raise the soft one again in the destructor.
    l.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    // The limit is restored before the signal handler, so the low limit is never in force with the
    // default action.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

// Record 24 covers bytes 2990 to 3119, and with the limit at 3000 only 10 of its 130 bytes can be
// written. The incomplete write ends the program, so nothing after `WriteRecord` runs.
TEST(RosterFile, AShortWriteIsADiskFull) {
  bool went_on = false;
  Harness h(on_roster([&](Roster& r) {
              r.ReadRecord(24);
              r.WriteRecord(24);
              went_on = true;
            }),
            redirected_output());
  h.write_file("ROSTER.DAT", pattern(3000));
  {
    // The limit applies to the whole test process, so this block confines it to the run.
    FileSizeLimit full_disk(3000);
    EXPECT_EQ(h.run_until_exit(), 0);
  }
  EXPECT_FALSE(went_on);
  EXPECT_EQ(h.stdout_bytes(), report("Disk full"));
}

// Valid numbers are 1 to 24. The roster is opened before the number is refused, so the file exists
// by then but is still empty.
TEST(RosterFile, RecordNumbersOutsideTheRosterAreRefused) {
  for (int n : {0, 25, -1}) {
    SCOPED_TRACE(n);
    Harness h(on_roster([n](Roster& r) { r.ReadRecord(n); }), redirected_output());
    h.run_until_exit();
    EXPECT_EQ(h.stdout_bytes(), report("Illegal function call"));
    EXPECT_EQ(h.read_file("ROSTER.DAT"), "");
  }
}

TEST(RosterRecordFields, TextsAreLeftJustifiedCutOrFilledWithBlanks) {
  RosterRecord r;
  // The filler shows any byte written outside a field: whatever `set` leaves alone still reads
  // 0xEE.
  r.bytes.fill(0xEE);
  r.set(field::Name, "Bo");
  EXPECT_EQ(r.get(field::Name), "Bo        ");
  r.set(field::Name, "Bartholomew!");
  EXPECT_EQ(r.get(field::Name), "Bartholome");
  EXPECT_EQ(r.bytes[10], 0xEE) << "the byte after the name is not touched";
  r.set(field::Name, "");
  EXPECT_EQ(r.get(field::Name), std::string(10, ' '));
  // The gender is a single byte at offset 12, so its neighbours 11 and 13 must keep the filler.
  // `code` returns the byte's number where `get` returns text.
  r.set(field::Gender, "\x07");
  EXPECT_EQ(r.code(field::Gender), 7);
  EXPECT_EQ(r.bytes[11], 0xEE);
  EXPECT_EQ(r.bytes[13], 0xEE);
  // `byte` counts from 0 within a field: the gold starts at 102, so byte 3 is offset 105. Setting
  // it leaves byte 2 with the filler.
  r.set(field::Gold.byte(3), "\x80");
  EXPECT_EQ(r.bytes[105], 0x80);
  EXPECT_EQ(r.code(field::Gold.byte(2)), 0xEE);
}

// These offsets are the layout of the file itself, so moving a field would misread rosters that
// already exist.
TEST(RosterRecordFields, ThePlacesOfTheFields) {
  struct Case {
    FieldView f;
    int offset, width;
  };
  for (Case c : {Case{field::Name, 0, 10},
                 {field::City, 11, 1},
                 {field::Class, 15, 1},
                 {field::Thievery, 30, 1},
                 {field::Age, 33, 1},
                 {field::Food, 37, 1},
                 {field::Condition, 38, 1},
                 {field::Special, 80, 1},
                 {field::SpellPoints, 88, 2},
                 {field::SpellPointsCopy, 90, 2},
                 {field::Gems, 92, 2},
                 {field::HitPoints, 94, 2},
                 {field::Experience, 98, 4},
                 {field::Gold, 102, 4},
                 {field::Magic, 106, 1},
                 {field::Level, 113, 1},
                 {field::Endurance, 115, 1},
                 {field::HitPointsCopy, 116, 2}}) {
    EXPECT_EQ(c.f.offset, c.offset);
    EXPECT_EQ(c.f.width, c.width);
  }
  // Entry 0 is a filler, because the numbers start at 1. Number 5 breaks the run of offsets: it
  // lies at 115, the place of the endurance, and has no copy, which the second table marks with
  // -1.
  const int stat_byte[8] = {0, 107, 108, 109, 115, 110, 111, 112};
  const int copy_byte[8] = {0, 16, 17, 18, -1, 19, 20, 21};
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(field::stat(n)->offset, stat_byte[n]) << n;
    auto copy = field::stat_copy_of(n);
    EXPECT_EQ(copy ? copy->offset : -1, copy_byte[n]) << n;
  }
  EXPECT_FALSE(field::stat(0));
  EXPECT_FALSE(field::stat(8));
  // The slots form two separate runs of six, 1 to 6 at offsets 40 to 45 and 7 to 12 at 58 to 63,
  // so an offset can't be worked out by adding the slot number to one base. Numbers outside 1 to
  // 12 give an empty result.
  const int slot_byte[13] = {0, 40, 41, 42, 43, 44, 45, 58, 59, 60, 61, 62, 63};
  for (int s = 1; s <= 12; ++s) EXPECT_EQ(field::ItemSlot(s)->offset, slot_byte[s]) << s;
  EXPECT_FALSE(field::ItemSlot(0));
  EXPECT_FALSE(field::ItemSlot(13));
}

}  // namespace
}  // namespace tv2edit
