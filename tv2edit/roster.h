// The roster file "ROSTER.DAT" (24 records of 130 bytes, no header) and the
// record buffer of the selected character with its fixed-width field views.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tv2edit/console.h"

namespace tv2edit {

inline constexpr std::string_view kRosterFileName = "ROSTER.DAT";
inline constexpr int kRecordLength = 130;
inline constexpr int kRosterRecords = 24;

// A field of the record: its first byte and its width in bytes.
struct FieldView {
  int offset;
  int width;
  // Byte i (0 = lowest offset) of a field of several bytes, as a field of its own.
  constexpr FieldView byte(int i) const { return {offset + i, 1}; }
};

namespace field {
inline constexpr FieldView Name{0, 10};
inline constexpr FieldView City{11, 1};
inline constexpr FieldView Gender{12, 1};
inline constexpr FieldView Alignment{13, 1};
inline constexpr FieldView Race{14, 1};
inline constexpr FieldView Class{15, 1};
inline constexpr FieldView StatCopy{16,
                                    6};  // Might, Intelligence, Personality, Speed, Accuracy, Luck
inline constexpr FieldView Thievery{30, 1};
inline constexpr FieldView Age{33, 1};
inline constexpr FieldView Food{37, 1};
inline constexpr FieldView Condition{38, 1};
inline constexpr FieldView Special{80, 1};
inline constexpr FieldView SpellPoints{88, 2};
inline constexpr FieldView SpellPointsCopy{90, 2};
inline constexpr FieldView Gems{92, 2};
inline constexpr FieldView HitPoints{94, 2};
inline constexpr FieldView Experience{98, 4};
inline constexpr FieldView Gold{102, 4};
inline constexpr FieldView Magic{106, 1};
inline constexpr FieldView Might{107, 1};
inline constexpr FieldView Intelligence{108, 1};
inline constexpr FieldView Personality{109, 1};
inline constexpr FieldView Speed{110, 1};
inline constexpr FieldView Accuracy{111, 1};
inline constexpr FieldView Luck{112, 1};
inline constexpr FieldView Level{113, 1};
inline constexpr FieldView Endurance{115, 1};
inline constexpr FieldView HitPointsCopy{116, 2};

// Statistic n of the Stats menu (1 Might, 2 Intelligence, 3 Personality,
// 4 Endurance, 5 Speed, 6 Accuracy, 7 Luck); nullopt outside 1..7.
std::optional<FieldView> stat(int n);
// Its second copy in StatCopy; nullopt for Endurance and outside 1..7.
std::optional<FieldView> stat_copy_of(int n);
// Item slot s (1..12): byte 39 + s for 1..6, 51 + s for 7..12; nullopt otherwise.
std::optional<FieldView> ItemSlot(int s);
}  // namespace field

// One character as the editor holds it: the 130 bytes as read, changed in
// place by the editors and written back whole.
struct RosterRecord {
  std::array<uint8_t, kRecordLength> bytes{};

  // The field's bytes as they stand (a byte field as one character).
  std::string get(FieldView f) const;
  // The text left-justified into the field: cut to its width, or filled up
  // with blanks. A byte field takes one character whose code is the value.
  void set(FieldView f, std::string_view text);
  // A byte field's code 0..255 (byte i of a wider field with f.byte(i)).
  uint8_t code(FieldView f) const;
};

// The roster file, open from OpenRoster to CloseRoster, and the record
// buffer. Every failure ends the program through the console's fatal report.
class Roster {
 public:
  explicit Roster(Console& console) : con_(console) {}
  Roster(const Roster&) = delete;
  Roster& operator=(const Roster&) = delete;
  ~Roster();

  // Opens the existing file for reading and writing (never changing it),
  // creating it empty when it is absent; falls back to writing only, then
  // to reading only.
  void OpenRoster();
  // Record n (1..24) into the buffer; bytes beyond the end of the file are 0.
  void ReadRecord(int n);
  // The whole buffer at record n's place; the file grows as needed.
  void WriteRecord(int n);
  void CloseRoster();

  RosterRecord record;

 private:
  [[noreturn]] void fail_dos(uint16_t dos_error);
  void seek_record(int n);

  Console& con_;
  std::optional<uint16_t> handle_;
};

// The failure text for a DOS error code met on the roster file.
std::string_view roster_failure_text(uint16_t dos_error);

}  // namespace tv2edit
