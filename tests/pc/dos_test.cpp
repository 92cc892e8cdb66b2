// DOS files, memory and standard handles on the host directory; the
// directory's boundary, the files that are no files, the host's errors, the
// disk size, and the printer's targets.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "pc/front_end.h"
#include "pc/headless/harness.h"
#include "pc/machine.h"
#include "pc/testing.h"
#include "tests/pc/host_fixture.h"

namespace fs = std::filesystem;

namespace {

class Dos : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = pc::fixtures::fresh_test_dir("pc-dos");
    cfg_.directory = dir_;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
    fs::remove_all(outside(), ec);
  }
  // A directory beside the machine's, which no name may reach.
  fs::path outside() const { return dir_.string() + "-outside"; }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const fs::path& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  pc::Config cfg_;
};

TEST_F(Dos, NamesMatchCaseInsensitively) {
  put("roster.dat", "abc");
  pc::Machine m(cfg_);
  auto h = m.dos_open("ROSTER.DAT", 0);
  ASSERT_TRUE(h);
  char buf[8] = {};
  auto r = m.dos_read(uint16_t(h.value), buf, 8);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value, 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(m.dos_read(uint16_t(h.value), buf, 8).value, 0u);  // past the end: 0 bytes
  EXPECT_TRUE(m.dos_close(uint16_t(h.value)));
  EXPECT_FALSE(m.dos_close(uint16_t(h.value)));
}

TEST_F(Dos, OpenErrors) {
  pc::Machine m(cfg_);
  EXPECT_EQ(m.dos_open("NOFILE.TXT", 0).error, pc::kErrFileNotFound);
  EXPECT_EQ(m.dos_open("NODIR\\FILE.TXT", 0).error, pc::kErrPathNotFound);
  EXPECT_EQ(m.dos_open("X", 3).error, pc::kErrInvalidAccess);
  fs::create_directory(dir_ / "SUB");
  EXPECT_EQ(m.dos_open("sub", 0).error, pc::kErrAccessDenied);
  EXPECT_EQ(m.dos_create("SUB").error, pc::kErrAccessDenied);
  // Names never leave the directory.
  EXPECT_EQ(m.dos_open("..\\..\\..\\etc\\passwd", 0).error, pc::kErrPathNotFound);
}

TEST_F(Dos, AccessModesAndReadOnlyFiles) {
  put("A.TXT", "12345");
  pc::Machine m(cfg_);
  auto ro = m.dos_open("a.txt", 0);
  ASSERT_TRUE(ro);
  EXPECT_EQ(m.dos_write(uint16_t(ro.value), "x", 1).error, pc::kErrAccessDenied);
  auto wo = m.dos_open("a.txt", 1);
  ASSERT_TRUE(wo);
  char c;
  EXPECT_EQ(m.dos_read(uint16_t(wo.value), &c, 1).error, pc::kErrAccessDenied);
  ASSERT_TRUE(m.dos_write(uint16_t(wo.value), "AB", 2));
  m.dos_close(uint16_t(wo.value));
  m.dos_close(uint16_t(ro.value));
  EXPECT_EQ(get("A.TXT"), "AB345");

  fs::permissions(dir_ / "A.TXT", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(m.dos_open("A.TXT", 2).error, pc::kErrAccessDenied);
  EXPECT_EQ(m.dos_create("A.TXT").error, pc::kErrAccessDenied);
  EXPECT_TRUE(m.dos_open("A.TXT", 0));
  EXPECT_EQ(get("A.TXT"), "AB345");
}

TEST_F(Dos, CreateTruncatesAndSeekWorksFromEachOrigin) {
  put("B.BIN", "old contents");
  pc::Machine m(cfg_);
  auto h = m.dos_create("b.bin");
  ASSERT_TRUE(h);
  uint16_t fh = uint16_t(h.value);
  ASSERT_EQ(m.dos_write(fh, "0123456789", 10).value, 10u);
  EXPECT_EQ(m.dos_seek(fh, 2, 0).value, 10u);  // end: the size
  EXPECT_EQ(m.dos_seek(fh, 0, 3).value, 3u);   // start
  EXPECT_EQ(m.dos_seek(fh, 1, 2).value, 5u);   // current
  char buf[3];
  ASSERT_EQ(m.dos_read(fh, buf, 3).value, 3u);
  EXPECT_EQ(std::string(buf, 3), "567");
  EXPECT_EQ(m.dos_seek(fh, 2, -2).value, 8u);
  // Writing past the end grows the file.
  m.dos_seek(fh, 0, 12);
  m.dos_write(fh, "Z", 1);
  m.dos_close(fh);
  EXPECT_EQ(get("B.BIN"), std::string("0123456789\0\0Z", 13));
  // A new file keeps the name the program gave.
  ASSERT_TRUE(m.dos_create("ASCII.DOX"));
  EXPECT_TRUE(fs::exists(dir_ / "ASCII.DOX"));
}

TEST_F(Dos, MemoryReadsIntoSegmentsAndWrapsInside) {
  put("D.DAT", std::string("xyz"));
  pc::Machine m(cfg_);
  auto h = m.dos_open("D.DAT", 0);
  ASSERT_TRUE(h) << h.error;  // handle 0 would wait for a key
  ASSERT_TRUE(m.dos_read_mem(uint16_t(h.value), {0x2000, 0xFFFF}, 3));
  EXPECT_EQ(m.peek(0x2000, 0xFFFF), 'x');
  EXPECT_EQ(m.peek(0x2000, 0x0000), 'y');
}

TEST_F(Dos, TooManyOpenFiles) {
  put("F", "f");
  pc::Machine m(cfg_);
  int opened = 0;
  pc::DosResult r;
  while ((r = m.dos_open("F", 0))) ++opened;
  EXPECT_EQ(r.error, pc::kErrTooManyOpenFiles);
  EXPECT_EQ(opened, 15);  // handles 5 to 19
}

TEST_F(Dos, SharingModesRefuseASecondWriter) {
  put("ROSTER.DAT", "");
  pc::Machine a(cfg_), b(cfg_);
  auto h = a.dos_open("ROSTER.DAT", 0x12);  // read/write, deny all
  ASSERT_TRUE(h);
  EXPECT_EQ(b.dos_open("ROSTER.DAT", 0x12).error, pc::kErrSharingViolation);
  EXPECT_EQ(b.dos_open("ROSTER.DAT", 0x40).error, pc::kErrSharingViolation);
  a.dos_close(uint16_t(h.value));
  EXPECT_TRUE(b.dos_open("ROSTER.DAT", 0x12));
}

TEST_F(Dos, MemoryBudgetRefusesWithTheLargestBlock) {
  cfg_.dos_memory_paragraphs = 0x1000;  // 64 KB
  pc::Machine m(cfg_);
  auto q = m.dos_alloc(0xFFFF);
  EXPECT_FALSE(q.ok);
  EXPECT_EQ(q.largest, 0x1000);
  auto a = m.dos_alloc(0x400);
  ASSERT_TRUE(a.ok);
  auto b = m.dos_alloc(0x400);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.seg, a.seg + 0x400);
  auto no = m.dos_alloc(0x900);
  EXPECT_FALSE(no.ok);
  EXPECT_EQ(no.largest, 0x800);
  EXPECT_EQ(no.error, pc::kErrInsufficientMemory);
  ASSERT_TRUE(m.dos_free(a.seg));
  EXPECT_FALSE(m.dos_free(a.seg));
  auto c = m.dos_alloc(0x300);  // first fit: the freed block
  EXPECT_EQ(c.seg, a.seg);
  auto grow = m.dos_resize(b.seg, 0x1000);
  EXPECT_FALSE(grow.ok);
  EXPECT_EQ(grow.largest, 0xC00);
  EXPECT_TRUE(m.dos_resize(b.seg, 0xC00).ok);
}

TEST_F(Dos, StandardHandlesAndRedirection) {
  {
    pc::Machine m(cfg_);
    EXPECT_EQ(m.dos_device_info(0).value & 0x81, 0x81u);
    EXPECT_EQ(m.dos_device_info(1).value & 0x82, 0x82u);
    m.dos_print("Hi$ignored");
    EXPECT_EQ(m.peek(0xB800, 0), 'H');
    EXPECT_EQ(m.peek(0xB800, 2), 'i');
    EXPECT_EQ(m.get_cursor().col, 2);
    EXPECT_TRUE(m.stdout_bytes().empty());
  }
  cfg_.stdout_redirected = true;
  cfg_.stdin_redirected = true;
  cfg_.stdin_source = std::make_shared<pc::testing::BytesSource>("k");
  pc::Machine m(cfg_);
  EXPECT_EQ(m.dos_device_info(0).value & 0x80, 0u);
  EXPECT_EQ(m.dos_device_info(1).value & 0x80, 0u);
  m.dos_print("out$");
  m.dos_write(1, "\r\n", 2);
  EXPECT_EQ(m.stdout_bytes(), "out\r\n");
  EXPECT_EQ(m.peek(0xB800, 0), ' ');
  EXPECT_EQ(m.dos_read_char(false), 'k');
}

// ---- the directory's boundary ----------------------------------------------------

// Every name test runs on both ways of resolving a name beneath the
// directory: the kernel's (openat2) and the walk by component that stands
// in where the kernel has none. The whole of this file also runs in a
// process whose openat2 is refused (tests/pc/without_openat2.cpp).
class DosNames : public Dos, public ::testing::WithParamInterface<bool> {
 protected:
  // The way of this run, chosen before the machine's first file service.
  void choose_resolution(pc::Machine& m) const {
    if (GetParam()) m.host_directory().resolve_by_component();
  }
};

INSTANTIATE_TEST_SUITE_P(Ways, DosNames, ::testing::Values(false, true), [](const auto& test_case) {
  return test_case.param ? "ByComponent" : "ByKernel";
});

TEST_P(DosNames, NamesResolveBeneathTheDirectoryThroughSymlinksThatStayInside) {
  fs::create_directories(outside() / "deep");
  std::ofstream(outside() / "secret") << "outside bytes";
  put("real.dat", "inside");
  fs::create_directory(dir_ / "sub");
  const std::string leaving = "../" + outside().filename().string();
  const std::string back_in = "../" + dir_.filename().string();
  struct Link {
    const char* name;
    fs::path target;
  };
  const Link links[] = {
      // Links that stay inside.
      {"in.lnk", "real.dat"},
      {"sub/up.lnk", "../real.dat"},
      {"down", "sub"},
      {"self", "."},
      {"subslash", "sub/"},                        // a folder by a trailing slash
      {"sub/around.lnk", "../sub/./../real.dat"},  // down and up again, never above
      {"deep.lnk", "down/up.lnk"},                 // a link through a link to a link
      {"make.lnk", "made.dat"},                    // dangling: a create makes made.dat
      // Links that lead out, or loop.
      {"abs.lnk", outside() / "secret"},             // an absolute target
      {"rel.lnk", leaving + "/secret"},              // a relative one that climbs out
      {"gone.lnk", outside() / "gone.dat"},          // dangling
      {"gone2.lnk", leaving + "/gone2.dat"},         // dangling, relative
      {"ascii.dox", outside() / "ascii.dox"},        // found by a differently cased name
      {"away", outside() / "deep"},                  // a folder
      {"via.lnk", "away/made.dat"},                  // out through a link on the way
      {"sub/out.lnk", "../" + leaving + "/secret"},  // out from a folder inside
      {"back.lnk", back_in + "/real.dat"},           // out and back in: a step left it
      {"home", dir_},                                // the directory by its absolute name
      {"loop.lnk", "loop.lnk"},
      {"ping", "pong/x"},
      {"pong", "ping/x"},
  };
  for (const Link& l : links) fs::create_symlink(l.target, dir_ / l.name);
  // A chain of 41 links, c01 to c41, that ends at real.dat: c02 follows as
  // many links as one name may, c01 one too many.
  for (int i = 1; i <= 41; ++i) {
    char name[8], next[8];
    std::snprintf(name, sizeof name, "c%02d", i);
    std::snprintf(next, sizeof next, "c%02d", i + 1);
    fs::create_symlink(i == 41 ? "real.dat" : next, dir_ / name);
  }

  pc::Machine m(cfg_);
  choose_resolution(m);
  for (const char* name :
       {"IN.LNK", "sub\\UP.LNK", "DOWN\\..\\DOWN\\up.lnk", "SELF\\REAL.DAT", "SELF\\SELF\\IN.LNK",
        "SUBSLASH\\UP.LNK", "SUB\\AROUND.LNK", "DEEP.LNK", "C02"}) {
    SCOPED_TRACE(name);
    auto h = m.dos_open(name, 2);
    ASSERT_TRUE(h) << h.error;
    char buf[8] = {};
    EXPECT_EQ(m.dos_read(uint16_t(h.value), buf, 8).value, 6u);
    EXPECT_EQ(std::string(buf, 6), "inside");
    m.dos_close(uint16_t(h.value));
  }
  for (const char* name : {"ABS.LNK", "REL.LNK", "GONE.LNK", "GONE2.LNK", "ASCII.DOX",
                           "AWAY\\SECRET2", "away\\new.dat", "VIA.LNK", "SUB\\OUT.LNK", "BACK.LNK",
                           "HOME\\REAL.DAT", "LOOP.LNK", "PING", "C01"}) {
    SCOPED_TRACE(name);
    for (uint8_t mode : {0, 1, 2})
      EXPECT_EQ(m.dos_open(name, mode).error, pc::kErrAccessDenied) << int(mode);
    EXPECT_EQ(m.dos_create(name).error, pc::kErrAccessDenied);
  }
  // A file, or a link to one, is no folder.
  for (const char* name : {"REAL.DAT\\X", "IN.LNK\\X", "SUBSLASH\\UP.LNK\\X"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m.dos_open(name, 0).error, pc::kErrPathNotFound);
    EXPECT_EQ(m.dos_create(name).error, pc::kErrPathNotFound);
  }
  EXPECT_EQ(get(outside() / "secret"), "outside bytes");
  EXPECT_EQ(get("real.dat"), "inside");
  EXPECT_EQ(fs::directory_iterator(outside() / "deep"), fs::directory_iterator());
  for (const char* made : {"gone.dat", "gone2.dat", "ascii.dox", "ASCII.DOX", "secret2", "new.dat"})
    EXPECT_FALSE(fs::exists(outside() / made)) << made;

  // A dangling symlink whose target stays inside creates that target.
  auto c = m.dos_create("MAKE.LNK");
  ASSERT_TRUE(c) << c.error;
  m.dos_write(uint16_t(c.value), "new", 3);
  m.dos_close(uint16_t(c.value));
  EXPECT_EQ(get("made.dat"), "new");
}

TEST_P(DosNames, TheExactNameComesFirstThenTheFirstInByteOrder) {
  struct Case {
    std::vector<const char*> spellings;  // on the disk, in the order they are made
    const char* opens;                   // the one "ROSTER.DAT" opens
  };
  const Case cases[] = {
      {{"Roster.Dat", "rOSTER.DAT"}, "Roster.Dat"},
      {{"rOSTER.DAT", "Roster.Dat"}, "Roster.Dat"},
      {{"roster.dat", "rOSTER.DAT", "Roster.Dat", "ROSTER.dat"}, "ROSTER.dat"},
      {{"ROSTER.dat", "Roster.Dat", "rOSTER.DAT", "roster.dat"}, "ROSTER.dat"},
      {{"roster.dat", "ROSTER.DAT", "Roster.Dat"}, "ROSTER.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.spellings));
    fs::remove_all(dir_ / "d");
    fs::create_directory(dir_ / "d");
    for (const char* name : c.spellings) put(std::string("d/") + name, name);
    pc::Machine m(cfg_);
    choose_resolution(m);
    for (const char* name : c.spellings) {
      SCOPED_TRACE(name);
      auto h = m.dos_open(std::string("D\\") + name, 0);  // each exact name opens itself
      ASSERT_TRUE(h) << h.error;
      char buf[16] = {};
      EXPECT_EQ(std::string(buf, m.dos_read(uint16_t(h.value), buf, 16).value), name);
      m.dos_close(uint16_t(h.value));
    }
    auto h = m.dos_open("D\\ROSTER.DAT", 0);
    ASSERT_TRUE(h) << h.error;
    char buf[16] = {};
    EXPECT_EQ(std::string(buf, m.dos_read(uint16_t(h.value), buf, 16).value), c.opens);
    m.dos_close(uint16_t(h.value));
    // A create empties that one and leaves the others.
    auto made = m.dos_create("d\\roster.DAT");
    ASSERT_TRUE(made) << made.error;
    m.dos_close(uint16_t(made.value));
    for (const char* name : c.spellings)
      EXPECT_EQ(get(std::string("d/") + name), name == std::string(c.opens) ? "" : name) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "d"), fs::directory_iterator()),
              std::ptrdiff_t(c.spellings.size()))
        << "a new spelling made";
  }
}

// Runs f on a thread of its own without root's rights to pass over a
// file's modes (a thread's capabilities are its own), so that the modes
// apply to it as to any user. False where those rights can't be dropped.
bool without_rights_over_modes(const std::function<void()>& f) {
  bool dropped = false;
  std::thread t([&] {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &head, caps) != 0) return;
    caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &head, caps) != 0) return;
    dropped = true;
    f();
  });
  t.join();
  return dropped;
}

TEST_P(DosNames, AnExactNameOpensAndCreatesInADirectoryThatCannotBeListed) {
  put("ROSTER.DAT", "roster");
  fs::create_directory(dir_ / "SUB");
  put("SUB/INNER.DAT", "inner");
  constexpr auto search_and_write = fs::perms::owner_write | fs::perms::owner_exec;  // 0300
  fs::permissions(dir_ / "SUB", search_and_write);
  fs::permissions(dir_, search_and_write);
  bool listed = false;
  const bool ran = without_rights_over_modes([&] {
    DIR* d = ::opendir(dir_.c_str());
    listed = d != nullptr;
    if (d) {
      ::closedir(d);
      return;
    }
    pc::Machine m(cfg_);
    choose_resolution(m);
    struct Open {
      const char* name;
      const char* bytes;
    };
    for (const Open& o : {Open{"ROSTER.DAT", "roster"}, Open{"SUB\\INNER.DAT", "inner"}}) {
      SCOPED_TRACE(o.name);
      auto h = m.dos_open(o.name, 2);
      ASSERT_TRUE(h) << h.error;
      char buf[16] = {};
      EXPECT_EQ(std::string(buf, m.dos_read(uint16_t(h.value), buf, 16).value), o.bytes);
      m.dos_close(uint16_t(h.value));
    }
    for (const char* name : {"NEW.DAT", "SUB\\NEW.DAT", "ROSTER.DAT"}) {
      SCOPED_TRACE(name);
      auto h = m.dos_create(name);
      ASSERT_TRUE(h) << h.error;
      EXPECT_EQ(m.dos_write(uint16_t(h.value), "made", 4).value, 4u);
      m.dos_close(uint16_t(h.value));
    }
    // Another spelling would need the listing.
    EXPECT_EQ(m.dos_open("roster.dat", 0).error, pc::kErrFileNotFound);
    EXPECT_EQ(m.dos_open("sub\\inner.dat", 0).error, pc::kErrPathNotFound);
  });
  fs::permissions(dir_, fs::perms::owner_all);
  fs::permissions(dir_ / "SUB", fs::perms::owner_all);
  if (!ran || listed) GTEST_SKIP() << "no way here to take a process's right to list any directory";
  EXPECT_EQ(get("ROSTER.DAT"), "made");
  EXPECT_EQ(get("NEW.DAT"), "made");
  EXPECT_EQ(get("SUB/NEW.DAT"), "made");
  EXPECT_EQ(get("SUB/INNER.DAT"), "inner");
}

TEST(DosFiles, OnlyRegularFilesOpenAndNothingWaitsOnTheOthers) {
  PC_SKIP_WITHOUT_PRIVATE_MOUNTS();  // the device is the null device bound over a file
  std::vector<uint16_t> errors;
  pc::headless::Harness h([&](pc::Machine& m) {
    for (const char* name : {"FIFO", "SOCKET", "DEVICE", "FOLDER"}) {
      for (uint8_t mode : {0, 1, 2}) errors.push_back(m.dos_open(name, mode).error);
      errors.push_back(m.dos_create(name).error);
    }
    return 0;
  });
  const fs::path& dir = h.dir();
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0666), 0);
  auto device = pc::fixtures::PrivateMount::device(dir / "DEVICE");
  ASSERT_TRUE(fs::is_character_file(dir / "DEVICE"));
  fs::create_directory(dir / "FOLDER");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "SOCKET").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(h.run_until_exit(), 0) << "an open waited";
  ::close(sock);
  EXPECT_EQ(errors, std::vector<uint16_t>(16, pc::kErrAccessDenied));
  EXPECT_TRUE(fs::is_fifo(dir / "FIFO"));
  EXPECT_TRUE(fs::is_character_file(dir / "DEVICE"));
}

TEST_F(Dos, ARefusedCreateChangesNoByteOfTheFile) {
  const std::string bytes(3120, 'r');
  put("HELD.DAT", bytes);
  pc::Machine holder(cfg_), other(cfg_);
  // Another run holds the file: by an open that denies the rest, and by a
  // create of its own that is still writing.
  auto held = holder.dos_open("HELD.DAT", 0x12);
  ASSERT_TRUE(held);
  EXPECT_EQ(other.dos_create("HELD.DAT").error, pc::kErrSharingViolation);
  EXPECT_EQ(get("HELD.DAT"), bytes);

  auto first = holder.dos_create("ASCII.DOX");
  ASSERT_TRUE(first);
  ASSERT_EQ(holder.dos_write(uint16_t(first.value), "first export", 12).value, 12u);
  EXPECT_EQ(other.dos_create("ascii.dox").error, pc::kErrSharingViolation);
  EXPECT_EQ(get("ASCII.DOX"), "first export");
}

// ---- the host's errors ------------------------------------------------------------

TEST_F(Dos, AReadOnlyFileSystemIsAWriteProtectedDisk) {
  PC_SKIP_WITHOUT_PRIVATE_MOUNTS();
  auto disk = pc::fixtures::PrivateMount::tmpfs(dir_, "size=64k");
  put("ROSTER.DAT", "on the disk");
  put("LOCKED.DAT", "read-only file");
  fs::permissions(dir_ / "LOCKED.DAT", fs::perms::owner_read);
  disk.read_only();
  pc::Machine m(cfg_);
  // An existing file opens for writing; each write, of bytes or of none (a
  // truncation), meets the write protection.
  for (uint8_t mode : {0x02, 0x01, 0x22}) {
    SCOPED_TRACE(int(mode));
    auto h = m.dos_open("roster.dat", mode);
    ASSERT_TRUE(h) << h.error;
    const auto handle = uint16_t(h.value);
    char got[32] = {};
    auto r = m.dos_read(handle, got, sizeof got);
    if ((mode & 7) == 2) {
      ASSERT_TRUE(r);
      EXPECT_EQ(std::string(got, r.value), "on the disk");
    } else {
      EXPECT_EQ(r.error, pc::kErrAccessDenied) << "a write-only handle reads nothing";
    }
    ASSERT_TRUE(m.dos_seek(handle, 0, 3));
    EXPECT_EQ(m.dos_write(handle, "new", 3).error, pc::kErrWriteProtect);
    EXPECT_EQ(m.dos_write(handle, "", 0).error, pc::kErrWriteProtect);
    EXPECT_TRUE(m.dos_close(handle));
  }
  EXPECT_TRUE(m.dos_open("ROSTER.DAT", 0));
  // A file marked read-only is refused as on any disk; creating is refused
  // by the protection.
  EXPECT_EQ(m.dos_open("LOCKED.DAT", 2).error, pc::kErrAccessDenied);
  EXPECT_EQ(m.dos_create("ROSTER.DAT").error, pc::kErrWriteProtect);
  EXPECT_EQ(m.dos_create("NEW.DAT").error, pc::kErrWriteProtect);
  EXPECT_EQ(get("ROSTER.DAT"), "on the disk");
  EXPECT_EQ(get("LOCKED.DAT"), "read-only file");
  EXPECT_FALSE(fs::exists(dir_ / "NEW.DAT"));
}

TEST_F(Dos, ADirectoryWithNoRoomRefusesANewEntry) {
  PC_SKIP_WITHOUT_PRIVATE_MOUNTS();
  auto disk = pc::fixtures::PrivateMount::tmpfs(dir_, "nr_inodes=2");
  pc::Machine m(cfg_);
  auto one = m.dos_create("ONE.DAT");
  ASSERT_TRUE(one) << one.error;
  m.dos_close(uint16_t(one.value));
  EXPECT_EQ(m.dos_create("TWO.DAT").error, pc::kErrTooManyOpenFiles);
  EXPECT_TRUE(m.dos_create("ONE.DAT")) << "an existing entry needs no room";
}

TEST_F(Dos, AFullDiskIsAShortWrite) {
  PC_SKIP_WITHOUT_PRIVATE_MOUNTS();
  auto disk = pc::fixtures::PrivateMount::tmpfs(dir_, "size=8k");
  pc::Machine m(cfg_);
  auto h = m.dos_create("BIG.DAT");
  ASSERT_TRUE(h);
  const std::string block(12000, 'b');
  auto r = m.dos_write(uint16_t(h.value), block.data(), uint16_t(block.size()));
  ASSERT_TRUE(r) << r.error;
  EXPECT_LT(r.value, block.size());
  auto again = m.dos_write(uint16_t(h.value), block.data(), 100);
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ(again.value, 0u);
}

TEST_F(Dos, ADiskErrorIsAGeneralFailure) {
  PC_SKIP_WITHOUT_PRIVATE_MOUNTS();
  auto bad = pc::fixtures::PrivateMount::failing_file(dir_ / "BAD.DAT");
  pc::Machine m(cfg_);
  auto h = m.dos_open("BAD.DAT", 2);
  ASSERT_TRUE(h) << h.error;
  char buf[130];
  EXPECT_EQ(m.dos_read(uint16_t(h.value), buf, 130).error, pc::kErrGeneralFailure);
  EXPECT_EQ(m.dos_write(uint16_t(h.value), buf, 130).error, pc::kErrGeneralFailure);
}

TEST_F(Dos, AConfiguredDiskSizeFillsUpAndAnEmptiedFileGivesItsRoomBack) {
  cfg_.disk_free = 100;
  put("OLD.DAT", std::string(30, 'o'));
  pc::Machine m(cfg_);
  auto h = m.dos_create("A.DAT");
  ASSERT_TRUE(h);
  const uint16_t a = uint16_t(h.value);
  const std::string bytes(70, 'x');
  EXPECT_EQ(m.dos_write(a, bytes.data(), 60).value, 60u);
  EXPECT_EQ(m.dos_write(a, bytes.data(), 70).value, 40u);  // the disk is full
  EXPECT_EQ(m.dos_write(a, bytes.data(), 1).value, 0u);
  m.dos_seek(a, 0, 10);
  EXPECT_EQ(m.dos_write(a, bytes.data(), 50).value, 50u) << "overwriting takes no room";
  m.dos_seek(a, 0, 90);
  EXPECT_TRUE(m.dos_write(a, bytes.data(), 0));  // cut the file at 90
  EXPECT_EQ(m.config().disk_free, 10u);
  auto old = m.dos_create("OLD.DAT");  // emptied: its 30 bytes are free again
  ASSERT_TRUE(old);
  EXPECT_EQ(m.dos_write(uint16_t(old.value), bytes.data(), 70).value, 40u);
  EXPECT_EQ(get("A.DAT").size(), 90u);
  EXPECT_EQ(get("OLD.DAT").size(), 40u);
}

TEST_F(Dos, APositionBeyondThirtyTwoBitsIsRefusedAndThePositionStays) {
  put("HUGE.DAT", "head");
  fs::resize_file(dir_ / "HUGE.DAT", (uint64_t(1) << 32) + 10);  // sparse
  pc::Machine m(cfg_);
  auto h = m.dos_open("HUGE.DAT", 0);
  ASSERT_TRUE(h);
  const uint16_t f = uint16_t(h.value);
  EXPECT_EQ(m.dos_seek(f, 0, 2).value, 2u);
  EXPECT_FALSE(m.dos_seek(f, 2, 0));
  EXPECT_EQ(m.dos_seek(f, 1, 0).value, 2u);
  EXPECT_EQ(m.dos_seek(f, 2, -11).value, 0xFFFFFFFFu);
}

// ---- the printer's targets --------------------------------------------------------

TEST_F(Dos, APrinterThatCannotTakeBytesIsNotReadyAndItsWritesFail) {
  fs::create_directory(dir_ / "folder");
  for (std::string target :
       {(dir_ / "no-folder" / "prn.txt").string(), (dir_ / "folder").string(),
        std::string("/dev/full"), std::string("|no-such-printer-command here")}) {
    SCOPED_TRACE(target);
    cfg_.printer = target;
    pc::Machine m(cfg_);
    EXPECT_EQ(m.printer_status() & 0x29, pc::kPrnIoError);
    EXPECT_EQ(m.printer_init() & 0x29, pc::kPrnIoError);
    auto r = m.dos_write(4, "\r\n", 2);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, pc::kErrWriteFault);
  }
  EXPECT_FALSE(fs::exists(dir_ / "no-folder"));
}

TEST_F(Dos, APrinterFileOrCommandTakesTheBytes) {
  struct Case {
    std::string target;
    const char* result;
  };
  for (const Case& c : {Case{(dir_ / "prn.txt").string(), "prn.txt"},
                        Case{"|cp /dev/stdin " + (dir_ / "plain.txt").string(), "plain.txt"},
                        Case{"|tr a-z A-Z > " + (dir_ / "shell.txt").string(), "shell.txt"}}) {
    SCOPED_TRACE(c.target);
    {
      cfg_.printer = c.target;
      pc::Machine m(cfg_);
      EXPECT_EQ(m.printer_status(), pc::kPrnReady);
      auto r = m.dos_write(4, "page\f", 5);
      ASSERT_TRUE(r) << r.error;
      EXPECT_EQ(r.value, 5u);
    }
    EXPECT_EQ(get(c.result),
              c.target[0] == '|' && c.target.find('>') != std::string::npos ? "PAGE\f" : "page\f");
  }
}

TEST_F(Dos, APrinterCommandStartsWithTheSignalsAtTheirDefaults) {
  // The program ignores a reader gone and a file at its size limit, and
  // here blocks one more signal; its printer command must not inherit that.
  struct sigaction ignore {
  }, old_pipe{}, old_fsize{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_fsize), 0);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask), 0);
  const uint64_t pipe_bit = 1ull << (SIGPIPE - 1), fsize_bit = 1ull << (SIGXFSZ - 1),
                 usr1_bit = 1ull << (SIGUSR1 - 1);
  // Each command reports its signals and then goes on reading what it is
  // sent, so the printer is still there when its status is asked.
  put("probe", "#!/bin/sh\ncat /proc/self/status > \"$1\"\nexec cat > /dev/null\n");
  fs::permissions(dir_ / "probe", fs::perms::owner_all);
  for (const char* result : {"plain.txt", "shell.txt"}) {
    SCOPED_TRACE(result);
    const std::string out = (dir_ / result).string();
    {
      cfg_.printer = result == std::string("plain.txt")
                         ? "|" + (dir_ / "probe").string() + " " + out
                         : "|cat /proc/self/status > " + out + "; exec cat > /dev/null";
      pc::Machine m(cfg_);
      EXPECT_EQ(m.printer_status(), pc::kPrnReady);
    }
    // The command's own report of its signals, once it has written it whole.
    std::string status;
    for (int waited = 0;
         waited < 3000 && status.find("nonvoluntary_ctxt_switches") == std::string::npos;
         ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      status = get(result);
    }
    auto mask = [&](const char* field) -> uint64_t {
      auto at = status.find(std::string("\n") + field + ":");
      if (at == std::string::npos) {
        ADD_FAILURE() << "no " << field << " in\n" << status;
        return ~0ull;
      }
      return std::stoull(status.substr(at + std::strlen(field) + 2), nullptr, 16);
    };
    const uint64_t ignored = mask("SigIgn"), blocked = mask("SigBlk");
    EXPECT_EQ(ignored & pipe_bit, 0u);
    EXPECT_EQ(ignored & fsize_bit, 0u);
    EXPECT_EQ(blocked & (pipe_bit | fsize_bit | usr1_bit), 0u);
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGXFSZ, &old_fsize, nullptr);
}

// Pushes a key at the n-th machine delay, as a person typing while the
// program waits.
class KeyAtDelay : public pc::FrontEnd {
 public:
  explicit KeyAtDelay(int n) : n_(n) {}
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t until_us) override {
    if (why == pc::Yield::Delay && ++delays_ == n_) m.push_key(0x18, 0x2D);
    m.advance_time_to(until_us);
  }
  int delays_ = 0;

 private:
  int n_;
};

TEST_F(Dos, ABusyPrinterWaitsThroughKeysUntilItsTimeOut) {
  pc::fixtures::StalledPrinter printer(dir_ / "printer.fifo");
  const int capacity = printer.capacity;
  cfg_.printer = printer.path.string();
  pc::Machine m(cfg_);
  KeyAtDelay fe(5);
  m.set_front_end(&fe);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  const std::string page(uint16_t(capacity + 1000), 'p');
  // A reader that takes nothing: the pipe fills, and the write waits on
  // through the key struck meanwhile, which goes into the keyboard buffer.
  uint64_t t = m.now_us();
  auto r = m.dos_write(4, page.data(), uint16_t(page.size()));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.value, uint32_t(capacity));
  EXPECT_GT(fe.delays_, 5);
  EXPECT_EQ(m.keys_waiting(), 1u);
  EXPECT_GE(m.now_us() - t, pc::Machine::kPrinterWaitUs);
  EXPECT_LT(m.now_us() - t, pc::Machine::kPrinterWaitUs + 2 * pc::Machine::kPrinterPollUs);
  // The next status reports the time-out, once; the one after it the
  // printer as it is, busy.
  EXPECT_EQ(m.printer_status(), pc::kPrnTimeout | pc::kPrnSelected);
  EXPECT_EQ(m.printer_status(), pc::kPrnSelected) << "busy";
  t = m.now_us();
  r = m.dos_write(4, page.data(), 10);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.value, 0u);
  EXPECT_GE(m.now_us() - t, pc::Machine::kPrinterWaitUs);
  EXPECT_LT(m.now_us() - t, pc::Machine::kPrinterWaitUs + 2 * pc::Machine::kPrinterPollUs);
  // Emptied, it takes bytes again; with its reader gone it fails.
  EXPECT_EQ(printer.take(), page.substr(0, size_t(capacity)));
  EXPECT_EQ(m.printer_status(), pc::kPrnTimeout | pc::kPrnSelected);
  EXPECT_EQ(m.printer_status(), pc::kPrnReady);
  EXPECT_EQ(m.dos_write(4, "ok", 2).value, 2u);
  printer.leave();
  EXPECT_EQ(m.dos_write(4, "lost", 4).error, pc::kErrWriteFault);
  EXPECT_EQ(m.dos_write(4, "lost", 4).error, pc::kErrWriteFault) << "failed until asked again";
  EXPECT_EQ(m.printer_status(), pc::kPrnIoError) << "the write's failure";
  EXPECT_EQ(m.printer_status(), pc::kPrnIoError) << "a FIFO without a reader can't be opened";
  m.set_front_end(nullptr);
}

// A redirected input whose bytes come slowly (a pipe): bytes [0, ready) have
// come; it records how much it was asked for at a time.
class SlowInput : public pc::ByteSource {
 public:
  explicit SlowInput(std::string b) : bytes(std::move(b)) {}
  long read_now(uint8_t* dst, size_t n) override {
    asked.push_back(n);
    if (pos == ready) return ended ? -1 : 0;
    n = std::min(n, ready - pos);
    std::memcpy(dst, bytes.data() + pos, n);
    pos += n;
    return long(n);
  }
  int ready_fd() const override { return 99; }  // stands for the pipe
  std::string bytes;
  size_t pos = 0, ready = 0;
  bool ended = false;
  std::vector<size_t> asked;
};

// While the program waits for the input, one more byte comes (or the end),
// and the front end looks whether the program can go on, as the terminal's
// does.
class ByteAWait : public pc::FrontEnd {
 public:
  explicit ByteAWait(SlowInput& in) : in_(in) {}
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t) override {
    if (why != pc::Yield::Idle) return;
    ++waits;
    EXPECT_EQ(m.stdin_wait_fd(), 99);
    if (in_.ready < in_.bytes.size()) ++in_.ready;
    else in_.ended = true;
    EXPECT_TRUE(m.stdin_ready());
  }
  int waits = 0;

 private:
  SlowInput& in_;
};

TEST_F(Dos, RedirectedInputIsReadAsTheProgramAsksForIt) {
  auto in = std::make_shared<SlowInput>("abcdef");
  cfg_.stdin_redirected = true;
  cfg_.stdin_source = in;
  pc::Machine m(cfg_);
  ByteAWait fe(*in);
  m.set_front_end(&fe);
  // A poll does not wait for it.
  EXPECT_FALSE(m.dos_char_ready());
  EXPECT_EQ(fe.waits, 0);
  // A read waits for what it asked for; console input for a byte.
  uint8_t buf[8] = {};
  auto r = m.dos_read(0, buf, 3);
  EXPECT_EQ(r.value, 3u);
  EXPECT_EQ(std::string(buf, buf + 3), "abc");
  EXPECT_EQ(m.dos_read_char(false), 'd');
  EXPECT_EQ(fe.waits, 4);
  // A key typed while the input has nothing to give answers console input.
  m.push_key('k', 0x25);
  EXPECT_EQ(m.dos_read_char(false), 'k');
  EXPECT_EQ(fe.waits, 4);
  // Less than asked for at the end, and then the keyboard's keys.
  r = m.dos_read(0, buf, 8);
  EXPECT_EQ(r.value, 2u);
  EXPECT_EQ(std::string(buf, buf + 2), "ef");
  m.push_key('z', 0x2C);
  EXPECT_EQ(m.dos_read_char(false), 'z');
  EXPECT_EQ(m.stdin_wait_fd(), -1);
  // Never asked for more than the program asked for at once.
  for (size_t n : in->asked) EXPECT_LE(n, 8u);
}

// An input that never ends: the same bytes over and over.
class EndlessInput : public pc::ByteSource {
 public:
  explicit EndlessInput(std::string b) : bytes(std::move(b)) {}
  long read_now(uint8_t* dst, size_t n) override {
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(bytes[pos++ % bytes.size()]);
    return long(n);
  }
  std::string bytes;
  size_t pos = 0;
};

// Types `key` (character, scan code) at the yield numbered `at`.
class TypesAKey : public pc::FrontEnd {
 public:
  TypesAKey(int at, uint8_t ch, uint8_t scan) : at_(at), ch_(ch), scan_(scan) {}
  void on_yield(pc::Machine& m, pc::Yield why, uint64_t) override {
    outputs += why == pc::Yield::Output;
    if (++yields == at_) m.push_key(ch_, scan_);
  }
  int yields = 0, outputs = 0;

 private:
  int at_;
  uint8_t ch_, scan_;
};

TEST_F(Dos, EndlessRedirectedInputStillYieldsAndLetsTypedKeysIn) {
  struct Case {
    const char* input;
    size_t length;
    int typed_at;           // the yield at which Esc is typed
    std::vector<int> want;  // the bytes console input gives
  };
  const Case cases[] = {
      // Each byte passes time; the key typed comes before the next byte.
      {"y\n", 2, 3, {'y', '\n', 'y', 0x1B, '\n', 'y'}},
      // Not between a 0 and its code.
      {"\0\0", 2, 1, {0, 0, 0x1B, 0, 0}},
      {"\0;", 2, 3, {0, ';', 0, ';', 0x1B, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input, c.length));
    cfg_.stdin_redirected = true;
    cfg_.stdin_source = std::make_shared<EndlessInput>(std::string(c.input, c.length));
    pc::Machine m(cfg_);
    TypesAKey fe(c.typed_at, 0x1B, 0x01);
    m.set_front_end(&fe);
    uint64_t before = m.now_us();
    std::vector<int> got;
    for (size_t i = 0; i < c.want.size(); ++i) got.push_back(m.dos_read_char(false));
    EXPECT_EQ(got, c.want);
    EXPECT_GE(fe.outputs, int(c.want.size()) - 1) << "a chance to show the screen each byte";
    EXPECT_GT(m.now_us(), before);
    m.set_front_end(nullptr);
  }
}

}  // namespace
