// VorleDox at the edges of its host: files behind symlinks that lead out,
// files that are no files, a document too large for DOS to measure, and a
// printer that stops taking bytes.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/pc/host_fixture.h"
#include "tests/vorledox/vorledox_fixture.h"

namespace {

namespace fs = std::filesystem;
using Outside = pc::fixtures::OutsideDir;
using vorledox_test::Viewer;

// The length is passed because the text holds NULs, at which a plain C string would end: 12 name
// bytes, a NUL, 10 for " not found" and a last NUL make 24.
const std::string kNotFound("kstquick.dox\0 not found\0", 24);
std::string prompt(Viewer& v) { return v->text(4, 4, 74); }

// Slot 0 belongs to F1. The copy has no bounds check, so the name must fit the slot's field.
vorledox::Settings picture_in_f1(std::string_view name) {
  vorledox::Settings s;
  std::copy(name.begin(), name.end(), s.picture_slots[0].begin());
  return s;
}

TEST(DocumentFile, OneBehindASymlinkThatLeadsOutOrNoFileIsNotFound) {
  for (const char* kind : {"symlink out", "FIFO", "directory"}) {
    SCOPED_TRACE(kind);
    auto v = Viewer::without_document();
    Outside out(v->h().dir());
    const fs::path doc = v->h().dir() / "kstquick.dox";
    // The first letter picks the case: s for the symlink, F for the FIFO, anything else makes a
    // directory.
    if (kind[0] == 's') {
      std::ofstream(out.path / "doc") << "Outside\r\n\x0C";
      fs::create_symlink(out.path / "doc", doc);
    } else if (kind[0] == 'F') {
      // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang here
      // instead of failing.
      ASSERT_EQ(::mkfifo(doc.c_str(), 0666), 0);
    } else {
      fs::create_directory(doc);
    }
    EXPECT_EQ(v->h().run_until_exit(), 255) << "the open waited";
    EXPECT_EQ(v->h().bytes(6, 1, 24), kNotFound);
  }
}

TEST(DocumentFile, OneBehindASymlinkThatStaysInsideIsShown) {
  auto v = Viewer::without_document();
  fs::create_directory(v->h().dir() / "docs");
  std::ofstream(v->h().dir() / "docs" / "quick.txt") << "Inside\r\n\x0C";
  // A relative target is resolved from the link's own directory, so this one stays inside the
  // viewer's.
  fs::create_symlink("docs/quick.txt", v->h().dir() / "kstquick.dox");
  v->keys();
  EXPECT_EQ(v->h().text(7, 1, 6), "Inside");
}

TEST(DocumentFile, OneTooLargeForDosToMeasureIsMoreThanMemoryHolds) {
  Viewer v("Line one\r\n\x0C");
  // The low 32 bits of this size are just 10, so a length cut to 32 bits would pass for a tiny
  // document.
  fs::resize_file(v->dir() / "kstquick.dox", (uint64_t(1) << 32) + 10);  // sparse
  EXPECT_EQ(v->run_until_exit(), 255);
  EXPECT_EQ(v->text(6, 1, 27), "Not enough memory available");
}

TEST(PictureFile, OneBehindASymlinkThatLeadsOutOrAFifoIsNotFound) {
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "symlink out");
    Viewer v("Text\r\n\x0C", {}, picture_in_f1("pic.pcx"));
    Outside out(v->dir());
    const fs::path pic = v->dir() / "pic.pcx";
    if (fifo) {
      ASSERT_EQ(::mkfifo(pic.c_str(), 0666), 0);
    } else {
      // 1000 bytes exceed the 896 of header and palette, so a followed link would give a picture
      // in mode 13h.
      std::ofstream(out.path / "pic.pcx") << std::string(1000, '\x0A');
      fs::create_symlink(out.path / "pic.pcx", pic);
    }
    v.keys("F1");
    EXPECT_EQ(v->mode(), 3) << "the open waited";
    // The message takes 17 of the field's 74 columns, which leaves 57 blanks.
    EXPECT_EQ(prompt(v), "pic.pcx not found" + std::string(57, ' '));
  }
}

TEST(BusyPrinter, StopsTheJobThroughTheShortWriteAndTheViewerGoesOn) {
  std::string doc;
  for (int i = 0; doc.size() < 20000; ++i) doc += "printed line " + std::to_string(i) + "\r\n";
  doc += "\x0C";
  Viewer v(doc);
  pc::fixtures::StalledPrinter printer(v->dir() / "printer");
  // The attached target is removed first so that the printer named in the configuration is used.
  v->machine().printer_port().attach(nullptr);
  v->machine().config().printer = printer.path.string();
  v.keys("P Y");
  ASSERT_FALSE(v->ended());
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  // Whole chunks of 255 bytes as long as they fitted; the one that found
  // the printer full ended the job.
  const std::string got = printer.take();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.size() % 255, 0u);
  // One more chunk would not have fitted: with a capacity of 4096, 16 chunks give 4080, and 4335
  // is too many.
  EXPECT_GT(got.size() + 255, size_t(printer.capacity));
  EXPECT_EQ(got, doc.substr(0, got.size()));
  v.keys("Down");
  EXPECT_EQ(v->text(7, 1, 14), "printed line 1");
}

}  // namespace
