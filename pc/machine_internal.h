// The machine's own pieces that its files share: the table of open
// handles and the shape of a DOS call's result. Not for programs.
#pragma once

#include <unistd.h>

#include "pc/machine.h"

namespace pc {

struct Machine::OpenFile {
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

inline DosResult fail(uint16_t err) { return DosResult{false, err, 0}; }
inline DosResult okv(uint32_t v) { return DosResult{true, 0, v}; }

}  // namespace pc
