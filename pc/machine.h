// The stand-in PC: memory, video, keyboard, mouse, DOS, printer and clock.
//
// One Machine per program run. Programs call the services below the way the
// real program calls the BIOS and DOS; the machine never knows which program
// runs on it, and the programs never touch the host directly.
//
// Every service that waits or polls is a yield point: the machine hands
// control to its front end (see front_end.h), which shows the screen, turns
// host input into BIOS input and passes time (really or virtually).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Machine;
class FrontEnd;

// A program of the system: runs on a machine and returns its exit code.
using Program = std::function<int(Machine&)>;

// Thrown by Machine::exit; the runner catches it. Programs never catch it.
struct ProgramExit {
  int code;
};

// Segment:offset address. The offset wraps inside its 64 KB segment.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;
};

enum class Adapter {
  VGA_Colour,    // VGA with analog colour display (the default)
  VGA_Mono,      // VGA with analog monochrome display
  MCGA_Colour,   // MCGA with analog colour display
  MCGA_Digital,  // MCGA with digital colour display
  EGA,           // EGA with colour display
  CGA,           // colour graphics adapter, no EGA/VGA BIOS
  Mono,          // monochrome display adapter, text memory at B000h
  MCGA_Mono,     // MCGA with analog monochrome display
};

enum class MouseSetup {
  Present,        // driver installed, reset answers "present"
  NullVector,     // interrupt 33h vector is 0000:0000
  IretVector,     // vector points at a bare IRET (CFh)
  ResetFails,     // a driver is hooked but its reset reports no mouse
};

// DOS error codes (as interrupt 21h returns them in AX with carry set).
enum DosError : uint16_t {
  kErrInvalidFunction = 0x01,
  kErrFileNotFound = 0x02,
  kErrPathNotFound = 0x03,
  kErrTooManyOpenFiles = 0x04,  // also: no room in the directory for a new entry
  kErrAccessDenied = 0x05,
  kErrInvalidHandle = 0x06,
  kErrInsufficientMemory = 0x08,
  kErrInvalidBlock = 0x09,
  kErrInvalidAccess = 0x0C,
  kErrWriteProtect = 0x13,
  kErrWriteFault = 0x1D,
  kErrGeneralFailure = 0x1F,
  kErrSharingViolation = 0x20,
};

// Result of a DOS call: ok, or the DOS error code. value carries AX on success
// (handle, byte count, segment...).
struct DosResult {
  bool ok = true;
  uint16_t error = 0;  // DosError when !ok
  uint32_t value = 0;  // result (for seek: the new 32-bit position)
  explicit operator bool() const { return ok; }
};

// DOS memory allocation result: the segment on success, else the size of the
// largest free block in paragraphs (as DOS reports it in BX).
struct DosAlloc {
  bool ok = false;
  uint16_t seg = 0;
  uint16_t largest = 0;
  uint16_t error = 0;
};

// Printer port status bits as interrupt 17h reports them in AH.
enum PrinterStatus : uint8_t {
  kPrnTimeout = 0x01,
  kPrnIoError = 0x08,
  kPrnSelected = 0x10,
  kPrnOutOfPaper = 0x20,
  kPrnAck = 0x40,
  kPrnNotBusy = 0x80,
  kPrnReady = kPrnNotBusy | kPrnSelected,  // 90h
};

// Where a redirected standard input comes from. The machine reads it as the
// program asks for bytes, never more than one ahead.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes of what is there now, without waiting: the count read, 0
  // when nothing has come yet, or -1 at the end (or on an error).
  virtual long read_now(uint8_t* dst, size_t n) = 0;
  // A descriptor that polls readable once read_now has something to give (a
  // byte or the end); -1 when read_now never answers 0.
  virtual int ready_fd() const { return -1; }
};

// Settings of one machine. Front ends fill them; tests change them.
struct Config {
  Adapter adapter = Adapter::VGA_Colour;
  MouseSetup mouse = MouseSetup::Present;
  // Conventional memory that DOS can hand out, in paragraphs, starting at
  // segment kFirstFreeSegment. The default leaves a realistic ~550 KB.
  uint16_t dos_memory_paragraphs = 0x8A00;
  // Where handle 4 and the BIOS printer port write: a host file path (bytes
  // appended), "|command" (piped to its standard input), or empty: no
  // printer (the port reports time-out and handle-4 writes fail). A target
  // that can't be opened or started, or refuses bytes, is a printer with an
  // I/O error; one that stops taking bytes is a busy printer. The terminal
  // front end fills it from the PC_PRINTER environment variable.
  //
  // The target is opened for a job and closed once the printer has been
  // idle for printer_timeout_ms (and when the machine ends), so each job is
  // one append to the file or one run of the command. A command runs in a
  // session of its own, with SIGPIPE and SIGXFSZ at their defaults and no
  // signal blocked, its standard output and error in a pipe the machine
  // reads (see printer_finish), and no other descriptor of ours.
  std::string printer;
  uint32_t printer_timeout_ms = 5000;
  // Tests: capture the printer's bytes in memory (see printer_bytes()); the
  // port reports ready unless printer_status says otherwise.
  bool capture_printer = false;
  // Tests: force the status the port reports before and after initialisation
  // (interrupt 17h functions 02h and 01h). Unset: derived from the setting.
  std::optional<uint8_t> printer_status;
  std::optional<uint8_t> printer_status_after_init;
  // The host directory that stands for DOS's current directory, taken at
  // the first file service. Every name resolves beneath it: a symlink whose
  // target leaves it is refused. The kernel resolves them where it has
  // openat2; where it has not, or a sandbox refuses it, the machine walks
  // them component by component by the same rule.
  std::filesystem::path directory = ".";
  // Tests: walk names component by component even where the kernel has
  // openat2.
  bool resolve_by_component = false;
  // Free space on the drive in bytes: writes that would grow the files past
  // it come up short, as on a full disk, and it shrinks as files grow.
  // Unset: only the host's own limits.
  std::optional<uint64_t> disk_free;
  // Standard input/output redirected (not the console). When stdout is
  // redirected, handle 1 and 2 writes go to stdout_sink instead of the screen;
  // when stdin is redirected, handle 0 reads (and DOS console input) take
  // its bytes first: from stdin_source when set, else from stdin_bytes.
  bool stdin_redirected = false;
  bool stdout_redirected = false;
  std::string stdin_bytes;
  std::shared_ptr<ByteSource> stdin_source;
  // Reported by interrupt 21h function 30h: major, minor.
  uint8_t dos_major = 6, dos_minor = 22;
};

// The printer's job time-out from a setting in seconds ("5", "0.5", up to
// an hour); the default for anything else.
uint32_t printer_timeout_ms_from(const char* seconds);

// First segment DOS hands out, and the end of conventional memory.
inline constexpr uint16_t kFirstFreeSegment = 0x1000;
inline constexpr uint16_t kConventionalEnd = 0xA000;

// Cursor as the BIOS keeps it for page 0.
struct CursorState {
  uint8_t row = 0, col = 0;        // 0-based
  uint8_t start = 6, end = 7;      // scan lines; start bit 5 (20h) hides it
  bool visible() const { return (start & 0x20) == 0 && start <= end; }
};

// What a front end needs to show the current screen.
struct Frame {
  uint8_t mode = 3;
  std::array<uint8_t, 4000> text{};        // page 0 of the text mode's memory
  CursorState cursor;
  std::array<uint8_t, 64000> pixels{};     // mode 13h
  std::array<uint8_t, 768> dac{};          // 6-bit R, G, B per entry
  uint8_t border = 0;
};

enum class Yield {
  KeyWait,      // a blocking key read with the buffer empty
  KeyPoll,      // a key test (or mouse poll) that found nothing
  Idle,         // a second empty poll with no time passed: the program does
                // nothing but wait for input
  Retrace,      // a read of port 3DAh that waits for the bits' next change
  Delay,        // a millisecond delay
  Output,       // work was done (file, device or video BIOS output); a chance
                // to present, never a wait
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
  void set_mode(uint8_t mode);
  // 0Fh: current mode, columns (AH) and active page (BH = 0).
  uint8_t get_mode() const { return mode_; }
  uint8_t get_columns() const { return mode_ == 0x13 ? 40 : 80; }
  // 01h: CH = start line (bit 5 hides), CL = end line.
  void set_cursor_shape(uint8_t start, uint8_t end);
  // 02h / 03h, page 0 only; row and column 0-based.
  void set_cursor_pos(uint8_t row, uint8_t col);
  CursorState get_cursor() const { return cursor_; }
  // 06h: scroll a window up by lines (0 clears it), filling with blanks in attr.
  // Rows and columns 0-based, inclusive.
  void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                 uint8_t right);
  // 09h: character and attribute, count times from the cursor (cursor stays).
  void write_char_attr(uint8_t ch, uint8_t attr, uint16_t count);
  // 0Ah: character only, keeping the cells' attributes.
  void write_char(uint8_t ch, uint16_t count);
  // 08h: character and attribute at the cursor.
  uint16_t read_char_attr() const;
  // 0Eh: teletype: CR, LF, BS, BEL handled; wraps at column 80 and scrolls
  // the screen at row 25 (new row in the attribute of the cell at the cursor).
  void teletype(uint8_t ch);
  // 0Bh: border colour.
  void set_border(uint8_t colour) { border_ = colour; }
  // 1010h / 1012h: one colour register / a block, 6-bit values R, G, B each.
  void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
  void set_dac_block(uint8_t first, uint16_t count, const uint8_t* rgb);
  std::array<uint8_t, 3> get_dac(uint8_t index) const;
  // 1130h: address of a font. Selector 3 gives the 8x8 font of characters
  // 00h to 7Fh (8 bytes a character, top row first, bit 7 the leftmost pixel).
  FarPtr font_info(uint8_t selector) const;
  // 1A00h: display combination code of the active display (BL):
  // 01h MDA, 02h CGA, 04h EGA colour, 07h VGA mono, 08h VGA colour,
  // 0Ah MCGA digital colour, 0Bh MCGA mono, 0Ch MCGA analog colour.
  // Returns 1Ah in AL when supported (always here).
  uint8_t display_combination() const;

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
  size_t keys_waiting() const { return keys_.size(); }

  // ---- interrupt 33h: mouse ---------------------------------------------
  // 00h: reset; returns 0 when no mouse (AX), else FFFFh. Resets counters.
  uint16_t mouse_reset();
  // 0Bh: motion counters since the last call, in mickeys, then cleared.
  // A poll: a yield point when nothing moved.
  std::pair<int16_t, int16_t> mouse_motion();
  // 1Ah / 1Bh: sensitivity (horizontal, vertical, double-speed threshold).
  void mouse_set_sensitivity(int16_t h, int16_t v, int16_t threshold);
  std::array<int16_t, 3> mouse_sensitivity() const { return mouse_speed_; }
  // Front ends add motion here.
  void add_mouse_motion(int dx, int dy);
  // A reset found the driver: the program has a mouse (front ends report
  // the host's mouse while this holds).
  bool mouse_installed() const { return mouse_installed_; }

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
  DosResult dos_open(std::string_view name, uint8_t mode);
  // 3Ch: create or truncate, opened for reading and writing. attr bit 0 makes
  // the new file read-only. An existing file is emptied only once the
  // handle holds its lock, so a refused create changes nothing; a directory
  // with no room for the new entry gives kErrTooManyOpenFiles, a
  // write-protected disk kErrWriteProtect.
  DosResult dos_create(std::string_view name, uint8_t attr = 0);
  // 3Fh: read up to len bytes; value = bytes read (0 at the end).
  DosResult dos_read(uint16_t handle, void* dst, uint16_t len);
  // The same into machine memory (the offset wraps inside its segment).
  DosResult dos_read_mem(uint16_t handle, FarPtr dst, uint16_t len);
  // 40h: write; value = bytes written, fewer than len when the disk is full
  // (or the printer stays busy). len 0 truncates a file at the current
  // position. On a write-protected disk nothing is written: the
  // write-protect error.
  DosResult dos_write(uint16_t handle, const void* src, uint16_t len);
  DosResult dos_write_mem(uint16_t handle, FarPtr src, uint16_t len);
  // 42h: origin 0 start, 1 current, 2 end; value = new position. A position
  // that DOS's 32 bits can't hold is refused, and the position stays.
  DosResult dos_seek(uint16_t handle, uint8_t origin, int32_t offset);
  // 3Eh.
  DosResult dos_close(uint16_t handle);
  // 4400h: device information word. Bit 7 set: a character device (bit 0
  // console input, bit 1 console output, bit 2 null, bit 3 clock); clear: a
  // file. Handles 0-2 are files when redirected.
  DosResult dos_device_info(uint16_t handle);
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
  uint8_t printer_status(uint16_t port = 0);
  uint8_t printer_init(uint16_t port = 0);
  // What the printer received (capture_printer), and the size of each
  // write that reached it.
  const std::string& printer_bytes() const { return printer_captured_; }
  const std::vector<size_t>& printer_writes() const { return printer_chunks_; }
  // Whether interrupt 17h function 01h has initialised port 0.
  bool printer_initialised() const { return printer_initialised_; }
  // A handle-4 write to a busy printer waits (a yield point: keys still come
  // in, into the keyboard buffer) until the printer has taken all the bytes
  // or has taken nothing for this long; then it returns what was taken, and
  // the next status reports the time-out. It looks at the target every
  // kPrinterPollUs, waiting on the host for it as long at most.
  static constexpr uint64_t kPrinterWaitUs = 3000000;
  static constexpr uint64_t kPrinterPollUs = 10000;
  // A target is open for a job now.
  bool printer_job_open() const { return printer_fd_ >= 0; }
  // Printer commands started and not yet seen to end (each is reaped as it
  // ends).
  size_t printer_commands_running() const;
  // Ends the job; a command still running gets up to kPrinterFinishMs to
  // end, and is then left to finish on its own. Returns what the user
  // should learn of the commands that failed or wrote messages (their last
  // lines, each command named), empty when there is nothing to tell; a
  // later call returns nothing more. The destructor calls it too.
  std::string printer_finish();
  static constexpr int kPrinterFinishMs = 2000;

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
  uint8_t mode() const { return mode_; }
  // Segment of the current text mode's memory (B000h in mode 7, else B800h).
  uint16_t text_segment() const { return mode_ == 7 ? kMonoText : kColourText; }
  void snapshot(Frame& out) const;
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
  static constexpr uint64_t kFramePeriodUs = 14286;   // 70 Hz
  static constexpr uint64_t kVRetraceUs = 1300;       // bit 3 set this long
  static constexpr uint64_t kLinePeriodUs = 32;       // display/retrace cycle
  static constexpr uint64_t kHRetraceUs = 6;

  // Hands control to the front end (a yield point). For Retrace and Delay,
  // until_us is the moment the machine waits for; time has reached it when
  // this returns.
  void yield(Yield why, uint64_t until_us);
  // Every file, device and video BIOS call costs this much machine time, so
  // a program that works between key polls is not taken for an idle one.
  static constexpr uint64_t kServiceCostUs = 1;

 private:
  struct OpenFile;
  struct Resolved;
  uint8_t retrace_bits(uint64_t t) const;
  void default_palette(uint8_t mode);
  void write_stdout(const void* data, size_t len);
  DosResult open_path(std::string_view name, uint8_t mode, bool create, uint8_t attr);
  uint16_t resolve(std::string_view name, Resolved& out) const;
  struct PrinterRun;
  DosResult printer_write(const void* data, size_t len);
  bool printer_open();
  bool printer_start(const std::string& command);
  void printer_end_job();
  uint8_t printer_probe();
  void printer_tick();
  void printer_account(PrinterRun& run);
  uint64_t printer_wake_us() const;

  Config cfg_;
  FrontEnd* fe_ = nullptr;
  std::vector<uint8_t> mem_;
  uint8_t mode_ = 3;
  CursorState cursor_;
  uint8_t border_ = 0;
  std::array<uint8_t, 768> dac_{};
  uint8_t dac_write_index_ = 0, dac_write_component_ = 0;
  std::deque<uint16_t> keys_;
  uint64_t keys_pushed_ = 0;
  int pending_extended_ = -1;  // scan code still owed by 07h/08h
  bool mouse_installed_ = false;
  int32_t mouse_dx_ = 0, mouse_dy_ = 0;
  std::array<int16_t, 3> mouse_speed_{50, 50, 50};
  uint64_t now_us_ = 0;
  uint64_t last_3da_read_ = UINT64_MAX;
  uint64_t writes_ = 0;             // memory writes, to tell work from waiting
  uint64_t writes_at_3da_ = 0;
  int idle_3da_changes_ = 0;        // bit changes polled through with no work
  uint64_t last_poll_us_ = UINT64_MAX;
  bool break_check_ = true;
  void service_cost();
  bool empty_poll();  // records an empty poll; true when it found the program idle
  uint32_t beeps_ = 0;
  mutable int dir_fd_ = -1;  // the directory that stands for the drive (O_PATH)
  mutable bool by_kernel_ = false;  // names resolve beneath it by openat2, else by component
  std::vector<std::unique_ptr<OpenFile>> files_;  // index = handle
  struct MemBlock {
    uint16_t seg, paras;
  };
  std::vector<MemBlock> blocks_;  // allocated, sorted by segment
  std::string printer_captured_;
  std::vector<size_t> printer_chunks_;
  bool printer_initialised_ = false;
  int printer_fd_ = -1;           // the open job's target, non-blocking
  uint64_t printer_last_us_ = 0;  // the job's last printer service
  bool printer_writing_ = false;  // a write waits on the target
  // Writes fail until the status is asked again or the job ends.
  bool printer_failed_ = false;
  // What the next status reports, 0 when nothing went wrong since the last.
  uint8_t printer_fault_ = 0;
  std::shared_ptr<PrinterRun> printer_run_;                // the open job's command
  std::vector<std::shared_ptr<PrinterRun>> printer_runs_;  // every command not yet seen to end
  std::vector<std::string> printer_notes_;                 // for printer_finish
  size_t printer_notes_dropped_ = 0;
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
