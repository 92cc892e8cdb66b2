// The editor's main flow and the two small routines the whole editor shares.
#include "tv2edit/flow.h"

#include <span>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

using EditorRoutine = void (*)(Editor&);

// One sub-menu: its window 2, its items and the routine of each item
// (nullptr: the item does nothing).
struct SubMenu {
  std::string_view title;
  std::string_view items;
  // Entry k belongs to item k + 1 of items, so both lists have to keep the same order.
  std::span<const EditorRoutine> dispatch;
};

constexpr int16_t kSubMenuTop = 2;
constexpr int16_t kSubMenuLeft = 3;
constexpr int16_t kSubMenuBottom = 4;

constexpr std::string_view kMainMenuItems = "General,Stats,Counters,Accouterments,Misc";

constexpr EditorRoutine kGeneralDispatch[] = {
    EditName, EditGender, EditAlignment, EditRace, EditClass, EditAge, EditCity,
};
constexpr EditorRoutine kStatsDispatch[] = {
    EditStat, EditStat, EditStat, EditStat, EditStat, EditStat, EditStat,
};
constexpr EditorRoutine kCountersDispatch[] = {
    EditGold, EditGems, EditFood, EditHitPoints, EditSpellPoints, EditExperience,
};
constexpr EditorRoutine kAccoutermentsDispatch[] = {
    HandWeaponMenu, PickPoleArm, PickMissileWeapon, PickKey,   PickShield,
    PickArmor,      PickHelm,    PickMisc1,         PickMisc2,
};
constexpr EditorRoutine kMiscDispatch[] = {
    EditLevel, EditMagic, EditThievery, EditCondition, EditSpecial,
    nullptr,  // Other: no action
};

constexpr SubMenu kGeneral{" General Options ", "Name,Gender,Alignment,Race,Class,Age,City",
                           kGeneralDispatch};
constexpr SubMenu kStats{
    " Statistics ", "Might,Intelligence,Personality,Endurance,Speed,Accuracy,Luck", kStatsDispatch};
constexpr SubMenu kCounters{" Counters ", "Gold,Gems,Food,HitPoints,SpellPoints,Experience",
                            kCountersDispatch};
constexpr SubMenu kAccouterments{" Accouterments ",
                                 "HandWeap,PoleArm,MissWeap,Key,Shield,Armor,Helm,Misc1,Misc2",
                                 kAccoutermentsDispatch};
constexpr SubMenu kMisc{" Miscellaneous ", "Level,Magic,Thievery,Condition,Special,Other",
                        kMiscDispatch};

// Draws window 2 once, then runs its menu until Escape, running the routine
// of every chosen item.
void run_sub_menu(Editor& ed, const SubMenu& menu) {
  ed.win.drawwind(kSubMenuTop, kSubMenuLeft, kSubMenuBottom,
                  int16_t(menu_window_right(kSubMenuLeft, menu.items)), menu.title, kSubMenuWindow);
  for (;;) {
    int16_t start = 1;
    ed.win.MenuH(kSubMenuWindow, menu.items, kItemFg, kHighlightFg, kHighlightBg, start,
                 ed.MenuChoice);
    if (EscapeCheck(ed)) return;
    // Items count from 1, dispatch from 0. As a size_t, a choice of 0 would wrap to a huge index
    // and fail the size test below instead of reading before the table.
    const size_t k = size_t(ed.MenuChoice - 1);
    if (k < menu.dispatch.size() && menu.dispatch[k]) menu.dispatch[k](ed);
  }
}

void clear_to_blue(Editor& ed) {
  ed.con.set_colours(kScreenFg, kScreenBg, kScreenBg);
  ed.con.clear_screen();
}

void write_at(Editor& ed, int row, int column, std::string_view text, Ending ending) {
  ed.con.place_cursor(row, column);
  ed.con.write_text(text, ending);
}

}  // namespace

// Adds up the left column, the text with its commas, one column per item and 4 more:
// "Mundane,Enhanced" from column 5 gives 5 + 16 + 2 + 4 = 27.
int menu_window_right(int left, std::string_view items) {
  return left + int(items.size()) + int(split_menu_list(items).size()) + 4;
}

void WaitKey(Editor& ed) {
  // Polls at least once, so the key of an earlier question is always replaced.
  do {
    ed.LastKey = ed.con.poll_key();
  } while (ed.LastKey.empty());
}

bool last_key_is_yes(const Editor& ed) { return ed.LastKey == "Y" || ed.LastKey == "y"; }

// Looks at MenuChoice only: an Escape in a picker or the hand-weapon menu lands in PickChoice and
// leaves the sub-menu running. Window 2 is already closed when this gives true, so the caller just
// returns.
bool EscapeCheck(Editor& ed) {
  if (ed.MenuChoice != EscapeResult) return false;
  ed.win.closewind(kSubMenuWindow);
  return true;
}

void TitleScreen(Editor& ed) {
  clear_to_blue(ed);
  struct Line {
    int row, column;
    std::string_view text;
  };
  constexpr Line kLines[] = {
      {10, 21, "Thornvale Book II Character Editor"},
      {11, 35, "Version 1.00"},
      {13, 35, "by Ned Forsk"},
      {15, 32, "October 16th, 1989"},
      {23, 70, "...C/R"},
  };
  for (const Line& l : kLines) write_at(ed, l.row, l.column, l.text, Ending::LineEnd);
  WaitKey(ed);
}

// Reads the names before a character can be chosen, as the editors index the tables without
// checking that they are filled. The roster is opened once and stays open from one character to
// the next. The loop has no exit of its own: the program ends inside MainMenu.
void EditorStart(Editor& ed) {
  TitleScreen(ed);
  ReadNameTables(ed.tables, [&ed](std::string_view failure) { ed.con.fatal(failure); });
  ed.roster.OpenRoster();
  for (;;) SelectCharacter(ed);
}

void SelectCharacter(Editor& ed) {
  for (;;) {
    clear_to_blue(ed);
    write_at(ed, 1, 1, "Select a character to edit:  (A-X)", Ending::None);
    WaitKey(ed);
    std::string key = ed.LastKey;
    // Lower case is folded first: 'c' is 99, 99 - 32 = 67 is 'C', and 67 - 64 makes record 3. The
    // size test turns away special keys, which come as two characters.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'x') key[0] = char(key[0] - 32);
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'X') {
      ed.RecordNumber = key[0] - 64;
      break;
    }
    // A key outside A to X brings back the title screen, which waits for a key of its own before
    // the question is asked again.
    TitleScreen(ed);
  }
  // Must come before MainMenu, which takes the name for its title from the record.
  ed.roster.ReadRecord(ed.RecordNumber);
  clear_to_blue(ed);
  ed.win.setwind(1, 15, 4, 1);
  MainMenu(ed);
}

void MainMenu(Editor& ed) {
  for (;;) {
    // Built anew on each pass, and window 1 redrawn with it, so a name changed in the General menu
    // shows up on return.
    const std::string title = " Thornvale II Editor:  " + ed.record().get(field::Name) + " ";
    ed.win.drawwind(1, 1, 3, int16_t(menu_window_right(1, kMainMenuItems)), title, kMainWindow);
    int16_t start = 1;
    ed.win.MenuH(kMainWindow, kMainMenuItems, kItemFg, kHighlightFg, kHighlightBg, start,
                 ed.MainChoice);
    if (ed.MainChoice == EscapeResult) break;
    switch (ed.MainChoice) {
      case 1:
        GeneralMenu(ed);
        break;
      case 2:
        StatsMenu(ed);
        break;
      case 3:
        CountersMenu(ed);
        break;
      case 4:
        AccoutermentsMenu(ed);
        break;
      case 5:
        MiscMenu(ed);
        break;
      default:
        break;
    }
  }

  // Leaving: window 1 stays while the two questions are asked.
  ed.con.set_colours(kScreenFg, kScreenBg);
  write_at(ed, 7, 3, "Save file? ", Ending::None);
  WaitKey(ed);
  if (last_key_is_yes(ed)) {
    ed.con.write_text(" Yes", Ending::LineEnd);
    // The editors change only the record in memory, so this is the one place where edits are
    // written to the roster; any other key leaves them unwritten.
    ed.roster.WriteRecord(ed.RecordNumber);
  } else {
    ed.con.write_text("No", Ending::LineEnd);
  }
  write_at(ed, 8, 3, "Edit another character? ", Ending::None);
  WaitKey(ed);
  if (last_key_is_yes(ed)) {
    ed.con.write_text(" Yes", Ending::LineEnd);
    // The roster stays open on this way out, since the next character is read without another
    // OpenRoster.
    ed.win.closewind(kMainWindow);
    return;
  }
  ed.win.closewind(kMainWindow);
  // Has to come before con.end, which ends the program.
  ed.roster.CloseRoster();
  ed.con.set_colours(kScreenFg, kScreenBg);
  ed.con.clear_screen();
  write_at(ed, 3, 3, "...All Done", Ending::LineEnd);
  ed.con.end();
}

void GeneralMenu(Editor& ed) { run_sub_menu(ed, kGeneral); }
void StatsMenu(Editor& ed) { run_sub_menu(ed, kStats); }
void CountersMenu(Editor& ed) { run_sub_menu(ed, kCounters); }
void AccoutermentsMenu(Editor& ed) { run_sub_menu(ed, kAccouterments); }
void MiscMenu(Editor& ed) { run_sub_menu(ed, kMisc); }

}  // namespace tv2edit

int tv2edit_main(pc::Machine& machine) {
  // Lives on the stack for the whole run; no return statement follows, since EditorStart never
  // comes back.
  tv2edit::Editor ed(machine);
  tv2edit::EditorStart(ed);
}
