// The first parallel port: interrupt 17h's status and initialisation, and
// the printer device behind DOS handle 4. What stands at the other end of
// the cable is a PrinterTarget: the host's printer (host_printer.h, where
// the machine's printer setting sends the bytes) unless another one is
// attached. Machine's printer services are these; see machine.h for what
// each does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/host_printer.h"
#include "pc/printer_target.h"
#include "pc/types.h"

namespace pc {

class Machine;

class PrinterPort {
 public:
  explicit PrinterPort(Machine& m) : m_(m), host_(m) {}

  // Interrupt 17h, functions 02h and 01h; a port other than 0 has no
  // printer (time-out).
  uint8_t status(uint16_t port);
  uint8_t init(uint16_t port);
  bool initialised() const { return initialised_; }
  // A write of handle 4: value the bytes the printer took.
  DosResult write(const void* data, size_t len);

  // The printer on the cable: target, or (null) the host's printer again.
  // The host's printer keeps its jobs while another one is attached.
  void attach(std::shared_ptr<PrinterTarget> target) { attached_ = std::move(target); }
  const std::shared_ptr<PrinterTarget>& attached() const { return attached_; }
  HostPrinter& host() { return host_; }
  const HostPrinter& host() const { return host_; }

 private:
  PrinterTarget& target() { return attached_ ? *attached_ : host_; }

  Machine& m_;
  HostPrinter host_;
  std::shared_ptr<PrinterTarget> attached_;
  bool initialised_ = false;
};

}  // namespace pc
