// WINDOWD2: the windows (style, drawing, closing, the saved areas) and the
// rectangle copies between text video memory and the save buffers.
#include "tv2edit/windowd2/windowd2.h"

#include <algorithm>

namespace tv2edit {

namespace {

// Top-left, top-right, horizontal, vertical, bottom-left, bottom-right.
constexpr std::string_view kDoubleFrame = "\xC9\xBB\xCD\xBA\xC8\xBC";
constexpr std::string_view kSingleFrame = "\xDA\xBF\xC4\xB3\xC0\xD9";

constexpr uint16_t kEquipmentWord = 0x10;
constexpr uint16_t kVideoInfoByte = 0x87;
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr int kRowBytes = 160;

// A count of zero or less gives an empty text, which covers windows too narrow to have an inside.
std::string repeat(std::string_view piece, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += piece;
  return s;
}

}  // namespace

WindowD2::WindowD2(Console& console) : con_(console), m_(console.machine()) {}

WindowD2::~WindowD2() {
  // Memory blocks of windows still open go back to DOS here; the screen is left as it stands.
  for (SaveBuffer& b : buffers_) release_buffer(b);
}

const WindowD2::WindowRect& WindowD2::WindowTable(int16_t win) const {
  // Static because a reference to it is returned for numbers outside 1..5.
  static const WindowRect kNone{};
  if (win < 1 || win > kWindows) return kNone;
  return table_[size_t(win - 1)];
}

bool WindowD2::is_open(int16_t win) const {
  return win >= 1 && win <= kWindows && buffers_[size_t(win - 1)].held;
}

void WindowD2::release_buffer(SaveBuffer& b) {
  if (b.held) m_.dos_free(b.segment);
  // Resetting the entry makes a second release harmless.
  b = SaveBuffer{};
}

void WindowD2::refuse(std::string_view message) {
  con_.write_text(message, Ending::LineEnd);
  con_.stop();
}

// Nothing is drawn here. The values apply to later drawwind calls, and the background is also used
// by the menus for items that are not highlighted.
void WindowD2::setwind(int16_t style, int16_t fg, int16_t bg, int16_t shadow) {
  fg_ = fg;
  bg_ = bg;
  shadow_ = shadow;
  frame_ = std::string(style == 1 ? kDoubleFrame : kSingleFrame);
}

void WindowD2::drawwind(int16_t top, int16_t left, int16_t bottom, int16_t right,
                        std::string_view title, int16_t win) {
  Console::ModuleScope scope(con_, kWindowModule);
  // The borders are inclusive and one more row and column are added for the shadow. Rows 5 to 15
  // and columns 10 to 30 make 12 * 22 = 264 cells, that is 528 bytes or 33 paragraphs of 16 bytes.
  long cells = long(bottom - top + 2) * long(right - left + 2);
  if (win < 1 || win > kWindows)
    refuse("Illegal window number used in function 'drawwind'. Program stopped.");
  SaveBuffer& b = buffers_[size_t(win - 1)];
  // Drawing a number that is still open drops its earlier saved area without putting it back; the
  // new save then takes the screen as it is now.
  release_buffer(b);
  long paragraphs = std::max((std::max(cells, 0L) * 2 + 15) / 16, 1L);
  pc::DosAlloc block = paragraphs <= 0xFFFF ? m_.dos_alloc(uint16_t(paragraphs)) : pc::DosAlloc{};
  if (!block.ok) con_.fatal(failure::kOutOfMemory);
  b = SaveBuffer{true, block.seg};
  // This must come before any drawing, or the window itself would be saved. The shadow row and
  // column are included even when the shadow is off, so closewind needn't know the style.
  saverect(top, left, int16_t(bottom + 1), int16_t(right + 1), {block.seg, 0});
  table_[size_t(win - 1)] = WindowRect{top, bottom, left, right};

  con_.set_colours(fg_, bg_);
  // Until setwind has run the frame text is empty; the size test then yields empty pieces where
  // substr would throw for a position past the end.
  auto piece = [this](size_t i) {
    return frame_.size() > i ? std::string_view(frame_).substr(i, 1) : std::string_view();
  };
  int w = right - left - 1;
  std::string horizontal = repeat(piece(2), w);
  con_.place_cursor(top, left);
  con_.write_text(std::string(piece(0)) + horizontal + std::string(piece(1)));
  std::string middle = std::string(piece(3)) + repeat(" ", w) + std::string(piece(3));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    con_.place_cursor(row, left);
    con_.write_text(middle);
  }
  con_.place_cursor(bottom, left);
  con_.write_text(std::string(piece(4)) + horizontal + std::string(piece(5)));
  if (!title.empty()) {
    // Half the title is taken off the middle of the inner width: with columns 10 to 30 (w = 19) a
    // title of 6 characters starts at 11 + 9 - 3 = 17.
    con_.place_cursor(top, left + 1 + w / 2 - int(title.size() / 2));
    con_.write_text(title);
  }
  if (shadow_ == 1) {
    con_.set_colours(0, 0);
    // The shadow starts one row below the top and one column right of the left border. Its last
    // row is w + 2 blanks wide, which ends exactly under the shadow column at right + 1.
    for (int row = top + 1; row <= bottom; ++row) {
      con_.place_cursor(row, right + 1);
      con_.write_text(" ");
    }
    con_.place_cursor(bottom + 1, left + 1);
    con_.write_text(repeat(" ", w + 2));
  }
  // The shadow left black on black set, so the window's colours are put back for text written
  // next.
  con_.set_colours(fg_, bg_);
}

void WindowD2::closewind(int16_t win) {
  Console::ModuleScope scope(con_, kWindowModule);
  if (win < 1 || win > kWindows)
    refuse("Illegal window number used in function 'closewind'. Program stopped.");
  SaveBuffer& b = buffers_[size_t(win - 1)];
  if (!b.held) return;  // never drawn, or closed already: nothing saved to put back
  const WindowRect& r = table_[size_t(win - 1)];
  // The rectangle must match the one saved by drawwind, because the buffer holds bare cells
  // without any dimensions. Overlapping windows therefore have to be closed in reverse order of
  // drawing, or an older area would cover a newer one. The table entry stays after closing;
  // is_open tells the difference.
  restrect(r.top, r.left, int16_t(r.bottom + 1), int16_t(r.right + 1), {b.segment, 0});
  release_buffer(b);
}

void WindowD2::saverect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                        pc::FarPtr buffer) {
  copy_rect(top, left, bottom, right, buffer, Direction::Save);
}

void WindowD2::restrect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                        pc::FarPtr buffer) {
  copy_rect(top, left, bottom, right, buffer, Direction::Restore);
}

void WindowD2::copy_rect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                         pc::FarPtr buffer, Direction direction) {
  // Monochrome adapter (initial mode 80x25 mono): B000h. Otherwise B800h,
  // and on a colour graphics adapter without an EGA or VGA BIOS every cell
  // waits for the start of a display retrace, so the copy does not show as
  // snow on the screen.
  bool mono = (m_.peekw(pc::Machine::kBiosData, kEquipmentWord) & 0x30) == 0x30;
  uint16_t seg = mono ? pc::Machine::kMonoText : pc::Machine::kColourText;
  bool paced = !mono && m_.peek(pc::Machine::kBiosData, kVideoInfoByte) == 0;
  int width = right - left + 1;
  // The row loop ends on reaching bottom exactly, so top must not lie below it.
  if (top > bottom || width <= 0) return;  // borders out of order: nothing to copy
  for (int row = top;; ++row) {
    // Rows and columns count from 1, with 2 bytes a cell: row 5, column 10 is at 4 * 160 + 9 * 2 =
    // 658.
    pc::FarPtr screen{seg, uint16_t((row - 1) * kRowBytes + (left - 1) * 2)};
    pc::FarPtr from = direction == Direction::Save ? screen : buffer;
    pc::FarPtr to = direction == Direction::Save ? buffer : screen;
    if (!paced) {
      m_.copy(to, from, uint32_t(width) * 2);
    } else {
      for (int c = 0; c < width; ++c) {
        // First let a retrace already under way run out, then wait for the next to begin, so that
        // each cell gets a whole interval and not the tail of one.
        while (m_.inb(kInputStatusPort) & 1) {
        }
        while (!(m_.inb(kInputStatusPort) & 1)) {
        }
        m_.copy({to.seg, uint16_t(to.off + c * 2)}, {from.seg, uint16_t(from.off + c * 2)}, 2);
      }
    }
    // Rows are packed in the buffer without gaps, unlike the 160-byte rows of the screen.
    buffer.off = uint16_t(buffer.off + width * 2);
    if (row == bottom) break;
  }
}

}  // namespace tv2edit
