// The words the machine and the programs share: addresses, the answers of
// DOS calls, the printer port's status bits, the reasons for a yield.
#pragma once

#include <cstdint>

namespace pc {

// Segment:offset address. The offset wraps inside its 64 KB segment.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;
};

// DOS error codes (as interrupt 21h returns them in AX with carry set).
enum DosError : uint16_t {
  kErrInvalidFunction = 0x01,
  kErrFileNotFound = 0x02,
  kErrPathNotFound = 0x03,
  kErrTooManyOpenFiles = 0x04,  // also: no room in the directory for a new entry
  kErrAccessDenied = 0x05,
  kErrInvalidHandle = 0x06,
  kErrInsufficientMemory = 0x08,
  kErrInvalidBlock = 0x09,
  kErrInvalidAccess = 0x0C,
  kErrWriteProtect = 0x13,
  kErrWriteFault = 0x1D,
  kErrGeneralFailure = 0x1F,
  kErrSharingViolation = 0x20,
};

// Result of a DOS call: ok, or the DOS error code. value carries AX on success
// (handle, byte count, segment...).
struct DosResult {
  bool ok = true;
  uint16_t error = 0;  // DosError when !ok
  uint32_t value = 0;  // result (for seek: the new 32-bit position)
  explicit operator bool() const { return ok; }
};

// DOS memory allocation result: the segment on success, else the size of the
// largest free block in paragraphs (as DOS reports it in BX).
struct DosAlloc {
  bool ok = false;
  uint16_t seg = 0;
  uint16_t largest = 0;
  uint16_t error = 0;
};

// Printer port status bits as interrupt 17h reports them in AH.
enum PrinterStatus : uint8_t {
  kPrnTimeout = 0x01,
  kPrnIoError = 0x08,
  kPrnSelected = 0x10,
  kPrnOutOfPaper = 0x20,
  kPrnAck = 0x40,
  kPrnNotBusy = 0x80,
  kPrnReady = kPrnNotBusy | kPrnSelected,  // 90h
};

enum class Yield {
  KeyWait,  // a blocking key read with the buffer empty
  KeyPoll,  // a key test (or mouse poll) that found nothing
  Idle,     // a second empty poll with no time passed: the program does
            // nothing but wait for input
  Retrace,  // a read of port 3DAh that waits for the bits' next change
  Delay,    // a millisecond delay
  Output,   // work was done (file, device or video BIOS output); a chance
            // to present, never a wait
};

}  // namespace pc
