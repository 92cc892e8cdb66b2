// What stands at the far end of the printer port: it answers the port's
// status and takes the bytes written to handle 4. The machine's own is the
// host's printer (host_printer.h); tests attach one that keeps the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/types.h"

namespace pc {

class PrinterTarget {
 public:
  virtual ~PrinterTarget() = default;
  // The port's status (PrinterStatus bits); initialised: interrupt 17h
  // function 01h has initialised the port.
  virtual uint8_t status(bool initialised) = 0;
  // A write of handle 4: value the bytes taken, or a DOS error.
  virtual DosResult write(const void* data, size_t len) = 0;
};

}  // namespace pc
