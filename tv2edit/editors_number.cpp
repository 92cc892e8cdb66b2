// The value question and the number editors: one-byte attributes, the seven
// statistics, and the 16- and 32-bit counters, stored little-endian.
#include <cstdint>
#include <optional>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

// The question stands either in prompt or in written_first, never in both. Only prompt is repeated
// after a refused answer, since written_first is written outside the asking loop.
struct NumberEditor {
  FieldView field;
  std::optional<FieldView> copy;  // written with the same value, never shown
  std::string_view current_text;
  std::string_view prompt;         // of the line input
  std::string_view written_first;  // written by the editor before an empty prompt
  Precision precision;
};

// Starts at the highest byte and works down, as the lowest is stored first: bytes 44 and 1 give 1,
// then 1 * 256 + 44 = 300.
uint64_t field_value(const RosterRecord& r, FieldView f) {
  uint64_t v = 0;
  for (int i = f.width - 1; i >= 0; --i) v = v * 256 + r.code(f.byte(i));
  return v;
}

// The reverse of field_value: 300 in two bytes is stored as 44, then 1. Bits above the field's
// width are dropped, so the range has to be checked before the call.
void store_value(Editor& ed, FieldView f, uint64_t v) {
  for (int i = 0; i < f.width; ++i)
    ed.record().set(f.byte(i), ed.con.char_of_code(int((v >> (8 * i)) & 0xFF)));
}

void run_number_editor(Editor& ed, const NumberEditor& e) {
  ValueQuestion(
      ed, true, e.current_text,
      [&] { ed.con.write_number(double(field_value(ed.record(), e.field))); },
      [&] {
        if (!e.written_first.empty()) ed.con.write_text(e.written_first);
        // The largest value the field's bytes can hold: 255 for one byte, 65535 for two,
        // 4294967295 for four. The shift is done in 64 bits because a four-byte field would
        // overflow a 32-bit int.
        const int64_t limit = (int64_t(1) << (8 * e.field.width)) - 1;
        const int64_t n = ask_whole_number(ed, e.prompt, e.precision, 0, 0, limit);
        store_value(ed, e.field, uint64_t(n));
        if (e.copy) store_value(ed, *e.copy, uint64_t(n));
      });
}

// The editors that ask with "Current: " and "New: ".
NumberEditor standard(FieldView field, std::optional<FieldView> copy, Precision precision) {
  return {field, copy, "Current: ", "New: ", "", precision};
}

}  // namespace

int64_t ask_whole_number(Editor& ed, std::string_view prompt, Precision precision, double minus,
                         int64_t lo, int64_t hi) {
  for (;;) {
    double n;
    // Single subtracts in float, which holds every whole number exactly only up to 16777216;
    // Double keeps larger ones exact as well.
    if (precision == Precision::Single) {
      float typed = 0;
      ed.con.line_input(prompt, typed);
      n = Console::to_integer(double(typed - float(minus)));
    } else {
      double typed = 0;
      ed.con.line_input(prompt, typed);
      n = Console::to_integer(typed - minus);
    }
    // The check comes after rounding, so with a limit of 255 an answer of 255.4 is stored as 255
    // and 255.5 is refused as 256. It comes before the cast, as converting a double too large for
    // int64_t is undefined.
    if (n >= double(lo) && n <= double(hi)) return int64_t(n);
    ed.con.line_end();
    ed.con.write_text("Redo from start", Ending::LineEnd);
  }
}

void ValueQuestion(Editor& ed, bool set_border, std::string_view current_text,
                   const std::function<void()>& show_value,
                   const std::function<void()>& ask_and_store) {
  if (set_border) ed.con.set_colours(kScreenFg, kScreenBg, kScreenBg);
  else ed.con.set_colours(kScreenFg, kScreenBg);
  ed.con.place_cursor(7, 3);
  ed.con.write_text(current_text);
  show_value();
  ed.con.write_text(", change it?");
  WaitKey(ed);
  // Any other key skips ask_and_store, so the record stays as it was.
  if (last_key_is_yes(ed)) {
    ed.con.write_text(" Yes", Ending::LineEnd);
    ed.con.place_cursor(8, 3);
    ask_and_store();
  }
  ed.con.place_cursor(7, 1);
  const std::string blanks(80, ' ');
  // No line end here: the 80 blanks fill row 7 and the next write goes on in row 8.
  ed.con.write_text(blanks);
  ed.con.write_text(blanks, Ending::LineEnd);
}

void EditAge(Editor& ed) {
  run_number_editor(
      ed, {field::Age, std::nullopt, "Current age: ", "New age: ", "", Precision::Single});
}

void EditStat(Editor& ed) {
  // The seven statistics share this routine, and MenuChoice, still set by the sub-menu, tells
  // which one is meant. A number without a statistic returns before anything is drawn.
  const std::optional<FieldView> stat = field::stat(ed.MenuChoice);
  if (!stat) return;
  run_number_editor(
      ed, {*stat, field::stat_copy_of(ed.MenuChoice), "Current: ", "", "New: ", Precision::Single});
}

void EditGold(Editor& ed) {
  run_number_editor(ed, standard(field::Gold, std::nullopt, Precision::Double));
}
void EditGems(Editor& ed) {
  run_number_editor(ed, standard(field::Gems, std::nullopt, Precision::Double));
}
void EditFood(Editor& ed) {
  run_number_editor(ed, standard(field::Food, std::nullopt, Precision::Single));
}
void EditHitPoints(Editor& ed) {
  run_number_editor(ed, standard(field::HitPoints, field::HitPointsCopy, Precision::Double));
}
void EditSpellPoints(Editor& ed) {
  run_number_editor(ed, standard(field::SpellPoints, field::SpellPointsCopy, Precision::Double));
}
void EditExperience(Editor& ed) {
  run_number_editor(ed, standard(field::Experience, std::nullopt, Precision::Double));
}
void EditLevel(Editor& ed) {
  run_number_editor(ed, standard(field::Level, std::nullopt, Precision::Single));
}
void EditMagic(Editor& ed) {
  run_number_editor(ed, standard(field::Magic, std::nullopt, Precision::Single));
}
void EditThievery(Editor& ed) {
  run_number_editor(ed, standard(field::Thievery, std::nullopt, Precision::Single));
}

}  // namespace tv2edit
