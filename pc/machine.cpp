#include "pc/machine.h"

#include <algorithm>
#include <cstring>

#include "pc/front_end.h"
#include "pc/font.h"
#include "pc/machine_internal.h"

namespace pc {

namespace {

constexpr uint32_t kMemorySize = 0x110000;
constexpr uint16_t kRomSeg = Video::kRomSeg;
constexpr uint16_t kIretOff = 0xFF53;
constexpr uint16_t kMouseOff = 0xE000;

// A redirected standard input that has ended.
class NoBytes final : public ByteSource {
 public:
  long read_now(uint8_t*, size_t) override { return -1; }
};

}  // namespace

Machine::Machine(Config cfg)
    : cfg_(std::move(cfg)),
      mem_(kMemorySize, 0),
      video_(*this),
      mouse_(cfg_.mouse),
      host_directory_(cfg_.directory),
      printer_(*this),
      dos_files_(*this, host_directory_) {
  if (cfg_.stdin_redirected)
    stdin_ = cfg_.stdin_source ? cfg_.stdin_source : std::make_shared<NoBytes>();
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
    case MouseSetup::IretVector:
      break;
  }
  // The font.
  for (int i = 0; i < 128 * 8; ++i) poke(kRomSeg, uint16_t(Video::kFontOff + i), font8x8()[i]);
  // BIOS data area: equipment word, video information byte.
  bool mono = cfg_.adapter == Adapter::Mono;
  uint16_t equipment = 0x4001 | (mono ? 0x0030 : 0x0020);  // one printer, diskette, display
  pokew(kBiosData, 0x10, equipment);
  bool ega_bios = cfg_.adapter != Adapter::CGA && cfg_.adapter != Adapter::Mono;
  poke(kBiosData, 0x87, ega_bios ? 0x60 : 0x00);
  set_mode(mono ? 7 : 3);
}

Machine::~Machine() {
  dos_files_.close_all();
  printer_finish();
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
    printer_.host().tick();
    until_us = std::max(until_us, printer_.host().wake_us());
  }
  if (fe_) fe_->on_yield(*this, why, until_us);
  if ((why == Yield::Retrace || why == Yield::Delay) && now_us_ < until_us)
    advance_time_to(until_us);
  printer_.host().tick();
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
    case 0x3C8:
    case 0x3C9:
      return video_.dac_port_in(port);
    default:
      return 0xFF;
  }
}

void Machine::outb(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      video_.dac_port_out(port, value);
      break;
    default:
      break;
  }
}

// ---- keyboard ----------------------------------------------------------------

uint16_t Machine::key_read() {
  while (keyboard_.empty()) yield(Yield::KeyWait, now_us_);
  uint16_t k = keyboard_.pop();
  last_poll_us_ = UINT64_MAX;
  return k;
}

std::optional<uint16_t> Machine::key_peek() {
  if (keyboard_.empty()) empty_poll();
  if (keyboard_.empty()) return std::nullopt;
  return keyboard_.front();
}

bool Machine::push_key(uint8_t ch, uint8_t scan) {
  if (keyboard_.push(ch, scan)) return true;
  beep();
  return false;
}

// ---- mouse ---------------------------------------------------------------------

std::pair<int16_t, int16_t> Machine::mouse_motion() {
  if (!mouse_.moved()) empty_poll();
  return mouse_.take_motion();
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
    if (!keyboard_.empty() && !stdin_pair_) break;
    StdinNow s = stdin_look();
    if (s == StdinNow::Byte) {
      uint8_t b = uint8_t(stdin_ahead_);
      stdin_ahead_ = -1;
      stdin_pair_ = b == 0 && !stdin_pair_;
      service_cost();
      return b;
    }
    if (s == StdinNow::End || !keyboard_.empty()) break;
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

// A read of the console's handles: handle 0's redirected input, else a line
// from the keyboard.
DosResult Machine::read_console(uint16_t handle, uint8_t* out, uint16_t len) {
  if (handle == 0 && stdin_) {
    // As a file's read: what was asked for, or less at the end.
    size_t total = 0;
    while (total < len && !stdin_end_) {
      if (stdin_ahead_ >= 0) {
        out[total++] = uint8_t(stdin_ahead_);
        stdin_ahead_ = -1;
        continue;
      }
      long n = stdin_->read_now(out + total, len - total);
      if (n > 0) total += size_t(n);
      else if (n < 0) stdin_end_ = true;
      else stdin_wait();
    }
    return okv(uint32_t(total));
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

DosResult Machine::dos_read_mem(uint16_t handle, FarPtr dst, uint16_t len) {
  std::vector<uint8_t> buf(len);
  auto r = dos_read(handle, buf.data(), len);
  if (r.ok) write_block(dst, buf.data(), r.value);
  return r;
}

DosResult Machine::dos_write_mem(uint16_t handle, FarPtr src, uint16_t len) {
  std::vector<uint8_t> buf(len);
  read_block(src, buf.data(), len);
  return dos_write(handle, buf.data(), len);
}

void Machine::exit(int code) {
  yield(Yield::Output, now_us_);
  throw ProgramExit{code & 0xFF};
}

}  // namespace pc
