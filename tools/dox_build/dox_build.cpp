// dox_build INPUT OUTPUT.cpp: builds KOR-DoX's embedded document from the
// text INPUT and writes it as a C++ source. Bad input stops with
// "INPUT:line: reason" (or "INPUT: reason" when the file itself cannot serve)
// and exit status 1, and leaves OUTPUT.cpp as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/dox_build/dox_builder.h"

namespace {

// The whole of a regular file, or the reason it cannot be had. The file is
// opened without waiting, so a FIFO or a device is refused, not waited on.
std::optional<std::string> read_text(const char* path, std::string& text) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  struct stat st;
  std::optional<std::string> reason;
  if (::fstat(fd, &st) != 0) {
    reason = std::string("cannot be read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    reason = "is a directory, not a text file";
  } else if (!S_ISREG(st.st_mode)) {
    reason = "is not a regular file";
  } else {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(buf, size_t(n));
    }
  }
  ::close(fd);
  return reason;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dox_build INPUT.txt OUTPUT.cpp\n";
    return 2;
  }
  std::string text;
  if (std::optional<std::string> reason = read_text(argv[1], text)) {
    std::cerr << argv[1] << ": " << *reason << "\n";
    return 1;
  }
  dox_build::BuildResult r = dox_build::build_document(text);
  if (!r.ok()) {
    std::cerr << dox_build::format_error(argv[1], *r.error) << "\n";
    return 1;
  }
  std::string source =
      dox_build::emit_cpp_source(r.document, std::filesystem::path(argv[1]).filename().string());
  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << source;
    if (!out.flush()) {
      std::cerr << tmp << ": cannot be written\n";
      out.close();
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot be written: " << std::strerror(errno) << "\n";
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
