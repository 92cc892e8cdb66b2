// The equipment editor: the hand-weapon menu in window 3, the item
// categories, and the item browser that fills one of the twelve item slots.
#include <string>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

constexpr std::string_view kHandWeaponItems = "Mundane,Enhanced";

// Finds the category by its menu text, not by its position, so menu_item must match an entry of
// ItemCategories exactly; without a match nothing happens. The range has to be set before
// EditItemSlot runs, which reads it from ed.
void pick_category(Editor& ed, std::string_view menu_item) {
  for (const ItemCategory& c : ItemCategories) {
    if (c.menu_item != menu_item) continue;
    ed.CategoryFirst = c.first;
    ed.CategoryLast = c.last;
    EditItemSlot(ed);
    return;
  }
}

}  // namespace

void HandWeaponMenu(Editor& ed) {
  ed.win.drawwind(3, 5, 5, int16_t(menu_window_right(5, kHandWeaponItems)), " Hand Weapons ",
                  kPickerWindow);
  for (;;) {
    int16_t start = 1;
    ed.win.MenuH(kPickerWindow, kHandWeaponItems, kItemFg, kHighlightFg, kHighlightBg, start,
                 ed.PickChoice);
    // The answer goes to PickChoice, so MenuChoice still holds the sub-menu item that led here.
    if (ed.PickChoice == EscapeResult) break;
    if (ed.PickChoice == 1) PickMundaneWeapon(ed);
    if (ed.PickChoice == 2) PickEnhancedWeapon(ed);
  }
  ed.win.closewind(kPickerWindow);
}

void PickMundaneWeapon(Editor& ed) { pick_category(ed, "Mundane"); }
void PickEnhancedWeapon(Editor& ed) { pick_category(ed, "Enhanced"); }
void PickPoleArm(Editor& ed) { pick_category(ed, "PoleArm"); }
void PickMissileWeapon(Editor& ed) { pick_category(ed, "MissWeap"); }
void PickKey(Editor& ed) { pick_category(ed, "Key"); }
void PickShield(Editor& ed) { pick_category(ed, "Shield"); }
void PickArmor(Editor& ed) { pick_category(ed, "Armor"); }
void PickHelm(Editor& ed) { pick_category(ed, "Helm"); }
void PickMisc1(Editor& ed) { pick_category(ed, "Misc1"); }
void PickMisc2(Editor& ed) { pick_category(ed, "Misc2"); }

void EditItemSlot(Editor& ed) {
  ed.con.set_colours(kScreenFg, kScreenBg, kScreenBg);
  ed.con.place_cursor(8, 1);
  for (int i = ed.CategoryFirst; i <= ed.CategoryLast; ++i) {
    ed.con.write_formatted("### = \\          \\  ", {i, ed.tables.ItemNames[i]});
    // The break follows the entry number, not the place in the list: a category that began at
    // entry 6 would put 6, 7 and 8 on its first row.
    if (i % 4 == 0) ed.con.line_end();
  }

  ed.con.place_cursor(23, 3);
  ed.con.write_text("Slot: (1 - 12)");
  // The range 1 to 12 is kept here because the next line uses the result of ItemSlot without a
  // test.
  const int slot = int(ask_whole_number(ed, "", Precision::Single, 0, 1, 12));
  const FieldView slot_field = *field::ItemSlot(slot);

  ed.con.place_cursor(23, 27);
  ed.con.write_text("Was: ");
  ed.con.write_text(ed.tables.ItemNames[ed.record().code(slot_field) + 1]);

  ed.con.place_cursor(23, 55);
  ed.con.write_text("Item: ");
  // Taking 1 off turns the entry number into the stored code: 1 becomes 0, and 256 becomes 255,
  // the largest a byte holds.
  const int code = int(ask_whole_number(ed, "", Precision::Single, 1, 0, 255));
  ed.record().set(slot_field, ed.con.char_of_code(code));

  const std::string blanks(80, ' ');
  // The rows above 8 are left alone, since the menu windows there stay open.
  for (int row = 8; row <= 23; ++row) {
    ed.con.place_cursor(row, 1);
    ed.con.write_text(blanks);
  }
}

}  // namespace tv2edit
