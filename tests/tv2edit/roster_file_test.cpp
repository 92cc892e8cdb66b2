// The roster file's failures through the whole editor: each host condition
// ends the run with its text in the fatal report, an empty row, "Hit any key
// to return to system", and exit code 0 after one key.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tv2edit/roster.h"
#include "tests/pc/host_fixture.h"
#include "tests/tv2edit/tv2edit_fixture.h"

namespace tv2edit::testing {
namespace {

namespace fs = std::filesystem;
using pc::fixtures::PrivateMount;

class RosterFileFailure : public EditorRun {
 protected:
  // The report's row: the text, the module and the position.
  void expect_report(std::string_view failure_text) {
    const std::string line = std::string(failure_text) + " in module TV2EDIT  at address 0F8C:1B46";
    std::optional<int> at;
    for (int r = 1; r <= 23 && !at; ++r)
      if (row(r).substr(0, line.size()) == line &&
          row(r).find_first_not_of(' ', line.size()) == std::string::npos)
        at = r;
    ASSERT_TRUE(at) << "no report \"" << line << "\"\n" << h().dump();
    EXPECT_TRUE(row_blank(*at + 1)) << h().dump();
    EXPECT_EQ(text(*at + 2, 1, 31), "Hit any key to return to system");
    EXPECT_TRUE(row_blank(*at + 3)) << "a short pause, then the key wait: nothing more";
    EXPECT_FALSE(h().ended()) << "the report waits for a key";
    keys("Enter");
    EXPECT_TRUE(h().ended());
    EXPECT_EQ(h().exit_code(), 0);
  }
};

TEST_F(RosterFileFailure, ADirectoryNamedLikeTheRosterCannotBeOpened) {
  start("");
  fs::create_directory(h().dir() / "ROSTER.DAT");
  keys("Enter");
  expect_report("Path/File access error");
  EXPECT_TRUE(fs::is_directory(h().dir() / "ROSTER.DAT"));
}

TEST_F(RosterFileFailure, AMissingRosterInAReadOnlyDirectoryCannotBeCreated) {
  start("");
  fs::permissions(h().dir(), fs::perms::owner_read | fs::perms::owner_exec);
  keys("Enter");
  fs::permissions(h().dir(), fs::perms::owner_all);
  expect_report("Path/File access error");
  EXPECT_FALSE(h().file_exists("ROSTER.DAT"));
}

TEST_F(RosterFileFailure, SavingIntoAReadOnlyRosterFailsAfterTheAnswer) {
  // A roster marked read-only opens for reading only, and its save is
  // refused access; on a write-protected disk it opens as asked, and the
  // save meets the protection.
  struct Case {
    const char* name;
    const char* text;
    bool write_protected;
  };
  for (const Case& c : {Case{"marked read-only", "Path/File access error", false},
                        Case{"on a write-protected disk", "Permission denied", true}}) {
    SCOPED_TRACE(c.name);
    std::string roster = empty_roster();
    set_name(roster, 2, "Reader");
    h_ = std::make_unique<pc::headless::Harness>(tv2edit_main);
    std::optional<PrivateMount> disk;
    if (c.write_protected) {
      PC_SKIP_WITHOUT_PRIVATE_MOUNTS();
      disk.emplace(PrivateMount::tmpfs(h().dir(), "size=64k"));
    }
    h().write_file("ROSTER.DAT", roster);
    if (c.write_protected) disk->read_only();
    else fs::permissions(h().dir() / "ROSTER.DAT", fs::perms::owner_read | fs::perms::group_read);
    h().run_until_wait();
    select('b');
    EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Reader     ");
    keys("Esc");
    type("y");
    EXPECT_EQ(text(7, 3, 15), "Save file?  Yes");
    expect_report(c.text);
    EXPECT_TRUE(same_roster(h().read_file("ROSTER.DAT"), roster));
  }
}

TEST_F(RosterFileFailure, ARosterBehindASymlinkThatLeadsOutIsNeitherReadNorCreated) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    start("");
    pc::fixtures::OutsideDir out(h().dir());
    std::string elsewhere = empty_roster();
    set_name(elsewhere, 1, "Elsewhere");
    if (!dangling) std::ofstream(out.path / "roster", std::ios::binary) << elsewhere;
    fs::create_symlink(out.path / "roster", h().dir() / "ROSTER.DAT");
    keys("Enter");
    expect_report("Path/File access error");
    if (dangling) EXPECT_FALSE(fs::exists(out.path / "roster"));
    else EXPECT_TRUE(same_roster(h().read_file("ROSTER.DAT"), elsewhere));
  }
}

TEST_F(RosterFileFailure, ARosterBehindASymlinkThatStaysInsideIsEditedInPlace) {
  start("");
  std::string roster = empty_roster();
  set_name(roster, 1, "Linked");
  fs::create_directory(h().dir() / "saves");
  h().write_file("saves/party1.dat", roster);
  fs::create_symlink("saves/party1.dat", h().dir() / "ROSTER.DAT");
  select('a');
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Linked     ");
  save_and_end(1);
  EXPECT_TRUE(fs::is_symlink(h().dir() / "ROSTER.DAT"));
  EXPECT_TRUE(same_roster(h().read_file("saves/party1.dat"), roster));
}

// The text of every DOS error a file operation can meet, also the ones this
// machine never gives (a drive not ready, an unknown medium, a missing drive).
TEST(RosterFailureText, EachErrorHasItsText) {
  using namespace tv2edit::failure;
  struct Entry {
    uint16_t code;
    std::string_view text;
  };
  const Entry table[] = {
      {0x01, kPathFileAccess},     // invalid function
      {0x02, kPathFileAccess},     // file not found
      {0x03, kPathFileAccess},     // path not found
      {0x04, kTooManyFiles},       // too many open files, no room for an entry
      {0x05, kPathFileAccess},     // access denied
      {0x06, kPathFileAccess},     // invalid handle
      {0x08, kPathFileAccess},     // insufficient memory
      {0x0C, kPathFileAccess},     // invalid access code
      {0x0F, kDeviceUnavailable},  // invalid drive
      {0x12, kPathFileAccess},     // no more files
      {0x13, kPermissionDenied},   // write-protected disk
      {0x14, kDeviceIo},           // unknown unit
      {0x15, kDiskNotReady},       // drive not ready
      {0x16, kDeviceIo},           // unknown command
      {0x17, kDeviceIo},           // data error (CRC)
      {0x18, kDeviceIo},           // bad request length
      {0x19, kDeviceIo},           // seek error
      {0x1A, kDiskMedia},          // unknown media type
      {0x1B, kDeviceIo},           // sector not found
      {0x1C, kDeviceIo},           // out of paper
      {0x1D, kDeviceFault},        // write fault
      {0x1E, kDeviceIo},           // read fault
      {0x1F, kDeviceIo},           // general failure
      {0x20, kPermissionDenied},   // sharing violation
      {0x21, kPermissionDenied},   // lock violation
  };
  for (const Entry& e : table)
    EXPECT_EQ(tv2edit::roster_failure_text(e.code), e.text) << "DOS error " << std::hex << e.code;
}

// The host's own conditions: each reaches the text its disk error carries.
struct HostCondition {
  const char* name;
  const char* text;
  // Sets the condition up over the run's directory; what it returns lasts
  // as long as the run.
  std::function<std::optional<PrivateMount>(pc::headless::Harness&)> prepare;
  bool opens;          // the roster opens, and the failure comes with the first record or the save
  bool mounts = true;  // the condition is a file system mounted over the directory
};

void PrintTo(const HostCondition& c, std::ostream* os) { *os << c.name; }

class HostConditions : public RosterFileFailure,
                       public ::testing::WithParamInterface<HostCondition> {};

TEST_P(HostConditions, ReachTheirFailureText) {
  const HostCondition& c = GetParam();
  if (c.mounts) PC_SKIP_WITHOUT_PRIVATE_MOUNTS();
  h_ = std::make_unique<pc::headless::Harness>(tv2edit_main);
  std::optional<PrivateMount> mount = c.prepare(h());
  h().run_until_wait();
  if (c.opens) {
    select('x');
    if (!h().ended() && text(1, 9, 20) == " Thornvale II Editor") {
      keys("Esc");
      type("y");
      EXPECT_EQ(text(7, 3, 15), "Save file?  Yes");
    }
  } else {
    keys("Enter");
  }
  expect_report(c.text);
}

INSTANTIATE_TEST_SUITE_P(RosterFile, HostConditions,
                         ::testing::Values(
                             // A write-protected disk: the new roster cannot be created.
                             HostCondition{"ReadOnlyFileSystem", "Permission denied",
                                           [](pc::headless::Harness& h) {
                                             auto m = PrivateMount::tmpfs(h.dir(), "size=64k");
                                             m.read_only();
                                             return std::optional<PrivateMount>(std::move(m));
                                           },
                                           false},
                             // A directory with no room for another entry.
                             HostCondition{"NoRoomForAnEntry", "Too many files",
                                           [](pc::headless::Harness& h) {
                                             return std::optional<PrivateMount>(
                                                 PrivateMount::tmpfs(h.dir(), "nr_inodes=1"));
                                           },
                                           false},
                             // A disk that fails to read the record.
                             HostCondition{"InputOutputError", "Device I/O error",
                                           [](pc::headless::Harness& h) {
                                             return std::optional<PrivateMount>(
                                                 PrivateMount::failing_file(h.dir() /
                                                                            "ROSTER.DAT"));
                                           },
                                           true},
                             // A disk with no room left for the record that grows the file.
                             HostCondition{"FullDisk", "Disk full",
                                           [](pc::headless::Harness& h) {
                                             h.write_file("ROSTER.DAT", std::string(3000, '\0'));
                                             h.machine().config().disk_free = 100;
                                             return std::optional<PrivateMount>();
                                           },
                                           true, false},
                             // A disk with no room left at all.
                             HostCondition{"FullFileSystem", "Disk full",
                                           [](pc::headless::Harness& h) {
                                             auto m = PrivateMount::tmpfs(h.dir(),
                                                                          "size=4k");  // one page
                                             h.write_file("FILLER", std::string(4096, 'f'));
                                             h.write_file("ROSTER.DAT", "");
                                             return std::optional<PrivateMount>(std::move(m));
                                           },
                                           true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace tv2edit::testing
