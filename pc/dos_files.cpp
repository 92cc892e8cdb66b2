// DOS file services: handles, the devices by name, open, create, read,
// write, seek, close, device information, and the drive's free space.
#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "pc/host_directory.h"
#include "pc/machine.h"
#include "pc/machine_internal.h"

namespace pc {

struct DosFiles::OpenFile {
  enum Kind { ConsoleIn, ConsoleOut, Aux, Printer, Null, File } kind = File;
  int fd = -1;
  uint8_t access = 2;  // 0 read, 1 write, 2 both
  // Opened for writing on a disk that is write-protected (a read-only host
  // file system): the host file is open for reading only, and every write
  // fails with the write-protect error.
  bool write_protected = false;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

DosFiles::DosFiles(Machine& m, HostDirectory& directory) : m_(m), directory_(directory) {
  files_.resize(5);
  auto make = [&](int h, OpenFile::Kind k, uint8_t access) {
    files_[h] = std::make_unique<OpenFile>();
    files_[h]->kind = k;
    files_[h]->access = access;
  };
  make(0, OpenFile::ConsoleIn, 0);
  make(1, OpenFile::ConsoleOut, 1);
  make(2, OpenFile::ConsoleOut, 1);
  make(3, OpenFile::Aux, 2);
  make(4, OpenFile::Printer, 1);
}

DosFiles::~DosFiles() = default;

void DosFiles::close_all() { files_.clear(); }

DosResult DosFiles::open_path(std::string_view name, uint8_t mode, bool create, uint8_t attr) {
  m_.service_cost();
  uint8_t access = mode & 7;
  if (access > 2) return fail(kErrInvalidAccess);
  // Devices by name.
  std::string base(name);
  if (auto p = base.find_last_of("\\/"); p != std::string::npos) base = base.substr(p + 1);
  if (auto p = base.find('.'); p != std::string::npos) base = base.substr(0, p);
  OpenFile::Kind dev = OpenFile::File;
  if (dos_names_equal(base, "PRN") || dos_names_equal(base, "LPT1")) dev = OpenFile::Printer;
  else if (dos_names_equal(base, "CON")) dev = OpenFile::ConsoleOut;
  else if (dos_names_equal(base, "NUL")) dev = OpenFile::Null;
  else if (dos_names_equal(base, "AUX") || dos_names_equal(base, "COM1")) dev = OpenFile::Aux;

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
  HostDirectory::Name where;
  if (uint16_t err = directory_.resolve(name, where)) return fail(err);
  if (!where.exists && !create) return fail(kErrFileNotFound);
  // Non-blocking, so that a FIFO or a device returns at once to be refused.
  const int flags = (create || access == 2 ? O_RDWR
                     : access == 1         ? O_WRONLY
                                           : O_RDONLY) |
                    O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  bool created = false;
  bool write_protected = false;
  if (where.exists) {
    fd = directory_.open(where.rel, flags);
    // As on a write-protected disk, an existing file opens for writing; its
    // writes are refused.
    if (fd < 0 && errno == EROFS && !create) {
      fd = directory_.open(where.rel, (flags & ~O_ACCMODE) | O_RDONLY);
      write_protected = fd >= 0;
    }
  }
  // A new file; or a dangling symlink, whose target is created only where
  // it stays inside the directory.
  if (create && (!where.exists || (fd < 0 && errno == ENOENT))) {
    if (!where.parent_writable) return fail(kErrAccessDenied);
    fd = directory_.open(where.rel, flags | O_CREAT, (attr & 1) ? 0444 : 0666);
    created = fd >= 0;
  }
  if (fd < 0) return fail(HostDirectory::dos_error(errno));
  auto refuse = [&](uint16_t err) {
    ::close(fd);
    return fail(err);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(HostDirectory::dos_error(errno));
  if (!S_ISREG(st.st_mode)) return refuse(kErrAccessDenied);
  // The DOS read-only attribute is the owner's write bit.
  bool wants_write = create || access != 0;
  if (!created && wants_write && !(st.st_mode & S_IWUSR)) return refuse(kErrAccessDenied);
  uint8_t share = (mode >> 4) & 7;
  int lock = (create || share == 1 || share == 2) ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) return refuse(kErrSharingViolation);
  // A create empties the file only now that it holds the lock.
  if (create && !created && st.st_size > 0) {
    if (::ftruncate(fd, 0) != 0) return refuse(HostDirectory::dos_error(errno));
    if (m_.config().disk_free) *m_.config().disk_free += uint64_t(st.st_size);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f->fd = fd;
  f->kind = OpenFile::File;
  f->write_protected = write_protected;
  files_[handle] = std::move(f);
  return okv(uint32_t(handle));
}

DosResult DosFiles::open(std::string_view name, uint8_t mode) {
  return open_path(name, mode, false, 0);
}

DosResult DosFiles::create(std::string_view name, uint8_t attr) {
  return open_path(name, 0x02, true, attr);
}

DosResult DosFiles::read(uint16_t handle, void* dst, uint16_t len) {
  m_.service_cost();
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
          return fail(HostDirectory::dos_error(errno));
        }
        if (n == 0) break;
        total += size_t(n);
      }
      return okv(uint32_t(total));
    }
    case OpenFile::ConsoleIn:
    case OpenFile::ConsoleOut:
      return m_.read_console(handle, out, len);
    default:
      return okv(0);
  }
}

DosResult DosFiles::write(uint16_t handle, const void* src, uint16_t len) {
  m_.service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  switch (f.kind) {
    case OpenFile::File: {
      if (f.access == 0) return fail(kErrAccessDenied);
      if (f.write_protected) return fail(kErrWriteProtect);
      struct stat st {};
      off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
      if (pos < 0 || ::fstat(f.fd, &st) != 0) return fail(HostDirectory::dos_error(errno));
      const uint64_t size = uint64_t(st.st_size), at = uint64_t(pos);
      std::optional<uint64_t>& disk_free = m_.config().disk_free;
      if (len == 0) {
        if (::ftruncate(f.fd, pos) != 0) return fail(HostDirectory::dos_error(errno));
        if (disk_free) {
          if (at < size) *disk_free += size - at;
          else *disk_free -= std::min(*disk_free, at - size);
        }
        return okv(0);
      }
      size_t want = len;
      if (disk_free) {
        // The file may grow by the free space, no further.
        const uint64_t reach = size + *disk_free;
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
          return fail(HostDirectory::dos_error(errno));
        }
        if (n == 0) break;
        total += size_t(n);
      }
      if (disk_free && at + total > size) *disk_free -= std::min(*disk_free, at + total - size);
      return okv(uint32_t(total));
    }
    case OpenFile::ConsoleIn:
    case OpenFile::ConsoleOut:
      m_.write_stdout(src, len);
      return okv(len);
    case OpenFile::Printer:
      return m_.printer_port().write(src, len);
    case OpenFile::Null:
    case OpenFile::Aux:
      return okv(len);
  }
  return fail(kErrInvalidHandle);
}

DosResult DosFiles::seek(uint16_t handle, uint8_t origin, int32_t offset) {
  m_.service_cost();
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

DosResult DosFiles::close(uint16_t handle) {
  m_.service_cost();
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  files_[handle].reset();
  return okv(0);
}

DosResult DosFiles::device_info(uint16_t handle) {
  if (handle >= files_.size() || !files_[handle]) return fail(kErrInvalidHandle);
  auto& f = *files_[handle];
  switch (f.kind) {
    case OpenFile::ConsoleIn:
      return okv(m_.config().stdin_redirected && handle == 0 ? 0x0002 : 0x80D3);
    case OpenFile::ConsoleOut:
      return okv(m_.config().stdout_redirected && (handle == 1 || handle == 2) ? 0x0002 : 0x80D3);
    case OpenFile::Printer:
      return okv(0xA8C0);
    case OpenFile::Aux:
      return okv(0x80C0);
    case OpenFile::Null:
      return okv(0x80C4);
    case OpenFile::File:
      return okv(0x0002);
  }
  return fail(kErrInvalidHandle);
}

}  // namespace pc
