// The host directory that stands for DOS's drive: the names of the DOS file
// services found in it and opened beneath it, and the DOS errors of the
// host's.
//
// The directory is taken at the first name resolved and kept for the run.
// Every name resolves beneath it: "..", an absolute name or a symlink that
// leads out is refused, whenever and however the directory changes. The
// kernel resolves them where it has openat2; where it has not, or a
// sandbox refuses it, the names are walked component by component by the
// same rule.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pc {

// Whether two names are the same to DOS, which ignores the case of letters.
bool dos_names_equal(std::string_view a, std::string_view b);

class HostDirectory {
 public:
  // path is the machine's setting, read at the first resolution.
  explicit HostDirectory(const std::filesystem::path& path) : path_(path) {}
  ~HostDirectory();
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  // A DOS name as the host spells it.
  struct Name {
    std::string rel;              // relative to the directory
    bool exists = false;          // the last component has an entry (maybe a symlink)
    bool parent_writable = true;  // the directory that holds it lacks no owner-write bit
  };
  // Finds a DOS name ("A:\SUB\FILE.DAT", either slash, "." and "..", which
  // stops at the directory as at a root). Each component matches the
  // host's entries regardless of case: the exact spelling first, which
  // needs no listing of its directory, else the first match in byte order.
  // Returns 0, or the DOS error.
  uint16_t resolve(std::string_view dos_name, Name& out);
  // Opens a name that resolve gave, beneath the directory: a descriptor, or
  // -1 with errno set.
  int open(const std::string& rel, int flags, mode_t mode = 0);

  // Walk names component by component even where the kernel has openat2,
  // as on a kernel without it (for tests of that walk; before the first
  // resolution).
  void resolve_by_component() { by_component_ = true; }

  // The DOS error for a host error. A full disk on a write is no error but a
  // short write (the file services'); met here, ENOSPC is a create that
  // found no room for the new entry.
  static uint16_t dos_error(int host_errno);

 private:
  const std::filesystem::path& path_;
  int fd_ = -1;             // the directory (O_PATH)
  bool by_kernel_ = false;  // names resolve beneath it by openat2, else by component
  bool by_component_ = false;
};

}  // namespace pc
