// DOS files, memory and standard handles on the host directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/machine.h"

namespace fs = std::filesystem;

namespace {

class Dos : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pc-dos-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    cfg_.directory = dir_;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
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
  EXPECT_EQ(m.dos_seek(fh, 2, 0).value, 10u);   // end: the size
  EXPECT_EQ(m.dos_seek(fh, 0, 3).value, 3u);    // start
  EXPECT_EQ(m.dos_seek(fh, 1, 2).value, 5u);    // current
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
  cfg_.stdin_bytes = "k";
  pc::Machine m(cfg_);
  EXPECT_EQ(m.dos_device_info(0).value & 0x80, 0u);
  EXPECT_EQ(m.dos_device_info(1).value & 0x80, 0u);
  m.dos_print("out$");
  m.dos_write(1, "\r\n", 2);
  EXPECT_EQ(m.stdout_bytes(), "out\r\n");
  EXPECT_EQ(m.peek(0xB800, 0), ' ');
  EXPECT_EQ(m.dos_read_char(false), 'k');
}

}  // namespace
