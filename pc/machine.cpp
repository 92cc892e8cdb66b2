#include "pc/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "pc/frontend.h"

namespace pc {

// Built-in font of characters 00h-7Fh (font.cpp).
const uint8_t* font8x8();

namespace {

constexpr uint32_t kMemorySize = 0x110000;
constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kFontOff = 0xFA6E;
constexpr uint16_t kIretOff = 0xFF53;
constexpr uint16_t kMouseOff = 0xE000;
constexpr int kMaxHandles = 20;

uint16_t dos_error_from_errno(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    case EWOULDBLOCK: return kErrSharingViolation;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return kErrAccessDenied;
    default: return kErrAccessDenied;
  }
}

DosResult fail(uint16_t err) { return DosResult{false, err, 0}; }
DosResult okv(uint32_t v) { return DosResult{true, 0, v}; }

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (std::toupper(ca) != std::toupper(cb)) return false;
  }
  return true;
}

}  // namespace

struct Machine::OpenFile {
  enum Kind { ConsoleIn, ConsoleOut, Aux, Printer, Null, File } kind = File;
  int fd = -1;
  uint8_t access = 2;  // 0 read, 1 write, 2 both
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

Machine::Machine(Config cfg) : cfg_(std::move(cfg)), mem_(kMemorySize, 0) {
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
  if (printer_pipe_) ::pclose(printer_pipe_);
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
  if (fe_) fe_->on_yield(*this, why, until_us);
  if ((why == Yield::Retrace || why == Yield::Delay) && now_us_ < until_us)
    advance_time_to(until_us);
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
  if (cfg_.stdin_redirected && stdin_pos_ < cfg_.stdin_bytes.size())
    return uint8_t(cfg_.stdin_bytes[stdin_pos_++]);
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
  if (cfg_.stdin_redirected && stdin_pos_ < cfg_.stdin_bytes.size()) return true;
  return key_peek().has_value();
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

// ---- DOS: files ----------------------------------------------------------------------

std::filesystem::path Machine::resolve(std::string_view name, bool for_create,
                                       uint16_t& err) const {
  namespace fs = std::filesystem;
  err = 0;
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  // Keep the path inside the directory that stands for the drive.
  std::vector<std::string> clean;
  for (auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!clean.empty()) clean.pop_back();
      continue;
    }
    clean.push_back(p);
  }
  if (clean.empty()) {
    err = kErrFileNotFound;
    return {};
  }
  fs::path dir = cfg_.directory;
  for (size_t i = 0; i < clean.size(); ++i) {
    bool last = i + 1 == clean.size();
    std::error_code ec;
    fs::path found;
    if (fs::is_directory(dir, ec)) {
      fs::path exact = dir / clean[i];
      if (fs::exists(fs::symlink_status(exact, ec))) {
        found = exact;
      } else {
        for (auto& e : fs::directory_iterator(dir, ec)) {
          if (iequal(e.path().filename().string(), clean[i])) {
            found = e.path();
            break;
          }
        }
      }
    } else {
      err = kErrPathNotFound;
      return {};
    }
    if (found.empty()) {
      if (!last) {
        err = kErrPathNotFound;
        return {};
      }
      if (!for_create) {
        err = kErrFileNotFound;
        return {};
      }
      found = dir / clean[i];
    }
    dir = found;
  }
  return dir;
}

DosResult Machine::open_path(std::string_view name, uint8_t mode, bool create, uint8_t attr) {
  service_cost();
  uint8_t access = mode & 7;
  if (access > 2) return fail(kErrInvalidAccess);
  // Devices by name.
  std::string base(name);
  if (auto p = base.find_last_of("\\/"); p != std::string::npos) base = base.substr(p + 1);
  if (auto p = base.find('.'); p != std::string::npos) base = base.substr(0, p);
  OpenFile::Kind dev = OpenFile::File;
  if (iequal(base, "PRN") || iequal(base, "LPT1")) dev = OpenFile::Printer;
  else if (iequal(base, "CON")) dev = OpenFile::ConsoleOut;
  else if (iequal(base, "NUL")) dev = OpenFile::Null;
  else if (iequal(base, "AUX") || iequal(base, "COM1")) dev = OpenFile::Aux;

  int handle = -1;
  for (int h = 0; h < kMaxHandles; ++h) {
    if (h >= int(files_.size())) files_.resize(size_t(h) + 1);
    if (!files_[h]) {
      handle = h;
      break;
    }
  }
  if (handle < 0) return fail(kErrTooManyOpenFiles);

  auto f = std::make_unique<OpenFile>();
  f->access = create ? 2 : access;
  if (dev != OpenFile::File) {
    f->kind = dev;
    files_[handle] = std::move(f);
    return okv(uint32_t(handle));
  }
  uint16_t err = 0;
  auto path = resolve(name, create, err);
  if (err) return fail(err);
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  // The DOS read-only attribute is the owner's write bit; a directory is
  // never a file.
  if (exists && S_ISDIR(st.st_mode)) return fail(kErrAccessDenied);
  bool wants_write = create || access != 0;
  if (exists && wants_write && !(st.st_mode & S_IWUSR)) return fail(kErrAccessDenied);
  if (!exists && create) {
    struct stat dst {};
    if (::stat(path.parent_path().c_str(), &dst) == 0 && !(dst.st_mode & S_IWUSR))
      return fail(kErrAccessDenied);
  }
  int flags = create ? (O_RDWR | O_CREAT | O_TRUNC)
                     : (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, (attr & 1) ? 0444 : 0666);
  if (fd < 0) return fail(dos_error_from_errno(errno));
  uint8_t share = (mode >> 4) & 7;
  int lock = (create || share == 1 || share == 2) ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    ::close(fd);
    return fail(kErrSharingViolation);
  }
  f->fd = fd;
  f->kind = OpenFile::File;
  files_[handle] = std::move(f);
  return okv(uint32_t(handle));
}

DosResult Machine::dos_open(std::string_view name, uint8_t mode) {
  return open_path(name, mode, false, 0);
}

DosResult Machine::dos_create(std::string_view name, uint8_t attr) {
  return open_path(name, 0x02, true, attr);
}

DosResult Machine::dos_read(uint16_t handle, void* dst, uint16_t len) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  auto* out = static_cast<uint8_t*>(dst);
  switch (f.kind) {
    case OpenFile::File: {
      if (f.access == 1) return fail(kErrAccessDenied);
      size_t total = 0;
      while (total < len) {
        ssize_t n = ::read(f.fd, out + total, len - total);
        if (n < 0) {
          if (errno == EINTR) continue;
          return fail(dos_error_from_errno(errno));
        }
        if (n == 0) break;
        total += size_t(n);
      }
      return okv(uint32_t(total));
    }
    case OpenFile::ConsoleIn:
    case OpenFile::ConsoleOut: {
      if (handle == 0 && cfg_.stdin_redirected) {
        size_t n = std::min<size_t>(len, cfg_.stdin_bytes.size() - stdin_pos_);
        std::memcpy(out, cfg_.stdin_bytes.data() + stdin_pos_, n);
        stdin_pos_ += n;
        return okv(uint32_t(n));
      }
      // A line from the keyboard, echoed, ended by CR LF.
      std::string line;
      for (;;) {
        uint16_t k = key_read();
        uint8_t ch = uint8_t(k);
        if (ch == 0x0D) break;
        if (ch == 0x08) {
          if (!line.empty()) {
            line.pop_back();
            teletype(8);
            teletype(' ');
            teletype(8);
          }
          continue;
        }
        if (ch == 0 || line.size() >= 126) continue;
        line += char(ch);
        teletype(ch);
      }
      teletype(0x0D);
      teletype(0x0A);
      line += "\r\n";
      size_t n = std::min<size_t>(len, line.size());
      std::memcpy(out, line.data(), n);
      return okv(uint32_t(n));
    }
    default: return okv(0);
  }
}

DosResult Machine::dos_read_mem(uint16_t handle, FarPtr dst, uint16_t len) {
  std::vector<uint8_t> buf(len);
  auto r = dos_read(handle, buf.data(), len);
  if (r.ok) write_block(dst, buf.data(), r.value);
  return r;
}

bool Machine::printer_write(const void* data, size_t len) {
  if (cfg_.capture_printer) {
    printer_captured_.append(static_cast<const char*>(data), len);
    printer_chunks_.push_back(len);
    return true;
  }
  if (cfg_.printer.empty()) return false;
  if (cfg_.printer[0] == '|') {
    if (!printer_pipe_) printer_pipe_ = ::popen(cfg_.printer.c_str() + 1, "w");
    if (!printer_pipe_) return false;
    bool ok = std::fwrite(data, 1, len, printer_pipe_) == len;
    std::fflush(printer_pipe_);
    return ok;
  }
  FILE* f = std::fopen(cfg_.printer.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, len, f) == len;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

DosResult Machine::dos_write(uint16_t handle, const void* src, uint16_t len) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  switch (f.kind) {
    case OpenFile::File: {
      if (f.access == 0) return fail(kErrAccessDenied);
      if (len == 0) {
        off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
        if (pos >= 0 && ::ftruncate(f.fd, pos) != 0) return fail(kErrAccessDenied);
        return okv(0);
      }
      size_t total = 0;
      auto* in = static_cast<const uint8_t*>(src);
      while (total < len) {
        ssize_t n = ::write(f.fd, in + total, len - total);
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;
          return fail(dos_error_from_errno(errno));
        }
        if (n == 0) break;
        total += size_t(n);
      }
      return okv(uint32_t(total));
    }
    case OpenFile::ConsoleIn:
    case OpenFile::ConsoleOut: write_stdout(src, len); return okv(len);
    case OpenFile::Printer:
      if (!printer_write(src, len)) return fail(kErrWriteFault);
      return okv(len);
    case OpenFile::Null:
    case OpenFile::Aux: return okv(len);
  }
  return fail(kErrInvalidHandle);
}

DosResult Machine::dos_write_mem(uint16_t handle, FarPtr src, uint16_t len) {
  std::vector<uint8_t> buf(len);
  read_block(src, buf.data(), len);
  return dos_write(handle, buf.data(), len);
}

DosResult Machine::dos_seek(uint16_t handle, uint8_t origin, int32_t offset) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  if (f.kind != OpenFile::File) return okv(0);
  if (origin > 2) return fail(kErrInvalidFunction);
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(f.fd, offset, whence);
  if (pos < 0) return fail(kErrInvalidFunction);
  return okv(uint32_t(pos));
}

DosResult Machine::dos_close(uint16_t handle) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  files_[handle].reset();
  return okv(0);
}

DosResult Machine::dos_device_info(uint16_t handle) {
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  switch (f.kind) {
    case OpenFile::ConsoleIn:
      return okv(cfg_.stdin_redirected && handle == 0 ? 0x0002 : 0x80D3);
    case OpenFile::ConsoleOut:
      return okv(cfg_.stdout_redirected && (handle == 1 || handle == 2) ? 0x0002 : 0x80D3);
    case OpenFile::Printer: return okv(0xA8C0);
    case OpenFile::Aux: return okv(0x80C0);
    case OpenFile::Null: return okv(0x80C4);
    case OpenFile::File: return okv(0x0002);
  }
  return fail(kErrInvalidHandle);
}

void Machine::exit(int code) {
  yield(Yield::Output, now_us_);
  throw ProgramExit{code & 0xFF};
}

// ---- printer ---------------------------------------------------------------------------

uint8_t Machine::printer_status(uint16_t port) {
  service_cost();
  if (port != 0) return kPrnTimeout;
  if (printer_initialised_ && cfg_.printer_status_after_init) return *cfg_.printer_status_after_init;
  if (cfg_.printer_status) return *cfg_.printer_status;
  if (cfg_.capture_printer || !cfg_.printer.empty()) return kPrnReady;
  return kPrnTimeout;
}

uint8_t Machine::printer_init(uint16_t port) {
  if (port == 0) printer_initialised_ = true;
  return printer_status(port);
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
