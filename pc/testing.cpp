/*
 * Gives tests a printer that records its bytes and an input served from memory. The two helpers
 * put that printer on a machine's port and find it again through the port.
 */
#include "pc/testing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pc/machine.h"
#include "pc/machine_internal.h"

namespace pc::testing {

// With only status_before_init set, that value is reported after initialisation too.
uint8_t CapturedPrinter::status(bool initialised) {
  if (initialised && status_after_init) return *status_after_init;
  if (status_before_init) return *status_before_init;
  return kPrnReady;
}

DosResult CapturedPrinter::write(const void* data, size_t len) {
  bytes_.append(static_cast<const char*>(data), len);
  writes_.push_back(len);
  return okv(uint32_t(len));
}

std::shared_ptr<CapturedPrinter> capture_printer(Machine& m) {
  auto printer = std::make_shared<CapturedPrinter>();
  m.printer_port().attach(printer);
  return printer;
}

CapturedPrinter& captured_printer(const Machine& m) {
  auto* printer = dynamic_cast<CapturedPrinter*>(m.printer_port().attached().get());
  if (!printer) throw std::logic_error("no captured printer on the port");
  return *printer;
}

// Ten bytes read four at a time give 4, 4, 2, then -1.
long BytesSource::read_now(uint8_t* dst, size_t n) {
  if (pos_ >= bytes_.size()) return -1;
  n = std::min(n, bytes_.size() - pos_);
  std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  return long(n);
}

}  // namespace pc::testing
