// The settings of one machine: its display adapter and mouse, its memory,
// its drive, its printer and its standard input and output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pc {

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
  Present,     // driver installed, reset answers "present"
  NullVector,  // interrupt 33h vector is 0000:0000
  IretVector,  // vector points at a bare IRET (CFh)
  ResetFails,  // a driver is hooked but its reset reports no mouse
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

// First segment DOS hands out, and the end of conventional memory.
inline constexpr uint16_t kFirstFreeSegment = 0x1000;
inline constexpr uint16_t kConventionalEnd = 0xA000;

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
  // signal blocked, its standard output and error in a pipe that a thread
  // of the command's own reads (what it kept is told by
  // Machine::printer_finish), and no other descriptor of ours.
  std::string printer;
  uint32_t printer_timeout_ms = 5000;
  // The host directory that stands for DOS's current directory, taken at
  // the first name resolved (host_directory.h). Every name resolves beneath
  // it: a symlink whose target leaves it is refused. The kernel resolves
  // them where it has openat2; where it has not, or a sandbox refuses it,
  // they are walked component by component by the same rule.
  std::filesystem::path directory = ".";
  // Free space on the drive in bytes: writes that would grow the files past
  // it come up short, as on a full disk, and it shrinks as files grow.
  // Unset: only the host's own limits.
  std::optional<uint64_t> disk_free;
  // Standard input/output redirected (not the console). When stdout is
  // redirected, handle 1 and 2 writes go to Machine::stdout_bytes instead of
  // the screen; when stdin is redirected, handle 0 reads (and DOS console
  // input) take its bytes first, from stdin_source (without one, an input
  // that has ended).
  bool stdin_redirected = false;
  bool stdout_redirected = false;
  std::shared_ptr<ByteSource> stdin_source;
  // Reported by interrupt 21h function 30h: major, minor.
  uint8_t dos_major = 6, dos_minor = 22;
};

// The printer's job time-out from a setting in seconds ("5", "0.5", up to
// an hour); the default for anything else.
uint32_t printer_timeout_ms_from(const char* seconds);

}  // namespace pc
