// The DOS file services of interrupt 21h: the table of handles, the
// devices by name (CON, PRN, LPT1, AUX, COM1, NUL) and the files of the
// drive, with open, create, read, write, seek, close and device
// information as DOS has them. The files are the host directory's; the
// drive's free space is the machine's setting (Config::disk_free).
// Machine's file services are these; see machine.h for what each does.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace pc {

class Machine;
class HostDirectory;

class DosFiles {
 public:
  // Handles 0 to 4 open on the standard devices.
  DosFiles(Machine& m, HostDirectory& directory);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  DosResult open(std::string_view name, uint8_t mode);
  DosResult create(std::string_view name, uint8_t attr);
  DosResult read(uint16_t handle, void* dst, uint16_t len);
  DosResult write(uint16_t handle, const void* src, uint16_t len);
  DosResult seek(uint16_t handle, uint8_t origin, int32_t offset);
  DosResult close(uint16_t handle);
  DosResult device_info(uint16_t handle);
  // Closes every handle (the machine ends).
  void close_all();

  // Handles a program may have open at once, the standard ones included.
  static constexpr int kMaxHandles = 20;

 private:
  struct OpenFile;
  DosResult open_path(std::string_view name, uint8_t mode, bool create, uint8_t attr);

  Machine& m_;
  HostDirectory& directory_;
  std::vector<std::unique_ptr<OpenFile>> files_;  // index = handle
};

}  // namespace pc
