// The stand-in PC: memory, video, keyboard, mouse, DOS, printer and clock.
//
// One Machine per program run. Programs call the services below the way the
// real program calls the BIOS and DOS; the machine never knows which program
// runs on it, and the programs never touch the host directly. The machine
// holds its devices as parts of their own: the video adapter (video.h), the
// keyboard buffer (keyboard.h), the mouse driver (mouse.h), DOS's file
// services (dos_files.h) on the host directory (host_directory.h), and the
// printer port (printer_port.h) with the host's printer (host_printer.h).
//
// Every service that waits or polls is a yield point: the machine hands
// control to its front end (see front_end.h), which shows the screen, turns
// host input into BIOS input and passes time (really or virtually).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/config.h"
#include "pc/dos_files.h"
#include "pc/host_directory.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/printer_port.h"
#include "pc/types.h"
#include "pc/video.h"

namespace pc {

class Machine;
class FrontEnd;

// A program of the system: runs on a machine and returns its exit code.
using Program = std::function<int(Machine&)>;

// Thrown by Machine::exit; the runner catches it. Programs never catch it.
struct ProgramExit {
  int code;
};

class Machine {
 public:
  explicit Machine(Config cfg = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Config& config() const { return cfg_; }
  Config& config() { return cfg_; }
  void set_front_end(FrontEnd* fe) { fe_ = fe; }
  FrontEnd* front_end() const { return fe_; }

  // The drive's host directory and the printer port, for what a front end
  // or a test chooses of them (see host_directory.h, printer_port.h).
  HostDirectory& host_directory() { return host_directory_; }
  PrinterPort& printer_port() { return printer_; }
  const PrinterPort& printer_port() const { return printer_; }

  // ---- memory ---------------------------------------------------------
  // The whole first megabyte (plus the 64 KB above it that FFFF:xxxx can
  // reach). A program address is segment:offset; the offset wraps inside its
  // segment, so no access leaves the array.
  static uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }
  uint8_t peek(uint16_t seg, uint16_t off) const { return mem_[linear(seg, off)]; }
  void poke(uint16_t seg, uint16_t off, uint8_t v) {
    mem_[linear(seg, off)] = v;
    ++writes_;
  }
  uint16_t peekw(uint16_t seg, uint16_t off) const;
  void pokew(uint16_t seg, uint16_t off, uint16_t v);
  // Copies and fills; each offset wraps inside its own segment, byte by byte
  // in ascending order (so an overlapping forward copy behaves as a PC's
  // REP MOVSB does).
  void copy(FarPtr dst, FarPtr src, uint32_t len);
  void fill(FarPtr dst, uint8_t value, uint32_t len);
  void read_block(FarPtr src, void* dst, uint32_t len) const;
  void write_block(FarPtr dst, const void* src, uint32_t len);

  static constexpr uint16_t kColourText = 0xB800;
  static constexpr uint16_t kMonoText = 0xB000;
  static constexpr uint16_t kGraphics = 0xA000;
  static constexpr uint16_t kBiosData = 0x0040;

  // ---- interrupt 10h: video BIOS --------------------------------------
  // 00h: modes 3, 7 and 13h (others behave as 3). Bit 7 of mode keeps the
  // memory; otherwise text memory is cleared to 0720h, graphics to 0; the
  // DAC gets the mode's default palette, the cursor goes home with the
  // mode's default shape.
  void set_mode(uint8_t mode) { video_.set_mode(mode); }
  // 0Fh: current mode, columns (AH) and active page (BH = 0).
  uint8_t get_mode() const { return video_.mode(); }
  uint8_t get_columns() const { return video_.columns(); }
  // 01h: CH = start line (bit 5 hides), CL = end line.
  void set_cursor_shape(uint8_t start, uint8_t end) { video_.set_cursor_shape(start, end); }
  // 02h / 03h, page 0 only; row and column 0-based.
  void set_cursor_pos(uint8_t row, uint8_t col) { video_.set_cursor_pos(row, col); }
  CursorState get_cursor() const { return video_.cursor(); }
  // 06h: scroll a window up by lines (0 clears it), filling with blanks in attr.
  // Rows and columns 0-based, inclusive.
  void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                 uint8_t right) {
    video_.scroll_up(lines, attr, top, left, bottom, right);
  }
  // 09h: character and attribute, count times from the cursor (cursor stays).
  void write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    video_.write_char_attr(ch, attr, count);
  }
  // 0Ah: character only, keeping the cells' attributes.
  void write_char(uint8_t ch, uint16_t count) { video_.write_char(ch, count); }
  // 08h: character and attribute at the cursor.
  uint16_t read_char_attr() const { return video_.read_char_attr(); }
  // 0Eh: teletype: CR, LF, BS, BEL handled; wraps at column 80 and scrolls
  // the screen at row 25 (new row in the attribute of the cell at the cursor).
  void teletype(uint8_t ch) { video_.teletype(ch); }
  // 0Bh: border colour.
  void set_border(uint8_t colour) { video_.set_border(colour); }
  // 1010h / 1012h: one colour register / a block, 6-bit values R, G, B each.
  void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) { video_.set_dac(index, r, g, b); }
  void set_dac_block(uint8_t first, uint16_t count, const uint8_t* rgb) {
    video_.set_dac_block(first, count, rgb);
  }
  std::array<uint8_t, 3> get_dac(uint8_t index) const { return video_.get_dac(index); }
  // 1130h: address of a font. Selector 3 gives the 8x8 font of characters
  // 00h to 7Fh (8 bytes a character, top row first, bit 7 the leftmost pixel).
  FarPtr font_info(uint8_t selector) const { return video_.font_info(selector); }
  // 1A00h: display combination code of the active display (BL):
  // 01h MDA, 02h CGA, 04h EGA colour, 07h VGA mono, 08h VGA colour,
  // 0Ah MCGA digital colour, 0Bh MCGA mono, 0Ch MCGA analog colour.
  // Returns 1Ah in AL when supported (always here).
  uint8_t display_combination() const { return video_.display_combination(); }

  // ---- ports -----------------------------------------------------------
  // 3DAh: bit 3 vertical retrace, bit 0 display disabled (retrace), on a
  // 70 Hz display. 3C8h/3C9h: DAC write index and data (6-bit, R G B, the
  // index advancing after each B). Reading 3DAh is a yield point: a read that
  // follows another with no time passing between them waits for the bits'
  // next change.
  uint8_t inb(uint16_t port);
  void outb(uint16_t port, uint8_t value);

  // ---- interrupt 16h: keyboard ------------------------------------------
  // Key word: scan code in the high byte, character in the low byte.
  // 00h: wait for a key and remove it.
  uint16_t key_read();
  // 01h: the key waiting, without removing it; nullopt when none.
  std::optional<uint16_t> key_peek();
  // Front ends put keys here. The buffer holds 15 keys; one more beeps and
  // is dropped (returns false).
  bool push_key(uint8_t ch, uint8_t scan);
  size_t keys_waiting() const { return keyboard_.size(); }

  // ---- interrupt 33h: mouse ---------------------------------------------
  // 00h: reset; returns 0 when no mouse (AX), else FFFFh. Resets counters.
  uint16_t mouse_reset() { return mouse_.reset(); }
  // 0Bh: motion counters since the last call, in mickeys, then cleared.
  // A poll: a yield point when nothing moved.
  std::pair<int16_t, int16_t> mouse_motion();
  // 1Ah / 1Bh: sensitivity (horizontal, vertical, double-speed threshold).
  void mouse_set_sensitivity(int16_t h, int16_t v, int16_t threshold) {
    mouse_.set_sensitivity(h, v, threshold);
  }
  std::array<int16_t, 3> mouse_sensitivity() const { return mouse_.sensitivity(); }
  // Front ends add motion here.
  void add_mouse_motion(int dx, int dy) { mouse_.add_motion(dx, dy); }
  // A reset found the driver: the program has a mouse (front ends report
  // the host's mouse while this holds).
  bool mouse_installed() const { return mouse_.installed(); }

  // ---- interrupt 21h: DOS ------------------------------------------------
  // 07h / 08h: console input without echo, one byte a call; an extended key
  // gives 0 and then its scan code on the next call. 08h (check_break) ends
  // the program with "^C" on Ctrl+C as DOS does.
  uint8_t dos_read_char(bool check_break);
  // 0Bh: is a character waiting (a poll; it never waits for a redirected
  // standard input).
  bool dos_char_ready();
  // While the program waits for its redirected standard input: the
  // descriptor that becomes readable when it can go on (else -1), and
  // whether it can go on now (the input has a byte or its end to give).
  int stdin_wait_fd() const { return stdin_waiting_ && stdin_ ? stdin_->ready_fd() : -1; }
  bool stdin_ready() { return stdin_look() != StdinNow::Nothing; }
  // 02h: one character to standard output. 09h: up to the first '$'.
  void dos_write_char(uint8_t ch);
  void dos_print(std::string_view dollar_terminated);
  // 33h: DOS's Ctrl+Break checking flag (kept, reported; 08h always checks).
  bool dos_break_check() const { return break_check_; }
  void dos_set_break_check(bool on) { break_check_ = on; }
  // 30h.
  std::pair<uint8_t, uint8_t> dos_version() const { return {cfg_.dos_major, cfg_.dos_minor}; }
  // 35h: interrupt vector from the table at 0000:0000.
  FarPtr dos_get_vector(uint8_t interrupt) const;
  // 48h / 4Ah / 49h, in paragraphs. A refused request reports the largest
  // free block; asking for FFFFh is the usual query for it.
  DosAlloc dos_alloc(uint16_t paragraphs);
  DosAlloc dos_resize(uint16_t seg, uint16_t paragraphs);
  DosResult dos_free(uint16_t seg);
  // 3Dh: open; mode bits 0-2 access (0 read, 1 write, 2 both), bits 4-6
  // sharing (10h deny all, 20h deny write, 30h deny read, 40h deny none).
  // Names match host files case-insensitively in cfg.directory (the exact
  // spelling first, which needs no listing of its directory, else the first
  // match in byte order) and resolve beneath it; only regular files open (anything else is access denied,
  // at once). A read-only file system is a write-protected disk: an
  // existing file opens for writing all the same, and its writes fail with
  // the write-protect error. Other host errors become DOS's: a disk error
  // the general failure.
  DosResult dos_open(std::string_view name, uint8_t mode) { return dos_files_.open(name, mode); }
  // 3Ch: create or truncate, opened for reading and writing. attr bit 0 makes
  // the new file read-only. An existing file is emptied only once the
  // handle holds its lock, so a refused create changes nothing; a directory
  // with no room for the new entry gives kErrTooManyOpenFiles, a
  // write-protected disk kErrWriteProtect.
  DosResult dos_create(std::string_view name, uint8_t attr = 0) {
    return dos_files_.create(name, attr);
  }
  // 3Fh: read up to len bytes; value = bytes read (0 at the end).
  DosResult dos_read(uint16_t handle, void* dst, uint16_t len) {
    return dos_files_.read(handle, dst, len);
  }
  // The same into machine memory (the offset wraps inside its segment).
  DosResult dos_read_mem(uint16_t handle, FarPtr dst, uint16_t len);
  // 40h: write; value = bytes written, fewer than len when the disk is full
  // (or the printer stays busy). len 0 truncates a file at the current
  // position. On a write-protected disk nothing is written: the
  // write-protect error.
  DosResult dos_write(uint16_t handle, const void* src, uint16_t len) {
    return dos_files_.write(handle, src, len);
  }
  DosResult dos_write_mem(uint16_t handle, FarPtr src, uint16_t len);
  // 42h: origin 0 start, 1 current, 2 end; value = new position. A position
  // that DOS's 32 bits can't hold is refused, and the position stays.
  DosResult dos_seek(uint16_t handle, uint8_t origin, int32_t offset) {
    return dos_files_.seek(handle, origin, offset);
  }
  // 3Eh.
  DosResult dos_close(uint16_t handle) { return dos_files_.close(handle); }
  // 4400h: device information word. Bit 7 set: a character device (bit 0
  // console input, bit 1 console output, bit 2 null, bit 3 clock); clear: a
  // file. Handles 0-2 are files when redirected.
  DosResult dos_device_info(uint16_t handle) { return dos_files_.device_info(handle); }
  // 4Ch: end the program (throws ProgramExit).
  [[noreturn]] void exit(int code);

  // ---- interrupt 17h: printer -------------------------------------------
  // 02h: status of port 0 (AH); 01h: initialise it, returning the status.
  // Asking opens or starts the target: ready (90h), busy (10h: it takes no
  // bytes now), I/O error (08h: it can't be opened, started or written).
  // A fault since the last status comes first, once: I/O error for a write
  // that failed (the reader gone) or a command that ended with a failure
  // (an exit status not 0, or a signal), time-out (11h) for a write the
  // busy printer timed out. A printer that failed stays failed for writes
  // until asked again or until its job ends.
  uint8_t printer_status(uint16_t port = 0) { return printer_.status(port); }
  uint8_t printer_init(uint16_t port = 0) { return printer_.init(port); }
  // Whether interrupt 17h function 01h has initialised port 0.
  bool printer_initialised() const { return printer_.initialised(); }
  // A handle-4 write to a busy printer waits (a yield point: keys still come
  // in, into the keyboard buffer) until the printer has taken all the bytes
  // or has taken nothing for this long; then it returns what was taken, and
  // the next status reports the time-out. It looks at the target every
  // kPrinterPollUs, waiting on the host for it as long at most.
  static constexpr uint64_t kPrinterWaitUs = HostPrinter::kWaitUs;
  static constexpr uint64_t kPrinterPollUs = HostPrinter::kPollUs;
  // A target is open for a job now.
  bool printer_job_open() const { return printer_.host().job_open(); }
  // Printer commands started and not yet seen to end (each is reaped as it
  // ends).
  size_t printer_commands_running() const { return printer_.host().commands_running(); }
  // Ends the job; a command still running gets up to kPrinterFinishMs to
  // end, and is then left to finish on its own. Returns what the user
  // should learn of the commands that failed or wrote messages (their last
  // lines, each command named), empty when there is nothing to tell; a
  // later call returns nothing more. The destructor calls it too.
  std::string printer_finish() { return printer_.host().finish(); }
  static constexpr int kPrinterFinishMs = HostPrinter::kFinishMs;

  // ---- clock -----------------------------------------------------------
  // Busy-wait of ms milliseconds (a yield point).
  void delay_ms(uint32_t ms);
  // Machine time in microseconds since power-on (virtual or real, as the
  // front end keeps it).
  uint64_t now_us() const { return now_us_; }
  // The PC speaker: one beep (BEL, a full keyboard buffer, the console
  // library's beep).
  void beep();
  uint32_t beeps() const { return beeps_; }

  // ---- the screen as a front end sees it ---------------------------------
  uint8_t mode() const { return video_.mode(); }
  // Segment of the current text mode's memory (B000h in mode 7, else B800h).
  uint16_t text_segment() const { return video_.text_segment(); }
  void snapshot(Frame& out) const { video_.snapshot(out); }
  // Bytes written to standard output while redirected.
  const std::string& stdout_bytes() const { return stdout_captured_; }
  // Called by front ends: time passes (advance_time_to never moves back).
  void advance_time_to(uint64_t us);
  // The next moment (> now) at which the retrace bits of 3DAh change, and at
  // which the vertical retrace bit changes.
  uint64_t next_retrace_change() const;
  uint64_t next_vretrace_change() const;
  // Start of the next vertical retrace after t.
  static uint64_t next_vretrace_start(uint64_t t);
  static constexpr uint64_t kFramePeriodUs = 14286;  // 70 Hz
  static constexpr uint64_t kVRetraceUs = 1300;      // bit 3 set this long
  static constexpr uint64_t kLinePeriodUs = 32;      // display/retrace cycle
  static constexpr uint64_t kHRetraceUs = 6;

  // Hands control to the front end (a yield point). For Retrace and Delay,
  // until_us is the moment the machine waits for; time has reached it when
  // this returns.
  void yield(Yield why, uint64_t until_us);
  // Every file, device and video BIOS call costs this much machine time, so
  // a program that works between key polls is not taken for an idle one.
  static constexpr uint64_t kServiceCostUs = 1;

 private:
  // The devices charge their services' time and use the console.
  friend class Video;
  friend class DosFiles;
  friend class PrinterPort;

  uint8_t retrace_bits(uint64_t t) const;
  void write_stdout(const void* data, size_t len);
  DosResult read_console(uint16_t handle, uint8_t* out, uint16_t len);
  void service_cost();
  bool empty_poll();  // records an empty poll; true when it found the program idle

  Config cfg_;
  FrontEnd* fe_ = nullptr;
  std::vector<uint8_t> mem_;
  uint64_t writes_ = 0;  // memory writes, to tell work from waiting
  // The devices, in the order they are made (and the other way round
  // unmade).
  Video video_;
  Keyboard keyboard_;
  Mouse mouse_;
  HostDirectory host_directory_;
  PrinterPort printer_;
  DosFiles dos_files_;
  int pending_extended_ = -1;  // scan code still owed by 07h/08h
  uint64_t now_us_ = 0;
  uint64_t last_3da_read_ = UINT64_MAX;
  uint64_t writes_at_3da_ = 0;
  int idle_3da_changes_ = 0;  // bit changes polled through with no work
  uint64_t last_poll_us_ = UINT64_MAX;
  bool break_check_ = true;
  uint32_t beeps_ = 0;
  struct MemBlock {
    uint16_t seg, paras;
  };
  std::vector<MemBlock> blocks_;  // allocated, sorted by segment
  std::string stdout_captured_;
  // The redirected standard input (null when not redirected), the byte read
  // ahead by a test for one (-1: none), and whether it has ended.
  enum class StdinNow { Byte, Nothing, End };
  StdinNow stdin_look();
  void stdin_wait();
  std::shared_ptr<ByteSource> stdin_;
  int stdin_ahead_ = -1;
  bool stdin_end_ = false;
  bool stdin_waiting_ = false;
  bool stdin_pair_ = false;  // console input took a 0 from the input: its code follows
};

}  // namespace pc
