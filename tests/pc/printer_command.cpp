// A printer command for the printer tests, reading the printer's bytes on
// its standard input:
//   printer_command record DIR      each run's input, whole, in a new file
//                                   DIR/job-N (N = 1, 2, ...), which appears
//                                   once the input has ended
//   printer_command slow RATE FILE  appends its input to FILE, taking RATE
//                                   bytes a second; FILE appears once its
//                                   pipe is made one page, if nothing had
//                                   come into it yet
//   printer_command fds FILE        writes its open descriptors ("N target"
//                                   a line), its session ("session S of
//                                   P") and whether /dev/tty opens ("tty
//                                   yes" / "tty no") to FILE, then reads its
//                                   input to the end
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string read_all(int fd) {
  std::string all;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) all.append(buf, size_t(n));
    else if (n == 0 || errno != EINTR) return all;
  }
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

int record(const std::string& dir) {
  // The first number of no job and no job being written.
  int fd = -1;
  std::string name;
  for (int n = 1; fd < 0 && n < 100000; ++n) {
    name = dir + "/job-" + std::to_string(n);
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) continue;
    fd = ::open((name + ".part").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno != EEXIST) return 2;
  }
  if (fd < 0) return 2;
  const std::string input = read_all(STDIN_FILENO);
  if (!write_all(fd, input) || ::close(fd) != 0) return 2;
  return ::rename((name + ".part").c_str(), name.c_str()) == 0 ? 0 : 2;
}

int slow(long rate, const std::string& file) {
  if (rate <= 0) return 2;
  const size_t step = size_t(rate / 100 > 0 ? rate / 100 : 1);  // every 10 ms
  // A pipe of one page when nothing has come yet (else it stays as it is),
  // and then FILE.
  ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, 4096);
  int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out < 0) return 2;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, std::min(step, sizeof buf));
    if (n == 0) return 0;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    if (!write_all(out, std::string(buf, size_t(n)))) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int fds(const std::string& file) {
  std::string report;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 2;
  const int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    char target[512] = {};
    ssize_t n =
        ::readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
    report += std::string(e->d_name) + " " + (n > 0 ? std::string(target, size_t(n)) : "?") + "\n";
  }
  ::closedir(d);
  report += "session " + std::to_string(::getsid(0)) + " of " + std::to_string(::getpid()) + "\n";
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  report += tty >= 0 ? "tty yes\n" : "tty no\n";
  if (tty >= 0) ::close(tty);
  int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || !write_all(out, report) || ::close(out) != 0) return 2;
  read_all(STDIN_FILENO);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "record" && argc == 3) return record(argv[2]);
  if (mode == "slow" && argc == 4) return slow(std::atol(argv[2]), argv[3]);
  if (mode == "fds" && argc == 3) return fds(argv[2]);
  std::fprintf(stderr, "usage: printer_command record DIR | slow RATE FILE | fds FILE\n");
  return 2;
}
