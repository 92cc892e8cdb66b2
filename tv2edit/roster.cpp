// The roster file and the record buffer.
#include "tv2edit/roster.h"

#include <algorithm>

namespace tv2edit {

namespace {

// Open modes: access in bits 0-2, sharing in bits 4-6. The roster is opened
// denying others the right to write, so a second running editor is refused.
constexpr uint8_t kDenyWrite = 0x20;
// Sharing is denied in all three modes, so read-write comes to 0x22, write-only to 0x21 and
// read-only to 0x20.
constexpr uint8_t kReadWrite = kDenyWrite | 2;
constexpr uint8_t kWriteOnly = kDenyWrite | 1;
constexpr uint8_t kReadOnly = kDenyWrite | 0;

// DOS error codes beyond the machine's own list.
constexpr uint16_t kErrUnknownUnit = 0x14;
constexpr uint16_t kErrDriveNotReady = 0x15;
constexpr uint16_t kErrUnknownMedia = 0x1A;
constexpr uint16_t kErrLockViolation = 0x21;
constexpr uint16_t kErrInvalidDrive = 0x0F;

// The bytes of field f that lie inside the record.
std::pair<int, int> span(FieldView f) {
  // Both ends are clamped to 0..130, so an odd view can't reach outside the buffer: offset 128
  // with width 4 gives bytes 128 and 129, and a negative width gives an empty range.
  int first = std::clamp(f.offset, 0, kRecordLength);
  int last = std::clamp(f.offset + std::max(f.width, 0), 0, kRecordLength);
  return {first, last};
}

}  // namespace

std::string_view roster_failure_text(uint16_t dos_error) {
  switch (dos_error) {
    case pc::kErrSharingViolation:
    case kErrLockViolation:
    case pc::kErrWriteProtect:
      return failure::kPermissionDenied;
    case pc::kErrTooManyOpenFiles:
      return failure::kTooManyFiles;
    case kErrDriveNotReady:
      return failure::kDiskNotReady;
    case kErrUnknownMedia:
      return failure::kDiskMedia;
    case pc::kErrWriteFault:
      return failure::kDeviceFault;
    case kErrInvalidDrive:
      return failure::kDeviceUnavailable;
    default:
      // The codes named above are tested first, so the range takes just the remaining device
      // errors from 0x14 up; whatever is left, such as a refused access, counts as a path or file
      // error.
      if (dos_error >= kErrUnknownUnit && dos_error <= pc::kErrGeneralFailure)
        return failure::kDeviceIo;
      return failure::kPathFileAccess;
  }
}

// ---- fields ----------------------------------------------------------------------

namespace field {

std::optional<FieldView> stat(int n) {
  static constexpr FieldView kStats[7] = {Might, Intelligence, Personality, Endurance,
                                          Speed, Accuracy,     Luck};
  if (n < 1 || n > 7) return std::nullopt;
  return kStats[n - 1];
}

std::optional<FieldView> stat_copy_of(int n) {
  // Position of each statistic within StatCopy, which has no byte for Endurance: Speed (5) maps to
  // 3, hence record byte 19, while Endurance (4) maps to -1 and yields nullopt.
  static constexpr int kCopy[7] = {0, 1, 2, -1, 3, 4, 5};
  if (n < 1 || n > 7 || kCopy[n - 1] < 0) return std::nullopt;
  return StatCopy.byte(kCopy[n - 1]);
}

std::optional<FieldView> ItemSlot(int s) {
  // The slots lie in two separate runs, bytes 40 to 45 and bytes 58 to 63.
  if (s >= 1 && s <= 6) return FieldView{39 + s, 1};
  if (s >= 7 && s <= 12) return FieldView{51 + s, 1};
  return std::nullopt;
}

}  // namespace field

std::string RosterRecord::get(FieldView f) const {
  auto [first, last] = span(f);
  return std::string(bytes.begin() + first, bytes.begin() + last);
}

void RosterRecord::set(FieldView f, std::string_view text) {
  auto [first, last] = span(f);
  for (int i = first; i < last; ++i) {
    size_t k = size_t(i - first);
    // Blanks, not zeros, fill the rest, so an empty text stores code 32 in a byte field.
    bytes[size_t(i)] = k < text.size() ? uint8_t(text[k]) : uint8_t(' ');
  }
}

uint8_t RosterRecord::code(FieldView f) const {
  auto [first, last] = span(f);
  // For a wider field this is the lowest byte; a view wholly outside the record reads as 0.
  return first < last ? bytes[size_t(first)] : 0;
}

// ---- the file --------------------------------------------------------------------

Roster::~Roster() {
  if (handle_) con_.machine().dos_close(*handle_);
}

void Roster::fail_dos(uint16_t dos_error) { con_.fatal(roster_failure_text(dos_error)); }

void Roster::OpenRoster() {
  pc::Machine& m = con_.machine();
  pc::DosResult r = m.dos_open(kRosterFileName, kReadWrite);
  // Creation is tied to "file not found" alone, because creating a file that exists would cut it
  // to nothing.
  if (!r && r.error == pc::kErrFileNotFound) {
    pc::DosResult c = m.dos_create(kRosterFileName, 0);
    if (!c) fail_dos(c.error);
    // The handle from the creation is given up and the file opened again by mode, so that the
    // deny-write sharing also holds for a new file.
    m.dos_close(uint16_t(c.value));
    r = m.dos_open(kRosterFileName, kReadWrite);
  }
  // A sharing violation met on any attempt is remembered, since a later mode may fail with another
  // code and the report should still say that the file is in use.
  bool shared = !r && r.error == pc::kErrSharingViolation;
  for (uint8_t mode : {kWriteOnly, kReadOnly}) {
    if (r) break;
    r = m.dos_open(kRosterFileName, mode);
    shared = shared || (!r && r.error == pc::kErrSharingViolation);
  }
  if (!r) fail_dos(shared ? uint16_t(pc::kErrSharingViolation) : r.error);
  handle_ = uint16_t(r.value);
}

void Roster::seek_record(int n) {
  if (!handle_ || n < 1 || n > kRosterRecords) con_.fatal(failure::kIllegalFunctionCall);
  // Records are numbered from 1 and follow one another without a header: record 1 starts at byte
  // 0, record 24 at 23 * 130 = 2990.
  pc::DosResult r = con_.machine().dos_seek(*handle_, 0, int32_t(n - 1) * kRecordLength);
  if (!r) fail_dos(r.error);
}

void Roster::ReadRecord(int n) {
  seek_record(n);
  // Cleared first so that nothing of the previous character survives when the file ends early.
  // With a file of 200 bytes, record 2 gets 70 bytes and its other 60 stay 0.
  record.bytes.fill(0);
  uint16_t got = 0;
  while (got < kRecordLength) {
    pc::DosResult r =
        con_.machine().dos_read(*handle_, record.bytes.data() + got, uint16_t(kRecordLength - got));
    if (!r) fail_dos(r.error);
    if (r.value == 0) break;  // the end of the file: the rest stays 0
    got = uint16_t(got + r.value);
  }
}

void Roster::WriteRecord(int n) {
  seek_record(n);
  pc::DosResult r = con_.machine().dos_write(*handle_, record.bytes.data(), kRecordLength);
  if (!r) fail_dos(r.error);
  // DOS reports a full disk as a successful write with a short count, not as an error, so the
  // count needs its own test.
  if (r.value < uint32_t(kRecordLength)) con_.fatal(failure::kDiskFull);
}

void Roster::CloseRoster() {
  if (!handle_) return;
  con_.machine().dos_close(*handle_);
  // Forgetting the handle keeps the destructor from closing it a second time and makes later reads
  // or writes fail in seek_record.
  handle_.reset();
}

}  // namespace tv2edit
