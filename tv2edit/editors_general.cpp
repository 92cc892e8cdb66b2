// The general editors: the name through the value question, and gender,
// alignment, race, class and home city through vertical pickers in window 3.
#include <string>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

// A picker: its list, its window 3 and its field. zero_based lists store the
// chosen item's position from 0; the city stores it from 1.
struct Picker {
  std::string_view list;
  int16_t top, left, bottom, right;
  FieldView field;
  bool zero_based;
};

// The picker lists.
constexpr std::string_view GenderNames = "Male,Female";
constexpr std::string_view AlignmentNames = "Good,Neutral,Evil";
constexpr std::string_view RaceNames = "Human,Elf,Dwarf,Gnome,H-Orc";
constexpr std::string_view ClassNames =
    "Knight,Paladin,Archer,Cleric,Sorceror,Robber,Ninja,Barbarian";
constexpr std::string_view CityNames = "MiddleGte,Atlantium,Tundara,Vulcania,Sansobar";

constexpr Picker kGenderPicker{GenderNames, 5, 9, 10, 20, field::Gender, true};
constexpr Picker kAlignmentPicker{AlignmentNames, 5, 17, 11, 29, field::Alignment, true};
constexpr Picker kRacePicker{RaceNames, 5, 28, 13, 38, field::Race, true};
constexpr Picker kClassPicker{ClassNames, 5, 34, 16, 48, field::Class, true};
constexpr Picker kCityPicker{CityNames, 5, 46, 13, 60, field::City, false};

void run_picker(Editor& ed, const Picker& p) {
  RosterRecord& r = ed.record();
  if (!p.zero_based && (r.code(p.field) < 1 || r.code(p.field) > 5))
    r.set(p.field, ed.con.char_of_code(1));
  ed.win.drawwind(p.top, p.left, p.bottom, p.right, "", kPickerWindow);
  int16_t start = int16_t(r.code(p.field) + (p.zero_based ? 1 : 0));
  ed.win.MenuV(kPickerWindow, p.list, kItemFg, kHighlightFg, kHighlightBg, start, ed.PickChoice);
  if (ed.PickChoice != EscapeResult)
    r.set(p.field, ed.con.char_of_code(ed.PickChoice - (p.zero_based ? 1 : 0)));
  ed.win.closewind(kPickerWindow);
}

}  // namespace

void EditName(Editor& ed) {
  ValueQuestion(
      ed, false, "Current name: ", [&] { ed.con.write_text(ed.record().get(field::Name)); },
      [&] {
        std::string typed;
        ed.con.line_input("New name: ", typed);
        ed.record().set(field::Name, typed);
      });
}

void EditGender(Editor& ed) { run_picker(ed, kGenderPicker); }
void EditAlignment(Editor& ed) { run_picker(ed, kAlignmentPicker); }
void EditRace(Editor& ed) { run_picker(ed, kRacePicker); }
void EditClass(Editor& ed) { run_picker(ed, kClassPicker); }
void EditCity(Editor& ed) { run_picker(ed, kCityPicker); }

}  // namespace tv2edit
