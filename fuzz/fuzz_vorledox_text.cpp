// The compact viewer, whole, over an arbitrary document file and an arbitrary
// script of keys (moves, search, printing, the picture keys, Esc):
// - while it waits for a key, the text area (rows 7 to 21) shows document
//   bytes only, in the text attribute (the first row in the hit attribute
//   after a search hit), never a byte from past the loaded document, and
//   the rest of the screen but the prompt field keeps its frame;
// - nothing is written past the memory block it allocated;
// - the printer gets the document up to and including its first form feed
//   (or all of it), whole, once for every print, in chunks of at most 255;
// - it ends only with exit code 0.
// The first input byte is the number of keys, the keys follow, then the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "vorledox/compact_viewer.h"
#include "vorledox/vorledox.h"
#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "pc/testing.h"

namespace {

// Where the program's one allocation starts, and a byte that fills memory
// before the run: drawn, it shows a read past the loaded document.
constexpr uint16_t kFirstBlock = pc::kFirstFreeSegment;
constexpr uint8_t kUnloaded = 'Q';

class Viewer : public fuzz::ScriptedKeys {
 public:
  Viewer(std::string_view keys, pc::Machine& m, bool q_in_document)
      : ScriptedKeys(keys), m_(m), q_allowed_(q_in_document) {}

  bool before_key() override {
    if (m_.mode() != 3) return true;
    check_text_area();
    check_frame();
    return true;
  }

 private:
  // The screen outside the prompt field and the text area stays as the
  // first wait found it.
  FUZZ_CHECK void check_frame() {
    std::array<uint8_t, 4000> now;
    m_.read_block({pc::Machine::kColourText, 0}, now.data(), uint32_t(now.size()));
    if (!frame_) {
      frame_ = now;
      return;
    }
    constexpr uint16_t kPromptEnd = vorledox::kPromptField + vorledox::kPromptCells * 2;
    constexpr uint16_t kTextEnd =
        vorledox::kTextArea + vorledox::kTextRows * vorledox::kRowCells * 2;
    auto same = [&](size_t from, size_t to) {
      return std::memcmp(now.data() + from, frame_->data() + from, to - from) == 0;
    };
    if (!same(0, vorledox::kPromptField) || !same(kPromptEnd, vorledox::kTextArea) ||
        !same(kTextEnd, now.size()))
      fuzz::fail("the screen changed outside the prompt field and the text area");
  }

  FUZZ_CHECK void check_text_area() {
    uint8_t cells[vorledox::kTextRows * vorledox::kRowCells * 2];
    m_.read_block({pc::Machine::kColourText, vorledox::kTextArea}, cells, sizeof cells);
    for (size_t i = 0; i < sizeof cells; i += 2) {
      const bool first_row = i < vorledox::kRowCells * 2;
      const uint8_t attr = cells[i + 1];
      if (attr != vorledox::kAttrText && !(first_row && attr == vorledox::kAttrHit))
        fuzz::fail("a cell of the text area in another attribute");
      if (cells[i] == kUnloaded && !q_allowed_) fuzz::fail("a byte from past the document shown");
    }
  }

  pc::Machine& m_;
  bool q_allowed_;
  std::optional<std::array<uint8_t, 4000>> frame_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir* dir = new fuzz::ScratchDir();
  static const vorledox::Settings settings;
  const auto [keys, doc] = fuzz::split_script(data, size);
  fuzz::write_file(dir->path() / "kstquick.dox", doc);

  pc::Config cfg;
  cfg.directory = dir->path();
  pc::Machine m(cfg);
  const auto printer = pc::testing::capture_printer(m);
  for (uint32_t seg = kFirstBlock; seg < pc::kConventionalEnd; seg += 0x1000)
    m.fill({uint16_t(seg), 0}, kUnloaded, 0x10000);
  // The block it asks for: the picture buffer, then the document.
  const uint32_t block = vorledox::kPictureParagraphs + uint32_t(doc.size()) / 16 + 1;
  fuzz::Watch past_block;
  const uint32_t block_end = kFirstBlock + block;
  if (block_end + 0x1000 <= pc::kConventionalEnd) past_block.add({uint16_t(block_end), 0}, 0x10000);
  past_block.arm(m, kUnloaded);

  Viewer fe(keys, m, doc.find(char(kUnloaded)) != doc.npos);
  m.set_front_end(&fe);
  try {
    vorledox::cv_main(m, settings);
  } catch (const pc::ProgramExit& e) {
    if (e.code != 0) fuzz::fail("an exit code other than 0");
  } catch (const fuzz::ScriptEnded&) {
  }
  if (!past_block.intact(m)) fuzz::fail("a write past the allocated block");

  const size_t ff = doc.find(char(vorledox::kFormFeed));
  const std::string_view once = doc.substr(0, ff == doc.npos ? doc.npos : ff + 1);
  const std::string& printed = printer->bytes();
  if (once.empty() ? !printed.empty() : printed.size() % once.size() != 0)
    fuzz::fail("a print cut short");
  for (size_t at = 0; at < printed.size(); at += once.size())
    if (std::string_view(printed).substr(at, once.size()) != once)
      fuzz::fail("a print that is not the document");
  for (size_t n : printer->writes())
    if (n > 255) fuzz::fail("a printer chunk over 255 bytes");
  return 0;
}
