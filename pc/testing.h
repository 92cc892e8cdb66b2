// What only tests put into a machine: a printer that keeps what it gets,
// and a standard input given whole. The headless harness attaches the
// printer to every machine it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/printer_target.h"

namespace pc {

class Machine;

namespace testing {

// A printer that is always ready and keeps every byte: what it received,
// and the size of each write that reached it. The statuses, when set, are
// what the port reports before and after interrupt 17h function 01h has
// initialised it, whatever the printer does with the bytes.
class CapturedPrinter final : public PrinterTarget {
 public:
  uint8_t status(bool initialised) override;
  DosResult write(const void* data, size_t len) override;

  const std::string& bytes() const { return bytes_; }
  const std::vector<size_t>& writes() const { return writes_; }
  std::optional<uint8_t> status_before_init;
  std::optional<uint8_t> status_after_init;

 private:
  std::string bytes_;
  std::vector<size_t> writes_;
};

// Attaches a new captured printer to m's port.
std::shared_ptr<CapturedPrinter> capture_printer(Machine& m);
// The captured printer attached to m's port (std::logic_error if none is).
CapturedPrinter& captured_printer(const Machine& m);

// A redirected standard input given whole: its bytes, then its end.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  long read_now(uint8_t* dst, size_t n) override;

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace testing
}  // namespace pc
