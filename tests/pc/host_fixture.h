// Real host conditions for the file tests: a directory beside the run's, a
// printer that stops taking bytes, a file system of its own (small, with few
// entries, or read-only) mounted over a test's directory, a file whose
// every read and write fails with an I/O error, and a device in a file's
// place. The mounts live in a mount namespace private to the test process,
// so nothing outside it sees them. Root makes one directly; any other user
// makes it inside a user namespace of the process's own, where the user is
// still itself and may mount. A test that mounts starts with
// PC_SKIP_WITHOUT_PRIVATE_MOUNTS(): where the kernel allows neither, it is
// skipped, with the reason.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace pc::fixtures {

// An empty directory for the running test, named after it.
inline std::filesystem::path fresh_test_dir(const std::string& prefix) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');  // a parameterised test's "Name/1"
  auto dir = std::filesystem::temp_directory_path() /
             (prefix + "-" + std::to_string(::getpid()) + "-" + test);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A directory beside dir, which no name of a run in dir may reach.
struct OutsideDir {
  explicit OutsideDir(const std::filesystem::path& dir) : path(dir.string() + "-outside") {
    std::filesystem::create_directory(path);
  }
  ~OutsideDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// A FIFO as the printer, whose reader holds it open and takes nothing until
// asked: once its buffer of a page is full, the printer stops taking bytes.
class StalledPrinter {
 public:
  explicit StalledPrinter(const std::filesystem::path& fifo) : path(fifo) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader_, 0);
    capacity = ::fcntl(reader_, F_SETPIPE_SZ, 4096);
    EXPECT_GE(capacity, 4096);
  }
  ~StalledPrinter() { leave(); }
  // What the printer has received and not yet given up.
  std::string take() {
    std::string got(size_t(capacity) + 1, '\0');
    ssize_t n = ::read(reader_, got.data(), got.size());
    got.resize(n > 0 ? size_t(n) : 0);
    return got;
  }
  // The reader goes away.
  void leave() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }
  std::filesystem::path path;
  int capacity = 0;

 private:
  int reader_ = -1;
};

#ifdef PRINTER_COMMAND
// The tests' printer command (tests/pc/printer_command.cpp) with its
// arguments, as a printer setting.
inline std::string printer_command(const std::string& args) {
  return std::string("|") + PRINTER_COMMAND + " " + args;
}
#endif

// Waits in real time until done() holds, with a generous limit: what a
// printer command does happens beside the machine's own time.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A process that a printer command leaves running, known by the process id
// it wrote into a file ("echo $$ > FILE; exec ..."): ended with the test.
class Leftover {
 public:
  explicit Leftover(std::filesystem::path pid_file) : file_(std::move(pid_file)) {}
  ~Leftover() {
    if (pid() > 0) ::kill(pid(), SIGKILL);
  }
  // The process id, once the command has written it (0 until then).
  pid_t pid() {
    if (pid_ == 0) {
      const std::string text = file_bytes(file_);
      if (!text.empty() && text.back() == '\n') pid_ = pid_t(std::stol(text));
    }
    return pid_;
  }
  // Its state letter in /proc (R, S, Z...), or 0 once it is gone (reaped).
  char state() {
    std::ifstream f("/proc/" + std::to_string(pid()) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
  }

 private:
  std::filesystem::path file_;
  pid_t pid_ = 0;
};

class PrivateMount {
 public:
  // Why this process can't have mounts of its own, or "" when it can. The
  // namespace is made on the first call, which must come before the run's
  // worker thread starts: a thread sees the namespace it was started in,
  // and a process with more than one thread can't enter a user namespace.
  static const std::string& unavailable() {
    static const std::string why = []() -> std::string {
      auto tasks = std::filesystem::directory_iterator("/proc/self/task");
      if (std::distance(tasks, {}) != 1) return "another thread runs already";
      const uid_t uid = ::geteuid();
      const gid_t gid = ::getegid();
      // Root (or a process allowed to mount) makes the mount namespace
      // directly; any other makes it inside a user namespace.
      if (::unshare(CLONE_NEWNS) != 0) {
        const std::string direct = std::strerror(errno);
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
          return "unshare of a mount namespace: " + direct +
                 "; of a user namespace: " + std::strerror(errno);
        // The user and its group map to themselves; the group map may be
        // written only once setgroups is denied.
        auto put = [](const char* file, const std::string& line) {
          std::ofstream out(file);
          return bool(out << line << std::flush);
        };
        const std::string user = std::to_string(uid) + " " + std::to_string(uid) + " 1";
        const std::string group = std::to_string(gid) + " " + std::to_string(gid) + " 1";
        if (!put("/proc/self/uid_map", user) || !put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/gid_map", group))
          return "the user namespace refused its map of the user and group";
      }
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making the mounts private: ") + std::strerror(errno);
      return "";
    }();
    return why;
  }

  // tmpfs over dir, with mount options such as "size=8k" or "nr_inodes=2".
  static PrivateMount tmpfs(const std::filesystem::path& dir, const std::string& options) {
    return PrivateMount(dir, "tmpfs", "tmpfs", options.c_str(), 0);
  }
  // The process's own memory file bound over the file name: a regular file
  // whose reads and writes at the low offsets fail with EIO (nothing is
  // mapped there).
  static PrivateMount failing_file(const std::filesystem::path& file) {
    std::ofstream(file).put('\0');
    return PrivateMount(file, "/proc/self/mem", nullptr, nullptr, MS_BIND);
  }
  // The null device bound over the file name: a character device where a
  // regular file was, made without mknod.
  static PrivateMount device(const std::filesystem::path& file) {
    std::ofstream{file};
    return PrivateMount(file, "/dev/null", nullptr, nullptr, MS_BIND);
  }

  PrivateMount(PrivateMount&& other) noexcept : target_(std::move(other.target_)) {
    other.target_.clear();
  }
  PrivateMount& operator=(PrivateMount&&) = delete;
  ~PrivateMount() {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }

  // Makes the file system read-only from now on.
  void read_only() {
    ASSERT_EQ(::mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }

 private:
  PrivateMount(const std::filesystem::path& target, const char* source, const char* type,
               const char* options, unsigned long flags) {
    if (!unavailable().empty()) {
      ADD_FAILURE() << "no mount namespace of our own: " << unavailable();
      return;
    }
    if (::mount(source, target.c_str(), type, flags, options) != 0) {
      ADD_FAILURE() << "mount " << source << " on " << target << ": " << std::strerror(errno);
      return;
    }
    target_ = target;
  }

  std::filesystem::path target_;
};

}  // namespace pc::fixtures

// Skips the test, saying why, where the process can't have mounts of its own.
#define PC_SKIP_WITHOUT_PRIVATE_MOUNTS()                                                    \
  do {                                                                                      \
    if (const std::string& why = ::pc::fixtures::PrivateMount::unavailable(); !why.empty()) \
      GTEST_SKIP() << "no mount namespace of our own: " << why;                             \
  } while (0)
