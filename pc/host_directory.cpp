// The drive's host directory: DOS names found and opened beneath it, and
// the DOS errors of the host's.
#include "pc/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pc/types.h"

namespace pc {

bool dos_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (std::toupper(ca) != std::toupper(cb)) return false;
  }
  return true;
}

namespace {

// The symlinks one resolution may follow, as the kernel's limit.
constexpr int kMaxLinks = 40;

int openat_retrying(int dirfd, const char* name, int flags, mode_t mode) {
  for (;;) {
    int fd = ::openat(dirfd, name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Whether the kernel resolves names beneath a directory itself (openat2):
// a kernel without it answers ENOSYS, a sandbox that refuses it EPERM or
// ENOSYS. Any failure leaves it to open_by_component, which is safe too.
bool kernel_resolves_beneath(int dirfd) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dirfd, ".", &how, sizeof how);
  if (fd < 0) return false;
  ::close(int(fd));
  return true;
}

// Opens rel (relative to dirfd) by the kernel's rule that no step of the
// resolution may leave dirfd: "..", an absolute name or a symlink that
// leads out fails with EXDEV, whenever and however the directory changes.
int open_by_kernel(int dirfd, const std::string& rel, int flags, mode_t mode) {
  open_how how{};
  how.flags = uint64_t(unsigned(flags));
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int tries = 0;; ++tries) {
    long fd = ::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) return int(fd);
    // EAGAIN: a rename raced the resolution; the kernel asks for a retry.
    if (errno == EINTR || (errno == EAGAIN && tries < 16)) continue;
    return -1;
  }
}

// The components of path put in front of those still to resolve. A
// trailing slash stands for "." (what it names must be a directory).
void put_in_front(std::deque<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (!parts.empty() && path.back() == '/') parts.emplace_back(".");
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The target of the symlink name in dirfd ("" with dirfd an O_PATH
// descriptor of the link itself).
bool read_link(int dirfd, const char* name, std::string& target) {
  char buf[PATH_MAX];
  ssize_t n = ::readlinkat(dirfd, name, buf, sizeof buf);
  if (n < 0) return false;
  if (size_t(n) == sizeof buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buf, size_t(n));
  return true;
}

// The same rule as open_by_kernel's where the kernel has no openat2: one
// component at a time from dirfd, the kernel never following a symlink.
// Each symlink is read and followed here while it stays inside: an absolute
// target, or a ".." above dirfd, fails with EXDEV, more than kMaxLinks
// links with ELOOP. A ".." goes back to the directory the walk came from,
// held open, so a directory moved meanwhile leads nowhere else. The last
// component opens with flags (and O_NOFOLLOW).
int open_by_component(int dirfd, const std::string& rel, int flags, mode_t mode) {
  std::vector<int> walked;  // the directories below dirfd, innermost last
  struct CloseAll {
    std::vector<int>& fds;
    ~CloseAll() {
      const int e = errno;
      for (int fd : fds) ::close(fd);
      errno = e;
    }
  } close_all{walked};
  auto here = [&] { return walked.empty() ? dirfd : walked.back(); };
  std::deque<std::string> todo;
  put_in_front(todo, rel);
  if (todo.empty()) {
    errno = ENOENT;
    return -1;
  }
  int links = 0;
  auto follow = [&](const std::string& target) {
    if (++links > kMaxLinks) errno = ELOOP;
    else if (target.empty()) errno = ENOENT;
    else if (target[0] == '/') errno = EXDEV;
    else {
      put_in_front(todo, target);
      return true;
    }
    return false;
  };
  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    const bool last = todo.empty();
    if (name == "..") {
      if (walked.empty()) {
        errno = EXDEV;
        return -1;
      }
      ::close(walked.back());
      walked.pop_back();
      if (!last) continue;
      name = ".";
    } else if (name == "." && !last) {
      continue;
    }
    if (!last) {
      int fd = openat_retrying(here(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
      if (fd < 0) return -1;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        walked.push_back(fd);
        continue;
      }
      std::string target;
      bool read = S_ISLNK(st.st_mode) && read_link(fd, "", target);
      if (!S_ISLNK(st.st_mode)) errno = ENOTDIR;
      ::close(fd);
      if (!read || !follow(target)) return -1;
      continue;
    }
    int fd = openat_retrying(here(), name.c_str(), flags | O_NOFOLLOW, mode);
    const int err = errno;
    if (fd >= 0) {
      // O_PATH with O_NOFOLLOW opens a symlink itself.
      struct stat st {};
      if (!(flags & O_PATH) || ::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return fd;
      ::close(fd);
    } else if (err != ELOOP && err != ENOTDIR) {
      return -1;
    }
    // The last component may be a symlink: follow it, or fail as the open did.
    std::string target;
    if (!read_link(here(), name.c_str(), target)) {
      errno = fd >= 0 ? errno : err;
      return -1;
    }
    if (!follow(target)) return -1;
  }
  errno = ENOENT;
  return -1;
}

// The spelling of the entry of directory dir (an O_PATH descriptor) that
// matches want regardless of case: want itself where it is there, which
// needs no listing, else the first of the matches in byte order, whatever
// order the file system lists them in. A directory that can't be listed
// has no other spelling.
std::optional<std::string> find_entry(int dir, const std::string& want) {
  struct stat st {};
  if (::fstatat(dir, want.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return want;
  int list = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) return std::nullopt;
  DIR* d = ::fdopendir(list);
  if (!d) {
    ::close(list);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (dos_names_equal(e->d_name, want) && (!found || std::string_view(e->d_name) < *found))
      found = e->d_name;
  }
  ::closedir(d);
  return found;
}

}  // namespace

HostDirectory::~HostDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

uint16_t HostDirectory::dos_error(int e) {
  switch (e) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
      return kErrTooManyOpenFiles;
    case EWOULDBLOCK:
      return kErrSharingViolation;
    case EROFS:
      return kErrWriteProtect;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EXDEV:  // the name leads out of the directory
    case ELOOP:
    case ENXIO:  // a FIFO without a reader, a socket
    case ETXTBSY:
    case ENOSYS:  // no way to resolve a name safely: refuse it
      return kErrAccessDenied;
    default:
      return kErrGeneralFailure;  // EIO and every other disk error
  }
}

uint16_t HostDirectory::resolve(std::string_view name, Name& out) {
  if (auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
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
  // ".." stops at the directory that stands for the drive, as at a root.
  std::vector<std::string> clean;
  for (auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!clean.empty()) clean.pop_back();
      continue;
    }
    clean.push_back(p);
  }
  if (clean.empty()) return kErrFileNotFound;
  // The directory is taken at the first name resolved and kept for the run.
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return kErrPathNotFound;
    by_kernel_ = !by_component_ && kernel_resolves_beneath(fd_);
  }
  // Each component as the host spells it. Finding a name needs only the
  // right to search its directory; the open that follows resolves it again
  // beneath the directory.
  std::string rel;
  for (size_t i = 0; i < clean.size(); ++i) {
    bool last = i + 1 == clean.size();
    int dir = rel.empty() ? fd_ : open(rel, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno == ENOENT ? uint16_t(kErrPathNotFound) : dos_error(errno);
    if (last) {
      struct stat st {};
      out.parent_writable = ::fstat(dir, &st) == 0 && (st.st_mode & S_IWUSR);
    }
    std::optional<std::string> found = find_entry(dir, clean[i]);
    if (dir != fd_) ::close(dir);
    if (!found && !last) return kErrPathNotFound;
    if (last) out.exists = found.has_value();
    if (!rel.empty()) rel += '/';
    rel += found ? *found : clean[i];
  }
  out.rel = std::move(rel);
  return 0;
}

int HostDirectory::open(const std::string& rel, int flags, mode_t mode) {
  return by_kernel_ ? open_by_kernel(fd_, rel, flags, mode)
                    : open_by_component(fd_, rel, flags, mode);
}

}  // namespace pc
