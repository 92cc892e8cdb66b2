// The field editors of the roster editor, each run from its sub-menu's
// dispatch with window 2 on the screen, and the questions they share.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "tv2edit/flow.h"

namespace tv2edit {

// ---- shared by the editors ---------------------------------------------------

// How the line input reads a typed number.
enum class Precision { Single, Double };

// Reads one number with the line input, takes `minus` from it and rounds it
// to a whole number, a half to the even neighbour. A result outside lo..hi
// cannot be stored: the answer is refused like an unreadable line ("Redo from
// start" below it) and the line input asks again with the same prompt.
int64_t ask_whole_number(Editor& ed, std::string_view prompt, Precision precision, double minus,
                         int64_t lo, int64_t hi);

// The value question on rows 7 and 8: from row 7, column 3 the current-value
// text, the value (written by show_value) and ", change it?"; one key; on Y
// or y " Yes", the cursor to row 8, column 3 and ask_and_store; then rows 7
// and 8 are blanked. With set_border the screen border turns blue as well.
void ValueQuestion(Editor& ed, bool set_border, std::string_view current_text,
                   const std::function<void()>& show_value,
                   const std::function<void()>& ask_and_store);

// ---- number editors ------------------------------------------------------------
void EditAge(Editor& ed);
void EditStat(Editor& ed);  // statistic number MenuChoice, 1 to 7
void EditGold(Editor& ed);
void EditGems(Editor& ed);
void EditFood(Editor& ed);
void EditHitPoints(Editor& ed);
void EditSpellPoints(Editor& ed);
void EditExperience(Editor& ed);
void EditLevel(Editor& ed);
void EditMagic(Editor& ed);
void EditThievery(Editor& ed);

// ---- general editors ---------------------------------------------------------
void EditName(Editor& ed);
void EditGender(Editor& ed);
void EditAlignment(Editor& ed);
void EditRace(Editor& ed);
void EditClass(Editor& ed);
void EditCity(Editor& ed);

// ---- equipment editor ------------------------------------------------------------
// The hand-weapon menu in window 3, until Escape.
void HandWeaponMenu(Editor& ed);
// Each sets CategoryFirst and CategoryLast to its item category and runs the
// item browser.
void PickMundaneWeapon(Editor& ed);
void PickEnhancedWeapon(Editor& ed);
void PickPoleArm(Editor& ed);
void PickMissileWeapon(Editor& ed);
void PickKey(Editor& ed);
void PickShield(Editor& ed);
void PickArmor(Editor& ed);
void PickHelm(Editor& ed);
void PickMisc1(Editor& ed);
void PickMisc2(Editor& ed);
// Lists entries CategoryFirst to CategoryLast of ItemNames, asks for a slot
// and an item number and stores the item's code into that slot.
void EditItemSlot(Editor& ed);

// ---- condition and special-skill editors --------------------------------------------
void EditCondition(Editor& ed);
void EditSpecial(Editor& ed);

}  // namespace tv2edit
