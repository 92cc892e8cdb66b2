// The value question and the number editors: one-byte attributes, the seven
// statistics, and the 16- and 32-bit counters, stored little-endian.
#include <cstdint>
#include <optional>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

struct NumberEditor {
  FieldView field;
  std::optional<FieldView> copy;  // written with the same value, never shown
  std::string_view current_text;
  std::string_view prompt;        // of the line input
  std::string_view written_first; // written by the editor before an empty prompt
  Precision precision;
};

uint64_t FieldValue(const RosterRecord& r, FieldView f) {
  uint64_t v = 0;
  for (int i = f.width - 1; i >= 0; --i) v = v * 256 + r.Code(f.Byte(i));
  return v;
}

void StoreValue(Editor& ed, FieldView f, uint64_t v) {
  for (int i = 0; i < f.width; ++i) ed.record().Set(f.Byte(i), ed.con.CharOfCode(int((v >> (8 * i)) & 0xFF)));
}

void RunNumberEditor(Editor& ed, const NumberEditor& e) {
  ValueQuestion(
      ed, true, e.current_text,
      [&] { ed.con.WriteNumber(double(FieldValue(ed.record(), e.field))); },
      [&] {
        if (!e.written_first.empty()) ed.con.WriteText(e.written_first);
        const int64_t limit = (int64_t(1) << (8 * e.field.width)) - 1;
        const int64_t n = AskWholeNumber(ed, e.prompt, e.precision, 0, 0, limit);
        StoreValue(ed, e.field, uint64_t(n));
        if (e.copy) StoreValue(ed, *e.copy, uint64_t(n));
      });
}

// The editors that ask with "Current: " and "New: ".
NumberEditor Standard(FieldView field, std::optional<FieldView> copy, Precision precision) {
  return {field, copy, "Current: ", "New: ", "", precision};
}

}  // namespace

int64_t AskWholeNumber(Editor& ed, std::string_view prompt, Precision precision, double minus,
                       int64_t lo, int64_t hi) {
  for (;;) {
    double n;
    if (precision == Precision::Single) {
      float typed = 0;
      ed.con.LineInput(prompt, typed);
      n = Console::ToInteger(double(typed - float(minus)));
    } else {
      double typed = 0;
      ed.con.LineInput(prompt, typed);
      n = Console::ToInteger(typed - minus);
    }
    if (n >= double(lo) && n <= double(hi)) return int64_t(n);
    ed.con.LineEnd();
    ed.con.WriteText("Redo from start", Ending::LineEnd);
  }
}

void ValueQuestion(Editor& ed, bool set_border, std::string_view current_text,
                   const std::function<void()>& show_value,
                   const std::function<void()>& ask_and_store) {
  if (set_border)
    ed.con.SetColours(kScreenFg, kScreenBg, kScreenBg);
  else
    ed.con.SetColours(kScreenFg, kScreenBg);
  ed.con.PlaceCursor(7, 3);
  ed.con.WriteText(current_text);
  show_value();
  ed.con.WriteText(", change it?");
  WaitKey(ed);
  if (LastKeyIsYes(ed)) {
    ed.con.WriteText(" Yes", Ending::LineEnd);
    ed.con.PlaceCursor(8, 3);
    ask_and_store();
  }
  ed.con.PlaceCursor(7, 1);
  const std::string blanks(80, ' ');
  ed.con.WriteText(blanks);
  ed.con.WriteText(blanks, Ending::LineEnd);
}

void EditAge(Editor& ed) {
  RunNumberEditor(ed, {field::Age, std::nullopt, "Current age: ", "New age: ", "", Precision::Single});
}

void EditStat(Editor& ed) {
  const std::optional<FieldView> stat = field::Stat(ed.MenuChoice);
  if (!stat) return;
  RunNumberEditor(ed, {*stat, field::StatCopyOf(ed.MenuChoice), "Current: ", "", "New: ",
                       Precision::Single});
}

void EditGold(Editor& ed) { RunNumberEditor(ed, Standard(field::Gold, std::nullopt, Precision::Double)); }
void EditGems(Editor& ed) { RunNumberEditor(ed, Standard(field::Gems, std::nullopt, Precision::Double)); }
void EditFood(Editor& ed) { RunNumberEditor(ed, Standard(field::Food, std::nullopt, Precision::Single)); }
void EditHitPoints(Editor& ed) {
  RunNumberEditor(ed, Standard(field::HitPoints, field::HitPointsCopy, Precision::Double));
}
void EditSpellPoints(Editor& ed) {
  RunNumberEditor(ed, Standard(field::SpellPoints, field::SpellPointsCopy, Precision::Double));
}
void EditExperience(Editor& ed) {
  RunNumberEditor(ed, Standard(field::Experience, std::nullopt, Precision::Double));
}
void EditLevel(Editor& ed) { RunNumberEditor(ed, Standard(field::Level, std::nullopt, Precision::Single)); }
void EditMagic(Editor& ed) { RunNumberEditor(ed, Standard(field::Magic, std::nullopt, Precision::Single)); }
void EditThievery(Editor& ed) {
  RunNumberEditor(ed, Standard(field::Thievery, std::nullopt, Precision::Single));
}

}  // namespace tv2edit
