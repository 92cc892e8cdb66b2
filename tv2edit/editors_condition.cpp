// The condition and special-skill editors: a numbered list of the names,
// the current value, and the new value as an entry number.
#include <string>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

// The rows one of the two editors uses.
struct ListEditorRows {
  int current;    // the current value and the question
  int new_value;  // the line input
  int blanked;    // rows blanked from row 7 at the end
};

template <size_t N>
void run_list_editor(Editor& ed, const NameTable<N>& table, FieldView f, ListEditorRows rows) {
  ed.con.set_colours(kScreenFg, kScreenBg, kScreenBg);
  ed.con.place_cursor(7, 1);
  for (int i = 1; i <= table.kEntries; ++i) {
    ed.con.write_formatted("## = \\           \\", {i, table[i]});
    if (i % 4 == 0) ed.con.line_end();
  }

  ed.con.place_cursor(rows.current, 3);
  ed.con.write_text("Current: ");
  const int v = ed.record().code(f);
  if (v < table.kEntries) ed.con.write_text(table[v + 1]);
  else ed.con.write_number(v);
  ed.con.write_text(", change it?");

  WaitKey(ed);
  if (last_key_is_yes(ed)) {
    ed.con.write_text(" Yes", Ending::LineEnd);
    ed.con.place_cursor(rows.new_value, 3);
    const int code = int(ask_whole_number(ed, "New: ", Precision::Single, 1, 0, 255));
    ed.record().set(f, ed.con.char_of_code(code));
  }

  ed.con.place_cursor(7, 1);
  const std::string blanks(80, ' ');
  for (int k = 0; k < rows.blanked; ++k) ed.con.write_text(blanks);
}

}  // namespace

void EditCondition(Editor& ed) {
  run_list_editor(ed, ed.tables.ConditionNames, field::Condition, {11, 12, 7});
}

void EditSpecial(Editor& ed) {
  run_list_editor(ed, ed.tables.SkillNames, field::Special, {13, 14, 8});
}

}  // namespace tv2edit
