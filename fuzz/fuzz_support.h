// What the fuzz targets share: a front end that types a script of keys into
// a program and stops it when the script is used up, the key codes a script
// byte stands for, a scratch directory, and checks of memory that must not
// change which cost a memcmp, not a comparison a byte.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/front_end.h"
#include "pc/machine.h"

// The harness's own checks: left out of the coverage that steers the fuzzer
// (and not inlined into code that counts), so they cost what they do and no
// more, and their comparisons do not pose as the program's.
#define FUZZ_CHECK __attribute__((noinline, no_sanitize("coverage")))

namespace fuzz {

// Thrown from a yield point when a program waits for a key and the script
// has none left: the run is over, like a user walking away.
struct ScriptEnded {};

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The key a script byte stands for: 00h-DFh the character with no scan code
// (Esc, Enter, Backspace and the control keys among them), E0h-FFh one of the
// extended keys below (character 0, the scan code).
inline std::pair<uint8_t, uint8_t> script_key(uint8_t b) {
  static constexpr std::array<uint8_t, 32> kScans = {
      0x48,
      0x50,
      0x4B,
      0x4D,
      0x49,
      0x51,
      0x47,
      0x4F,  // arrows, PgUp, PgDn, Home, End
      // Ins, Del, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home, Ctrl+PgUp
      0x52,
      0x53,
      0x73,
      0x74,
      0x75,
      0x76,
      0x77,
      0x84,
      0x3B,
      0x3C,
      0x3D,
      0x3E,
      0x3F,
      0x40,
      0x41,
      0x42,  // F1 to F8
      // F9, F10, F11, F12, Shift+Tab, and Esc, Enter, Space as scan codes alone
      0x43,
      0x44,
      0x85,
      0x86,
      0x0F,
      0x01,
      0x1C,
      0x39,
  };
  if (b >= 0xE0) return {0, kScans[b - 0xE0]};
  return {b, 0};
}

// Types `keys` into the program one key each time it waits for input, as a
// person does; when none are left, the next wait ends the run (ScriptEnded).
// A program that runs through `max_yields` yield points without ending is
// taken to hang.
class ScriptedKeys : public pc::FrontEnd {
 public:
  explicit ScriptedKeys(std::string_view keys, uint64_t max_yields = 4'000'000)
      : keys_(keys), max_yields_(max_yields) {}

  void on_yield(pc::Machine& m, pc::Yield why, uint64_t) override {
    if (++yields_ > max_yields_) fail("the program neither waits for a key nor ends");
    if (why != pc::Yield::KeyWait && why != pc::Yield::Idle) return;
    // A wait with keys in the buffer is the program's own affair.
    if (m.keys_waiting() > 0) return;
    if (!before_key()) return;
    if (next_ >= keys_.size()) throw ScriptEnded{};
    const auto [ch, scan] = script_key(uint8_t(keys_[next_++]));
    m.push_key(ch, scan);
  }

  // Called before each key is typed (and before the run ends for want of
  // keys): the place to check what the program shows while it waits.
  // Returns false to hold the key back this time.
  virtual bool before_key() { return true; }

  size_t keys_typed() const { return next_; }

 private:
  std::string_view keys_;
  size_t next_ = 0;
  uint64_t yields_ = 0;
  uint64_t max_yields_;
};

// Splits an input into a key script and the rest: the first byte is the
// script's length (0 to 255 keys).
inline std::pair<std::string_view, std::string_view> split_script(const uint8_t* data,
                                                                  size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  if (all.empty()) return {};
  const size_t n = std::min<size_t>(uint8_t(all[0]), all.size() - 1);
  return {all.substr(1, n), all.substr(1 + n)};
}

// A directory of its own under the system's temporary folder for the life of
// the process; the fuzzer runs one input at a time, so one is enough.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fail("no scratch directory");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) fail("cannot write a scratch file");
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Regions of machine memory filled with a known byte that must keep it: one
// copy out and one memcmp each, no comparison a byte in the target's own
// (instrumented) code.
class Watch {
 public:
  void add(pc::FarPtr at, uint32_t len) { regions_.push_back({at, len}); }
  // Fills every region with the byte.
  void arm(pc::Machine& m, uint8_t fill) {
    fill_ = fill;
    for (const auto& r : regions_) m.fill(r.at, fill, r.len);
  }
  bool intact(const pc::Machine& m) const {
    static std::vector<uint8_t> got, want;
    for (const auto& r : regions_) {
      got.resize(r.len);
      if (want.size() < r.len || want[0] != fill_)
        want.assign(std::max<size_t>(r.len, 0x10000), fill_);
      m.read_block(r.at, got.data(), r.len);
      if (std::memcmp(got.data(), want.data(), r.len) != 0) return false;
    }
    return true;
  }

 private:
  struct Region {
    pc::FarPtr at;
    uint32_t len;
  };
  std::vector<Region> regions_;
  uint8_t fill_ = 0;
};

}  // namespace fuzz
