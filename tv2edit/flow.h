// The roster editor's main flow: the title screen, the start-up, the choice
// of a character, the main menu in window 1, the five sub-menus in window 2,
// and the way out through "Save file? " and "Edit another character? ".
// Everything one run holds lives in one Editor, made by tv2edit_main.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "tv2edit/console.h"
#include "tv2edit/name_tables.h"
#include "tv2edit/roster.h"
#include "tv2edit/windowd2/windowd2.h"

namespace tv2edit {

// The state of one run of the editor.
struct Editor {
  explicit Editor(pc::Machine& machine) : con(machine), win(con), roster(con) {}
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  Console con;
  WindowD2 win;
  Roster roster;
  NameTables tables;

  // The key WaitKey read last: one character, or NUL and the scan code.
  std::string LastKey;
  // The selected character, 1 to 24 (A to X).
  int RecordNumber = 0;
  // Results of the main menu, the sub-menus, and the pickers and the
  // hand-weapon menu: an item number from 1, or EscapeResult.
  int16_t MainChoice = 0;
  int16_t MenuChoice = 0;
  int16_t PickChoice = 0;
  // The ItemNames entries that the item browser lists.
  int CategoryFirst = 1;
  int CategoryLast = 1;

  RosterRecord& record() { return roster.record; }
};

// Window numbers of the editor.
inline constexpr int16_t kMainWindow = 1;
inline constexpr int16_t kSubMenuWindow = 2;
inline constexpr int16_t kPickerWindow = 3;

// Menu colours: items light grey on the window, the highlight blue on light grey.
inline constexpr int16_t kItemFg = 7;
inline constexpr int16_t kHighlightFg = 1;
inline constexpr int16_t kHighlightBg = 7;

// The screen colours below the windows: light grey on blue, blue border.
inline constexpr int kScreenFg = 7;
inline constexpr int kScreenBg = 1;

// The right column of a menu window that starts at `left` and holds `items`
// in one row, exactly as wide as its horizontal menu needs.
int menu_window_right(int left, std::string_view items);

// Polls the keyboard until a key is there and keeps it in LastKey.
void WaitKey(Editor& ed);
// Whether LastKey is Y or y.
bool last_key_is_yes(const Editor& ed);

// On EscapeResult: closes window 2 and gives true (the sub-menu ends).
bool EscapeCheck(Editor& ed);

// The program's entry after the console is set up; never returns.
[[noreturn]] void EditorStart(Editor& ed);
void TitleScreen(Editor& ed);
// Asks for a letter until one of A to X is given and runs its main menu;
// comes back only when the user asked to edit another character.
void SelectCharacter(Editor& ed);
// The main-menu loop of one character. Returns when another character is to
// be edited; otherwise ends the program.
void MainMenu(Editor& ed);

void GeneralMenu(Editor& ed);
void StatsMenu(Editor& ed);
void CountersMenu(Editor& ed);
void AccoutermentsMenu(Editor& ed);
void MiscMenu(Editor& ed);

}  // namespace tv2edit

int tv2edit_main(pc::Machine& machine);
