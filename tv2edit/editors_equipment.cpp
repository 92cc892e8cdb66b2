// The equipment editor: the hand-weapon menu in window 3, the item
// categories, and the item browser that fills one of the twelve item slots.
#include <string>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

constexpr std::string_view kHandWeaponItems = "Mundane,Enhanced";

void PickCategory(Editor& ed, std::string_view menu_item) {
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
  ed.win.drawwind(3, 5, 5, int16_t(MenuWindowRight(5, kHandWeaponItems)), " Hand Weapons ",
                  kPickerWindow);
  for (;;) {
    int16_t start = 1;
    ed.win.MenuH(kPickerWindow, kHandWeaponItems, kItemFg, kHighlightFg, kHighlightBg, start,
                 ed.PickChoice);
    if (ed.PickChoice == EscapeResult) break;
    if (ed.PickChoice == 1) PickMundaneWeapon(ed);
    if (ed.PickChoice == 2) PickEnhancedWeapon(ed);
  }
  ed.win.closewind(kPickerWindow);
}

void PickMundaneWeapon(Editor& ed) { PickCategory(ed, "Mundane"); }
void PickEnhancedWeapon(Editor& ed) { PickCategory(ed, "Enhanced"); }
void PickPoleArm(Editor& ed) { PickCategory(ed, "PoleArm"); }
void PickMissileWeapon(Editor& ed) { PickCategory(ed, "MissWeap"); }
void PickKey(Editor& ed) { PickCategory(ed, "Key"); }
void PickShield(Editor& ed) { PickCategory(ed, "Shield"); }
void PickArmor(Editor& ed) { PickCategory(ed, "Armor"); }
void PickHelm(Editor& ed) { PickCategory(ed, "Helm"); }
void PickMisc1(Editor& ed) { PickCategory(ed, "Misc1"); }
void PickMisc2(Editor& ed) { PickCategory(ed, "Misc2"); }

void EditItemSlot(Editor& ed) {
  ed.con.SetColours(kScreenFg, kScreenBg, kScreenBg);
  ed.con.PlaceCursor(8, 1);
  for (int i = ed.CategoryFirst; i <= ed.CategoryLast; ++i) {
    ed.con.WriteFormatted("### = \\          \\  ", {i, ed.tables.ItemNames[i]});
    if (i % 4 == 0) ed.con.LineEnd();
  }

  ed.con.PlaceCursor(23, 3);
  ed.con.WriteText("Slot: (1 - 12)");
  const int slot = int(AskWholeNumber(ed, "", Precision::Single, 0, 1, 12));
  const FieldView slot_field = *field::ItemSlot(slot);

  ed.con.PlaceCursor(23, 27);
  ed.con.WriteText("Was: ");
  ed.con.WriteText(ed.tables.ItemNames[ed.record().Code(slot_field) + 1]);

  ed.con.PlaceCursor(23, 55);
  ed.con.WriteText("Item: ");
  const int code = int(AskWholeNumber(ed, "", Precision::Single, 1, 0, 255));
  ed.record().Set(slot_field, ed.con.CharOfCode(code));

  const std::string blanks(80, ' ');
  for (int row = 8; row <= 23; ++row) {
    ed.con.PlaceCursor(row, 1);
    ed.con.WriteText(blanks);
  }
}

}  // namespace tv2edit
