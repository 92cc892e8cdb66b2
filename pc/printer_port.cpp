/*
 * Hands status and writes to the current target; init sets the flag first because status passes it
 * on.
 */
#include "pc/printer_port.h"

#include "pc/machine.h"

namespace pc {

uint8_t PrinterPort::status(uint16_t port) {
  m_.service_cost();
  if (port != 0) return kPrnTimeout;
  return target().status(initialised_);
}

uint8_t PrinterPort::init(uint16_t port) {
  if (port == 0) initialised_ = true;
  return status(port);
}

DosResult PrinterPort::write(const void* data, size_t len) { return target().write(data, len); }

}  // namespace pc
