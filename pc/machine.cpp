#include "pc/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/front_end.h"
#include "pc/font.h"
#include "pc/machine_internal.h"

namespace pc {

namespace {

constexpr uint32_t kMemorySize = 0x110000;
constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kFontOff = 0xFA6E;
constexpr uint16_t kIretOff = 0xFF53;
constexpr uint16_t kMouseOff = 0xE000;

// A redirected standard input given whole (tests).
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  long read_now(uint8_t* dst, size_t n) override {
    if (pos_ >= bytes_.size()) return -1;
    n = std::min(n, bytes_.size() - pos_);
    std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return long(n);
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace

Machine::Machine(Config cfg) : cfg_(std::move(cfg)), mem_(kMemorySize, 0) {
  if (cfg_.stdin_redirected)
    stdin_ = cfg_.stdin_source ? cfg_.stdin_source : std::make_shared<BytesSource>(cfg_.stdin_bytes);
  if (cfg_.dos_memory_paragraphs > kConventionalEnd - kFirstFreeSegment)
    cfg_.dos_memory_paragraphs = kConventionalEnd - kFirstFreeSegment;
  // Interrupt vectors: every one at a bare IRET in the ROM.
  poke(kRomSeg, kIretOff, 0xCF);
  for (int i = 0; i < 256; ++i) {
    pokew(0, uint16_t(i * 4), kIretOff);
    pokew(0, uint16_t(i * 4 + 2), kRomSeg);
  }
  // The mouse driver's entry (a far jump, not an IRET).
  poke(kRomSeg, kMouseOff, 0xEA);
  switch (cfg_.mouse) {
    case MouseSetup::Present:
    case MouseSetup::ResetFails:
      pokew(0, 0x33 * 4, kMouseOff);
      pokew(0, 0x33 * 4 + 2, kRomSeg);
      break;
    case MouseSetup::NullVector:
      pokew(0, 0x33 * 4, 0);
      pokew(0, 0x33 * 4 + 2, 0);
      break;
    case MouseSetup::IretVector: break;
  }
  // The font.
  for (int i = 0; i < 128 * 8; ++i) poke(kRomSeg, uint16_t(kFontOff + i), font8x8()[i]);
  // BIOS data area: equipment word, video information byte.
  bool mono = cfg_.adapter == Adapter::Mono;
  uint16_t equipment = 0x4001 | (mono ? 0x0030 : 0x0020);  // one printer, diskette, display
  pokew(kBiosData, 0x10, equipment);
  bool ega_bios = cfg_.adapter != Adapter::CGA && cfg_.adapter != Adapter::Mono;
  poke(kBiosData, 0x87, ega_bios ? 0x60 : 0x00);
  // Standard handles.
  files_.resize(5);
  auto make = [&](int h, OpenFile::Kind k, uint8_t access) {
    files_[h] = std::make_unique<OpenFile>();
    files_[h]->kind = k;
    files_[h]->access = access;
  };
  make(0, OpenFile::ConsoleIn, 0);
  make(1, OpenFile::ConsoleOut, 1);
  make(2, OpenFile::ConsoleOut, 1);
  make(3, OpenFile::Aux, 2);
  make(4, OpenFile::Printer, 1);
  set_mode(mono ? 7 : 3);
}

Machine::~Machine() {
  files_.clear();
  printer_finish();
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

// ---- memory ---------------------------------------------------------------

uint16_t Machine::peekw(uint16_t seg, uint16_t off) const {
  return uint16_t(peek(seg, off) | (peek(seg, uint16_t(off + 1)) << 8));
}

void Machine::pokew(uint16_t seg, uint16_t off, uint16_t v) {
  poke(seg, off, uint8_t(v));
  poke(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

// Whether len bytes from off stay inside the segment (no wrap).
static bool flat(uint16_t off, uint32_t len) { return uint32_t(off) + len <= 0x10000; }

void Machine::copy(FarPtr dst, FarPtr src, uint32_t len) {
  uint32_t d = linear(dst.seg, dst.off), s = linear(src.seg, src.off);
  // Byte order matters only for an overlapping forward copy.
  if (flat(dst.off, len) && flat(src.off, len) && (d <= s || d >= s + len)) {
    std::memmove(&mem_[d], &mem_[s], len);
    writes_ += len;
    return;
  }
  for (uint32_t i = 0; i < len; ++i)
    poke(dst.seg, uint16_t(dst.off + i), peek(src.seg, uint16_t(src.off + i)));
}

void Machine::fill(FarPtr dst, uint8_t value, uint32_t len) {
  if (flat(dst.off, len)) {
    std::memset(&mem_[linear(dst.seg, dst.off)], value, len);
    writes_ += len;
    return;
  }
  for (uint32_t i = 0; i < len; ++i) poke(dst.seg, uint16_t(dst.off + i), value);
}

void Machine::read_block(FarPtr src, void* dst, uint32_t len) const {
  auto* d = static_cast<uint8_t*>(dst);
  if (flat(src.off, len)) {
    std::memcpy(d, &mem_[linear(src.seg, src.off)], len);
    return;
  }
  for (uint32_t i = 0; i < len; ++i) d[i] = peek(src.seg, uint16_t(src.off + i));
}

void Machine::write_block(FarPtr dst, const void* src, uint32_t len) {
  auto* s = static_cast<const uint8_t*>(src);
  if (flat(dst.off, len)) {
    std::memcpy(&mem_[linear(dst.seg, dst.off)], s, len);
    writes_ += len;
    return;
  }
  for (uint32_t i = 0; i < len; ++i) poke(dst.seg, uint16_t(dst.off + i), s[i]);
}

// ---- time and yields ------------------------------------------------------

void Machine::yield(Yield why, uint64_t until_us) {
  if (why == Yield::KeyWait || why == Yield::Idle) {
    // A wait for input wakes for the printer's job to end.
    printer_tick();
    until_us = std::max(until_us, printer_wake_us());
  }
  if (fe_) fe_->on_yield(*this, why, until_us);
  if ((why == Yield::Retrace || why == Yield::Delay) && now_us_ < until_us)
    advance_time_to(until_us);
  printer_tick();
}

void Machine::advance_time_to(uint64_t us) {
  if (us > now_us_) now_us_ = us;
}

void Machine::service_cost() {
  now_us_ += kServiceCostUs;
  yield(Yield::Output, now_us_);
}

bool Machine::empty_poll() {
  bool idle = last_poll_us_ == now_us_;
  last_poll_us_ = now_us_;
  yield(idle ? Yield::Idle : Yield::KeyPoll, now_us_);
  return idle;
}

void Machine::delay_ms(uint32_t ms) { yield(Yield::Delay, now_us_ + uint64_t(ms) * 1000); }

void Machine::beep() { ++beeps_; }

uint8_t Machine::retrace_bits(uint64_t t) const {
  bool vr = (t % kFramePeriodUs) >= kFramePeriodUs - kVRetraceUs;
  bool hr = (t % kLinePeriodUs) >= kLinePeriodUs - kHRetraceUs;
  return uint8_t((vr ? 0x08 : 0) | ((vr || hr) ? 0x01 : 0));
}

uint64_t Machine::next_vretrace_start(uint64_t t) {
  uint64_t frame = t / kFramePeriodUs;
  uint64_t start = frame * kFramePeriodUs + (kFramePeriodUs - kVRetraceUs);
  return start > t ? start : start + kFramePeriodUs;
}

uint64_t Machine::next_vretrace_change() const {
  uint64_t t = now_us_;
  uint64_t frame = t / kFramePeriodUs;
  uint64_t start = frame * kFramePeriodUs + (kFramePeriodUs - kVRetraceUs);
  return t < start ? start : (frame + 1) * kFramePeriodUs;
}

uint64_t Machine::next_retrace_change() const {
  uint64_t t = now_us_;
  uint8_t bits = retrace_bits(t);
  uint64_t vchange = next_vretrace_change();
  if (bits & 0x08) return vchange;  // inside a vertical retrace only its end counts
  uint64_t line = t / kLinePeriodUs;
  uint64_t hstart = line * kLinePeriodUs + (kLinePeriodUs - kHRetraceUs);
  uint64_t hchange = t < hstart ? hstart : (line + 1) * kLinePeriodUs;
  return std::min(hchange, vchange);
}

// ---- video ------------------------------------------------------------------

void Machine::default_palette(uint8_t mode) {
  static const uint8_t ega[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  dac_.fill(0);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) dac_[i * 3 + k] = ega[i][k];
  if (mode != 0x13) return;
  // Grey ramp, then hue wheels at three intensities and saturations.
  for (int i = 0; i < 16; ++i) {
    uint8_t g = uint8_t(i * 63 / 15);
    dac_[(16 + i) * 3] = dac_[(16 + i) * 3 + 1] = dac_[(16 + i) * 3 + 2] = g;
  }
  for (int i = 32; i < 248; ++i) {
    int block = (i - 32) / 72, within = (i - 32) % 72, sat = within / 24, hue = within % 24;
    int hi = 63 >> block, lo = (hi * (sat + 1)) / 4;
    auto ramp = [&](int h) {
      h = ((h % 24) + 24) % 24;
      if (h < 4) return hi;
      if (h < 8) return hi - (hi - lo) * (h - 4) / 4;
      if (h < 16) return lo;
      if (h < 20) return lo + (hi - lo) * (h - 16) / 4;
      return hi;
    };
    dac_[i * 3] = uint8_t(ramp(hue));
    dac_[i * 3 + 1] = uint8_t(ramp(hue - 8));
    dac_[i * 3 + 2] = uint8_t(ramp(hue - 16));
  }
}

void Machine::set_mode(uint8_t requested) {
  bool keep = requested & 0x80;
  uint8_t mode = requested & 0x7F;
  if (mode != 7 && mode != 0x13) mode = 3;
  mode_ = mode;
  if (!keep) {
    if (mode == 0x13) {
      fill({kGraphics, 0}, 0, 0x10000);
    } else {
      uint16_t seg = text_segment();
      uint32_t bytes = mode == 7 ? 0x1000 : 0x8000;
      for (uint32_t i = 0; i < bytes; i += 2) pokew(seg, uint16_t(i), 0x0720);
    }
  }
  default_palette(mode);
  dac_write_index_ = dac_write_component_ = 0;
  cursor_ = CursorState{};
  if (mode == 7) {
    cursor_.start = 0x0B;
    cursor_.end = 0x0C;
  }
  poke(kBiosData, 0x49, mode);
  pokew(kBiosData, 0x4A, get_columns());
  poke(kBiosData, 0x84, 24);
  pokew(kBiosData, 0x50, 0);
  poke(kBiosData, 0x60, cursor_.end);
  poke(kBiosData, 0x61, cursor_.start);
  service_cost();
}

void Machine::set_cursor_shape(uint8_t start, uint8_t end) {
  cursor_.start = start;
  cursor_.end = end;
  poke(kBiosData, 0x60, end);
  poke(kBiosData, 0x61, start);
}

void Machine::set_cursor_pos(uint8_t row, uint8_t col) {
  cursor_.row = row;
  cursor_.col = col;
  poke(kBiosData, 0x50, col);
  poke(kBiosData, 0x51, row);
}

void Machine::scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) {
  if (mode_ == 0x13) return;
  bottom = std::min<uint8_t>(bottom, 24);
  right = std::min<uint8_t>(right, 79);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = uint8_t(height);
  uint16_t seg = text_segment();
  for (int r = top; r <= bottom; ++r) {
    int from = r + lines;
    for (int c = left; c <= right; ++c) {
      uint16_t off = uint16_t((r * 80 + c) * 2);
      if (from <= bottom)
        pokew(seg, off, peekw(seg, uint16_t((from * 80 + c) * 2)));
      else
        pokew(seg, off, uint16_t(0x20 | (attr << 8)));
    }
  }
  service_cost();
}

void Machine::write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
  if (mode_ == 0x13) return;
  uint16_t seg = text_segment();
  uint16_t off = uint16_t((cursor_.row * 80 + cursor_.col) * 2);
  for (uint16_t i = 0; i < count; ++i) {
    poke(seg, uint16_t(off + i * 2), ch);
    poke(seg, uint16_t(off + i * 2 + 1), attr);
  }
  service_cost();
}

void Machine::write_char(uint8_t ch, uint16_t count) {
  if (mode_ == 0x13) return;
  uint16_t seg = text_segment();
  uint16_t off = uint16_t((cursor_.row * 80 + cursor_.col) * 2);
  for (uint16_t i = 0; i < count; ++i) poke(seg, uint16_t(off + i * 2), ch);
  service_cost();
}

uint16_t Machine::read_char_attr() const {
  if (mode_ == 0x13) return 0;
  return peekw(text_segment(), uint16_t((cursor_.row * 80 + cursor_.col) * 2));
}

void Machine::teletype(uint8_t ch) {
  uint8_t row = cursor_.row, col = cursor_.col;
  switch (ch) {
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x07: beep(); break;
    default:
      if (mode_ != 0x13) poke(text_segment(), uint16_t((row * 80 + col) * 2), ch);
      if (++col >= 80) {
        col = 0;
        ++row;
      }
  }
  if (row > 24) {
    uint8_t attr = mode_ == 0x13 ? 0 : peek(text_segment(), uint16_t((24 * 80 + col) * 2 + 1));
    scroll_up(1, attr, 0, 0, 24, 79);
    row = 24;
  }
  set_cursor_pos(row, col);
  service_cost();
}

void Machine::set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  dac_[index * 3] = r & 63;
  dac_[index * 3 + 1] = g & 63;
  dac_[index * 3 + 2] = b & 63;
}

void Machine::set_dac_block(uint8_t first, uint16_t count, const uint8_t* rgb) {
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t idx = uint8_t(first + i);
    set_dac(idx, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  }
}

std::array<uint8_t, 3> Machine::get_dac(uint8_t index) const {
  return {dac_[index * 3], dac_[index * 3 + 1], dac_[index * 3 + 2]};
}

FarPtr Machine::font_info(uint8_t selector) const {
  (void)selector;
  return {kRomSeg, kFontOff};
}

uint8_t Machine::display_combination() const {
  switch (cfg_.adapter) {
    case Adapter::VGA_Colour: return 0x08;
    case Adapter::VGA_Mono: return 0x07;
    case Adapter::MCGA_Colour: return 0x0C;
    case Adapter::MCGA_Digital: return 0x0A;
    case Adapter::MCGA_Mono: return 0x0B;
    case Adapter::EGA: return 0x04;
    case Adapter::CGA: return 0x02;
    case Adapter::Mono: return 0x01;
  }
  return 0x08;
}

// ---- ports -------------------------------------------------------------------

uint8_t Machine::inb(uint16_t port) {
  switch (port) {
    case 0x3DA: {
      if (last_3da_read_ == now_us_) {
        // Polled again with nothing done in between: wait for the bits'
        // next change. A program that lets several changes of the display
        // bit pass without doing anything waits for the vertical retrace.
        if (writes_ != writes_at_3da_) idle_3da_changes_ = 0;
        uint64_t until = idle_3da_changes_ >= 4 ? next_vretrace_change() : next_retrace_change();
        ++idle_3da_changes_;
        yield(Yield::Retrace, until);
      } else {
        idle_3da_changes_ = 0;
      }
      writes_at_3da_ = writes_;
      last_3da_read_ = now_us_;
      return retrace_bits(now_us_);
    }
    case 0x3C9: {
      uint8_t v = dac_[dac_write_index_ * 3 + dac_write_component_];
      if (++dac_write_component_ == 3) {
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      return v;
    }
    case 0x3C8: return dac_write_index_;
    default: return 0xFF;
  }
}

void Machine::outb(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      break;
    case 0x3C9:
      dac_[dac_write_index_ * 3 + dac_write_component_] = value & 63;
      if (++dac_write_component_ == 3) {
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      break;
    default: break;
  }
}

// ---- keyboard ----------------------------------------------------------------

uint16_t Machine::key_read() {
  while (keys_.empty()) yield(Yield::KeyWait, now_us_);
  uint16_t k = keys_.front();
  keys_.pop_front();
  last_poll_us_ = UINT64_MAX;
  return k;
}

std::optional<uint16_t> Machine::key_peek() {
  if (keys_.empty()) empty_poll();
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

bool Machine::push_key(uint8_t ch, uint8_t scan) {
  if (keys_.size() >= 15) {
    beep();
    return false;
  }
  keys_.push_back(uint16_t(ch | (scan << 8)));
  ++keys_pushed_;
  return true;
}

// ---- mouse ---------------------------------------------------------------------

uint16_t Machine::mouse_reset() {
  mouse_dx_ = mouse_dy_ = 0;
  mouse_speed_ = {50, 50, 50};
  mouse_installed_ = cfg_.mouse == MouseSetup::Present;
  return mouse_installed_ ? 0xFFFF : 0;
}

std::pair<int16_t, int16_t> Machine::mouse_motion() {
  if (mouse_dx_ == 0 && mouse_dy_ == 0) empty_poll();
  auto clamp16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
  std::pair<int16_t, int16_t> r{clamp16(mouse_dx_), clamp16(mouse_dy_)};
  mouse_dx_ = mouse_dy_ = 0;
  return r;
}

void Machine::mouse_set_sensitivity(int16_t h, int16_t v, int16_t threshold) {
  mouse_speed_ = {h, v, threshold};
}

void Machine::add_mouse_motion(int dx, int dy) {
  if (cfg_.mouse != MouseSetup::Present) return;
  mouse_dx_ += dx;
  mouse_dy_ += dy;
}

// ---- DOS: console ----------------------------------------------------------------

uint8_t Machine::dos_read_char(bool check_break) {
  if (pending_extended_ >= 0) {
    uint8_t s = uint8_t(pending_extended_);
    pending_extended_ = -1;
    return s;
  }
  // Console input takes what comes first: a key already typed, the
  // redirected input's next byte, or a key typed while that input has
  // nothing to give; at its end, keys. A 0 from the input is followed by
  // the input's next byte, as a key's scan code follows its 0. Each byte
  // passes time, so endless input still lets the screen out and keys in.
  while (stdin_) {
    if (!keys_.empty() && !stdin_pair_) break;
    StdinNow s = stdin_look();
    if (s == StdinNow::Byte) {
      uint8_t b = uint8_t(stdin_ahead_);
      stdin_ahead_ = -1;
      stdin_pair_ = b == 0 && !stdin_pair_;
      service_cost();
      return b;
    }
    if (s == StdinNow::End || !keys_.empty()) break;
    stdin_wait();
  }
  stdin_pair_ = false;
  uint16_t k = key_read();
  uint8_t ch = uint8_t(k), scan = uint8_t(k >> 8);
  if (ch == 0) {
    pending_extended_ = scan;
    return 0;
  }
  if (check_break && ch == 0x03) {
    dos_print("^C\r\n$");
    exit(0);
  }
  return ch;
}

bool Machine::dos_char_ready() {
  if (pending_extended_ >= 0) return true;
  if (stdin_ && stdin_look() == StdinNow::Byte) return true;
  return key_peek().has_value();
}

Machine::StdinNow Machine::stdin_look() {
  if (!stdin_ || stdin_end_) return StdinNow::End;
  if (stdin_ahead_ >= 0) return StdinNow::Byte;
  uint8_t b = 0;
  long n = stdin_->read_now(&b, 1);
  if (n < 0) {
    stdin_end_ = true;
    return StdinNow::End;
  }
  if (n == 0) return StdinNow::Nothing;
  stdin_ahead_ = b;
  return StdinNow::Byte;
}

// The redirected input has nothing yet: the program waits for it (or for a
// key), as idle as a key wait.
void Machine::stdin_wait() {
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waiting(stdin_waiting_);
  yield(Yield::Idle, now_us_);
}

void Machine::write_stdout(const void* data, size_t len) {
  auto* p = static_cast<const uint8_t*>(data);
  if (cfg_.stdout_redirected) {
    stdout_captured_.append(reinterpret_cast<const char*>(p), len);
    service_cost();
  } else {
    for (size_t i = 0; i < len; ++i) teletype(p[i]);
  }
}

void Machine::dos_write_char(uint8_t ch) { write_stdout(&ch, 1); }

void Machine::dos_print(std::string_view s) {
  auto end = s.find('$');
  if (end != std::string_view::npos) s = s.substr(0, end);
  write_stdout(s.data(), s.size());
}

FarPtr Machine::dos_get_vector(uint8_t interrupt) const {
  return {peekw(0, uint16_t(interrupt * 4 + 2)), peekw(0, uint16_t(interrupt * 4))};
}

// ---- DOS: memory -------------------------------------------------------------------

DosAlloc Machine::dos_alloc(uint16_t paragraphs) {
  uint32_t end = uint32_t(kFirstFreeSegment) + cfg_.dos_memory_paragraphs;
  uint32_t pos = kFirstFreeSegment;
  uint32_t largest = 0;
  // First fit.
  for (size_t i = 0; i <= blocks_.size(); ++i) {
    uint32_t next = i < blocks_.size() ? blocks_[i].seg : end;
    uint32_t gap = next > pos ? next - pos : 0;
    if (paragraphs > 0 && gap >= paragraphs) {
      blocks_.insert(blocks_.begin() + long(i), MemBlock{uint16_t(pos), paragraphs});
      DosAlloc r;
      r.ok = true;
      r.seg = uint16_t(pos);
      return r;
    }
    largest = std::max(largest, gap);
    if (i < blocks_.size()) pos = uint32_t(blocks_[i].seg) + blocks_[i].paras;
  }
  DosAlloc r;
  r.ok = false;
  r.largest = uint16_t(std::min<uint32_t>(largest, 0xFFFF));
  r.error = kErrInsufficientMemory;
  return r;
}

DosAlloc Machine::dos_resize(uint16_t seg, uint16_t paragraphs) {
  uint32_t end = uint32_t(kFirstFreeSegment) + cfg_.dos_memory_paragraphs;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].seg != seg) continue;
    uint32_t limit = i + 1 < blocks_.size() ? blocks_[i + 1].seg : end;
    uint32_t room = limit - seg;
    DosAlloc r;
    if (paragraphs <= room) {
      blocks_[i].paras = paragraphs;
      r.ok = true;
      r.seg = seg;
    } else {
      r.largest = uint16_t(std::min<uint32_t>(room, 0xFFFF));
      r.error = kErrInsufficientMemory;
    }
    return r;
  }
  DosAlloc r;
  r.error = kErrInvalidBlock;
  return r;
}

DosResult Machine::dos_free(uint16_t seg) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].seg == seg) {
      blocks_.erase(blocks_.begin() + long(i));
      return okv(0);
    }
  }
  return fail(kErrInvalidBlock);
}

void Machine::exit(int code) {
  yield(Yield::Output, now_us_);
  throw ProgramExit{code & 0xFF};
}

// ---- snapshot ----------------------------------------------------------------------------

void Machine::snapshot(Frame& out) const {
  out.mode = mode_;
  read_block({text_segment(), 0}, out.text.data(), 4000);
  out.cursor = cursor_;
  read_block({kGraphics, 0}, out.pixels.data(), 64000);
  out.dac = dac_;
  out.border = border_;
}

}  // namespace pc
