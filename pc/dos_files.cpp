// DOS file services: names beneath the drive's directory, handles, open,
// create, read, write, seek, close, device information, the DOS errors of
// the host's, and the drive's free space.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/machine_internal.h"

namespace pc {

namespace {

constexpr int kMaxHandles = 20;

// The DOS error for a host error. A full disk on a write is no error but a
// short write (dos_write); met here, ENOSPC is a create that found no room
// for the new entry.
uint16_t dos_error_from_errno(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: return kErrTooManyOpenFiles;
    case EWOULDBLOCK: return kErrSharingViolation;
    case EROFS: return kErrWriteProtect;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EXDEV:   // the name leads out of the directory
    case ELOOP:
    case ENXIO:   // a FIFO without a reader, a socket
    case ETXTBSY:
    case ENOSYS:  // no way to resolve a name safely: refuse it
      return kErrAccessDenied;
    default: return kErrGeneralFailure;  // EIO and every other disk error
  }
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (std::toupper(ca) != std::toupper(cb)) return false;
  }
  return true;
}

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

int open_beneath(int dirfd, bool by_kernel, const std::string& rel, int flags, mode_t mode = 0) {
  return by_kernel ? open_by_kernel(dirfd, rel, flags, mode) : open_by_component(dirfd, rel, flags, mode);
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
    if (iequal(e->d_name, want) && (!found || std::string_view(e->d_name) < *found)) found = e->d_name;
  }
  ::closedir(d);
  return found;
}

}  // namespace

struct Machine::Resolved {
  std::string rel;             // the host's spelling, relative to the directory
  bool exists = false;         // the last component has an entry (maybe a symlink)
  bool parent_writable = true; // the directory that holds it lacks no owner-write bit
};

uint16_t Machine::resolve(std::string_view name, Resolved& out) const {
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
  // The directory is taken at the first file service and kept for the run.
  if (dir_fd_ < 0) {
    dir_fd_ = ::open(cfg_.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return kErrPathNotFound;
    by_kernel_ = !cfg_.resolve_by_component && kernel_resolves_beneath(dir_fd_);
  }
  // Each component as the host spells it. Finding a name needs only the
  // right to search its directory; the open that follows resolves it again
  // beneath the directory.
  std::string rel;
  for (size_t i = 0; i < clean.size(); ++i) {
    bool last = i + 1 == clean.size();
    int dir = rel.empty() ? dir_fd_ : open_beneath(dir_fd_, by_kernel_, rel, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno == ENOENT ? uint16_t(kErrPathNotFound) : dos_error_from_errno(errno);
    if (last) {
      struct stat st {};
      out.parent_writable = ::fstat(dir, &st) == 0 && (st.st_mode & S_IWUSR);
    }
    std::optional<std::string> found = find_entry(dir, clean[i]);
    if (dir != dir_fd_) ::close(dir);
    if (!found && !last) return kErrPathNotFound;
    if (last) out.exists = found.has_value();
    if (!rel.empty()) rel += '/';
    rel += found ? *found : clean[i];
  }
  out.rel = std::move(rel);
  return 0;
}

DosResult Machine::open_path(std::string_view name, uint8_t mode, bool create, uint8_t attr) {
  service_cost();
  uint8_t access = mode & 7;
  if (access > 2) return fail(kErrInvalidAccess);
  // Devices by name.
  std::string base(name);
  if (auto p = base.find_last_of("\\/"); p != std::string::npos) base = base.substr(p + 1);
  if (auto p = base.find('.'); p != std::string::npos) base = base.substr(0, p);
  OpenFile::Kind dev = OpenFile::File;
  if (iequal(base, "PRN") || iequal(base, "LPT1")) dev = OpenFile::Printer;
  else if (iequal(base, "CON")) dev = OpenFile::ConsoleOut;
  else if (iequal(base, "NUL")) dev = OpenFile::Null;
  else if (iequal(base, "AUX") || iequal(base, "COM1")) dev = OpenFile::Aux;

  int handle = -1;
  for (int h = 0; h < kMaxHandles; ++h) {
    if (h >= int(files_.size())) files_.resize(size_t(h) + 1);
    if (!files_[h]) {
      handle = h;
      break;
    }
  }
  if (handle < 0) return fail(kErrTooManyOpenFiles);

  auto f = std::make_unique<OpenFile>();
  f->access = create ? 2 : access;
  if (dev != OpenFile::File) {
    f->kind = dev;
    files_[handle] = std::move(f);
    return okv(uint32_t(handle));
  }
  Resolved where;
  if (uint16_t err = resolve(name, where)) return fail(err);
  if (!where.exists && !create) return fail(kErrFileNotFound);
  // Non-blocking, so that a FIFO or a device returns at once to be refused.
  const int flags = (create || access == 2 ? O_RDWR : access == 1 ? O_WRONLY : O_RDONLY) |
                    O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  bool created = false;
  bool write_protected = false;
  if (where.exists) {
    fd = open_beneath(dir_fd_, by_kernel_, where.rel, flags);
    // As on a write-protected disk, an existing file opens for writing; its
    // writes are refused.
    if (fd < 0 && errno == EROFS && !create) {
      fd = open_beneath(dir_fd_, by_kernel_, where.rel, (flags & ~O_ACCMODE) | O_RDONLY);
      write_protected = fd >= 0;
    }
  }
  // A new file; or a dangling symlink, whose target is created only where
  // it stays inside the directory.
  if (create && (!where.exists || (fd < 0 && errno == ENOENT))) {
    if (!where.parent_writable) return fail(kErrAccessDenied);
    fd = open_beneath(dir_fd_, by_kernel_, where.rel, flags | O_CREAT, (attr & 1) ? 0444 : 0666);
    created = fd >= 0;
  }
  if (fd < 0) return fail(dos_error_from_errno(errno));
  auto refuse = [&](uint16_t err) {
    ::close(fd);
    return fail(err);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(dos_error_from_errno(errno));
  if (!S_ISREG(st.st_mode)) return refuse(kErrAccessDenied);
  // The DOS read-only attribute is the owner's write bit.
  bool wants_write = create || access != 0;
  if (!created && wants_write && !(st.st_mode & S_IWUSR)) return refuse(kErrAccessDenied);
  uint8_t share = (mode >> 4) & 7;
  int lock = (create || share == 1 || share == 2) ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) return refuse(kErrSharingViolation);
  // A create empties the file only now that it holds the lock.
  if (create && !created && st.st_size > 0) {
    if (::ftruncate(fd, 0) != 0) return refuse(dos_error_from_errno(errno));
    if (cfg_.disk_free) *cfg_.disk_free += uint64_t(st.st_size);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f->fd = fd;
  f->kind = OpenFile::File;
  f->write_protected = write_protected;
  files_[handle] = std::move(f);
  return okv(uint32_t(handle));
}

DosResult Machine::dos_open(std::string_view name, uint8_t mode) {
  return open_path(name, mode, false, 0);
}

DosResult Machine::dos_create(std::string_view name, uint8_t attr) {
  return open_path(name, 0x02, true, attr);
}

DosResult Machine::dos_read(uint16_t handle, void* dst, uint16_t len) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  auto* out = static_cast<uint8_t*>(dst);
  switch (f.kind) {
    case OpenFile::File: {
      if (f.access == 1) return fail(kErrAccessDenied);
      size_t total = 0;
      while (total < len) {
        ssize_t n = ::read(f.fd, out + total, len - total);
        if (n < 0) {
          if (errno == EINTR) continue;
          return fail(dos_error_from_errno(errno));
        }
        if (n == 0) break;
        total += size_t(n);
      }
      return okv(uint32_t(total));
    }
    case OpenFile::ConsoleIn:
    case OpenFile::ConsoleOut: {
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
          if (n > 0)
            total += size_t(n);
          else if (n < 0)
            stdin_end_ = true;
          else
            stdin_wait();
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
    default: return okv(0);
  }
}

DosResult Machine::dos_read_mem(uint16_t handle, FarPtr dst, uint16_t len) {
  std::vector<uint8_t> buf(len);
  auto r = dos_read(handle, buf.data(), len);
  if (r.ok) write_block(dst, buf.data(), r.value);
  return r;
}

DosResult Machine::dos_write(uint16_t handle, const void* src, uint16_t len) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  switch (f.kind) {
    case OpenFile::File: {
      if (f.access == 0) return fail(kErrAccessDenied);
      if (f.write_protected) return fail(kErrWriteProtect);
      struct stat st {};
      off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
      if (pos < 0 || ::fstat(f.fd, &st) != 0) return fail(dos_error_from_errno(errno));
      const uint64_t size = uint64_t(st.st_size), at = uint64_t(pos);
      if (len == 0) {
        if (::ftruncate(f.fd, pos) != 0) return fail(dos_error_from_errno(errno));
        if (cfg_.disk_free) {
          if (at < size) *cfg_.disk_free += size - at;
          else *cfg_.disk_free -= std::min(*cfg_.disk_free, at - size);
        }
        return okv(0);
      }
      size_t want = len;
      if (cfg_.disk_free) {
        // The file may grow by the free space, no further.
        const uint64_t reach = size + *cfg_.disk_free;
        if (at + len > reach) want = at >= reach ? 0 : size_t(reach - at);
      }
      size_t total = 0;
      auto* in = static_cast<const uint8_t*>(src);
      while (total < want) {
        ssize_t n = ::write(f.fd, in + total, want - total);
        if (n < 0) {
          if (errno == EINTR) continue;
          // A full disk, a quota or a size limit: a short write.
          if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;
          if (total > 0) break;
          return fail(dos_error_from_errno(errno));
        }
        if (n == 0) break;
        total += size_t(n);
      }
      if (cfg_.disk_free && at + total > size)
        *cfg_.disk_free -= std::min(*cfg_.disk_free, at + total - size);
      return okv(uint32_t(total));
    }
    case OpenFile::ConsoleIn:
    case OpenFile::ConsoleOut: write_stdout(src, len); return okv(len);
    case OpenFile::Printer: return printer_write(src, len);
    case OpenFile::Null:
    case OpenFile::Aux: return okv(len);
  }
  return fail(kErrInvalidHandle);
}

DosResult Machine::dos_write_mem(uint16_t handle, FarPtr src, uint16_t len) {
  std::vector<uint8_t> buf(len);
  read_block(src, buf.data(), len);
  return dos_write(handle, buf.data(), len);
}

DosResult Machine::dos_seek(uint16_t handle, uint8_t origin, int32_t offset) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  if (f.kind != OpenFile::File) return okv(0);
  if (origin > 2) return fail(kErrInvalidFunction);
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t was = ::lseek(f.fd, 0, SEEK_CUR);
  off_t pos = ::lseek(f.fd, offset, whence);
  if (pos < 0) return fail(kErrInvalidFunction);
  if (uint64_t(pos) > std::numeric_limits<uint32_t>::max()) {
    ::lseek(f.fd, was, SEEK_SET);
    return fail(kErrInvalidFunction);
  }
  return okv(uint32_t(pos));
}

DosResult Machine::dos_close(uint16_t handle) {
  service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  files_[handle].reset();
  return okv(0);
}

DosResult Machine::dos_device_info(uint16_t handle) {
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  switch (f.kind) {
    case OpenFile::ConsoleIn:
      return okv(cfg_.stdin_redirected && handle == 0 ? 0x0002 : 0x80D3);
    case OpenFile::ConsoleOut:
      return okv(cfg_.stdout_redirected && (handle == 1 || handle == 2) ? 0x0002 : 0x80D3);
    case OpenFile::Printer: return okv(0xA8C0);
    case OpenFile::Aux: return okv(0x80C0);
    case OpenFile::Null: return okv(0x80C4);
    case OpenFile::File: return okv(0x0002);
  }
  return fail(kErrInvalidHandle);
}

}  // namespace pc
