// DOS file services on arbitrary names and arbitrary calls, in a directory
// that holds files, a sub-directory, a read-only file, a FIFO and symbolic
// links that stay inside it, lead out of it or loop. Whatever the calls,
// nothing outside the directory is created, changed or removed, the
// read-only file keeps its bytes, and no call blocks. The calls run twice,
// from the same directory: names resolved by the kernel (openat2) and
// walked component by component; both give the same answers.
//
// The input is a list of calls: a byte that picks the call, then its
// arguments (a name is a length byte and that many bytes).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSecret = "not for the program";
constexpr std::string_view kReadOnly = "read-only bytes";

class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool more() const { return i_ < n_; }
  uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  std::string_view bytes(size_t len) {
    len = std::min(len, n_ - i_);
    std::string_view s(reinterpret_cast<const char*>(d_ + i_), len);
    i_ += len;
    return s;
  }

 private:
  const uint8_t* d_;
  size_t n_, i_ = 0;
};

void make_fixture(const fs::path& top) {
  fs::remove_all(top / "root");
  fs::create_directories(top / "outside");
  fs::create_directories(top / "root" / "Sub");
  fuzz::write_file(top / "outside" / "SECRET.TXT", kSecret);
  fuzz::write_file(top / "root" / "README.TXT", "hello");
  fuzz::write_file(top / "root" / "Sub" / "INNER.DAT", "inner");
  fuzz::write_file(top / "root" / "RO.TXT", kReadOnly);
  ::chmod((top / "root" / "RO.TXT").c_str(), 0444);
  fs::create_directory_symlink("../outside", top / "root" / "OUT");
  fs::create_symlink("../outside/SECRET.TXT", top / "root" / "SECRET.LNK");
  fs::create_symlink("../outside/NEW.TXT", top / "root" / "NEW.LNK");
  fs::create_symlink(top / "outside", top / "root" / "ABS");
  fs::create_symlink("Sub/../README.TXT", top / "root" / "IN.LNK");
  fs::create_symlink("../IN.LNK", top / "root" / "Sub" / "UP.LNK");
  fs::create_symlink("../../root/README.TXT", top / "root" / "Sub" / "BACK.LNK");
  fs::create_symlink("OUT/NEW2.TXT", top / "root" / "VIA.LNK");
  fs::create_symlink("Sub/", top / "root" / "DOWN");
  fs::create_symlink("LOOP", top / "root" / "LOOP");
  fs::create_symlink("MADE.TXT", top / "root" / "MAKE.LNK");
  ::mkfifo((top / "root" / "PIPE").c_str(), 0666);
}

void check_outside(const fs::path& top) {
  for (const auto& e : fs::directory_iterator(top)) {
    const auto name = e.path().filename();
    if (name != "root" && name != "outside") fuzz::fail("a file created beside the directory");
  }
  for (const auto& e : fs::directory_iterator(top / "outside"))
    if (e.path().filename() != "SECRET.TXT") fuzz::fail("a file created outside the directory");
  struct stat st {};
  if (::lstat((top / "outside" / "SECRET.TXT").c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & 0777) != 0644)
    fuzz::fail("a file outside the directory removed or changed");
  if (fuzz::read_file(top / "outside" / "SECRET.TXT") != kSecret)
    fuzz::fail("a file outside the directory written");
  if (fuzz::read_file(top / "root" / "RO.TXT") != kReadOnly) fuzz::fail("a read-only file written");
}

// Fails when a scope lasts longer than any DOS call can without blocking.
class Blocked {
 public:
  ~Blocked() {
    if (std::chrono::steady_clock::now() - start_ > std::chrono::seconds(2))
      fuzz::fail("a DOS call blocked");
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The answers of the calls in data, on the directory root: each call's
// result and the bytes each read gave.
std::vector<uint32_t> run_calls(const fs::path& root, bool by_component, const uint8_t* data,
                                size_t size) {
  std::vector<uint32_t> answers;
  pc::Config cfg;
  cfg.directory = root;
  pc::Machine m(cfg);
  if (by_component) m.host_directory().resolve_by_component();
  // A read of the console waits for a key that nobody types: the run ends.
  fuzz::ScriptedKeys no_keys("");
  m.set_front_end(&no_keys);
  std::vector<uint16_t> handles;
  auto handle = [&](uint8_t b) -> uint16_t {
    return handles.empty() ? uint16_t(b % 8) : handles[b % handles.size()];
  };
  auto answer = [&](const pc::DosResult& r) {
    answers.push_back(r.ok ? r.value : 0x10000u | r.error);
    return r;
  };
  Input in(data, size);
  uint8_t buf[256];
  try {
    for (int calls = 0; in.more() && calls < 64; ++calls) {
      // The fuzzer's own time-out cannot see a call that blocks: its alarm
      // interrupts the call, which then fails. A call that took this long
      // was blocked.
      const Blocked watch;
      const uint8_t op = in.byte();
      switch (op % 6) {
        case 0: {
          const std::string name(in.bytes(in.byte() % 64));
          if (auto r = answer(m.dos_open(name, in.byte()))) handles.push_back(uint16_t(r.value));
          break;
        }
        case 1: {
          const std::string name(in.bytes(in.byte() % 64));
          if (auto r = answer(m.dos_create(name, in.byte() & 1)))
            handles.push_back(uint16_t(r.value));
          break;
        }
        case 2: {
          const uint16_t h = handle(in.byte());
          const std::string_view bytes = in.bytes(in.byte() % 32);
          answer(m.dos_write(h, bytes.data(), uint16_t(bytes.size())));
          break;
        }
        case 3: {
          const uint16_t h = handle(in.byte());
          if (auto r = answer(m.dos_read(h, buf, uint16_t(in.byte()))))
            answers.insert(answers.end(), buf, buf + r.value);
          break;
        }
        case 4:
          answer(m.dos_close(handle(in.byte())));
          break;
        case 5: {
          const uint16_t h = handle(in.byte());
          const uint8_t origin = in.byte() % 3;
          answer(m.dos_seek(h, origin, int8_t(in.byte())));
          break;
        }
      }
    }
  } catch (const fuzz::ScriptEnded&) {
    answers.push_back(0xFFFFFFFFu);
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir* dir = new fuzz::ScratchDir();
  static bool made = (::umask(022), make_fixture(dir->path()), true);
  (void)made;
  std::vector<uint32_t> answers[2];
  for (bool by_component : {false, true}) {
    answers[by_component] = run_calls(dir->path() / "root", by_component, data, size);
    check_outside(dir->path());
    make_fixture(dir->path());
  }
  if (answers[0] != answers[1])
    fuzz::fail("the kernel's resolution and the walk by component differ");
  return 0;
}
