// The condition and special-skill editors: a numbered list of the names,
// the current value, and the new value as an entry number.
#include <string>

#include "tv2edit/editors.h"

namespace tv2edit {

namespace {

// The rows one of the two editors uses.
struct ListEditorRows {
  int current;     // the current value and the question
  int new_value;   // the line input
  int blanked;     // rows blanked from row 7 at the end
};

template <size_t N>
void RunListEditor(Editor& ed, const NameTable<N>& table, FieldView f, ListEditorRows rows) {
  ed.con.SetColours(kScreenFg, kScreenBg, kScreenBg);
  ed.con.PlaceCursor(7, 1);
  for (int i = 1; i <= table.kEntries; ++i) {
    ed.con.WriteFormatted("## = \\           \\", {i, table[i]});
    if (i % 4 == 0) ed.con.LineEnd();
  }

  ed.con.PlaceCursor(rows.current, 3);
  ed.con.WriteText("Current: ");
  const int v = ed.record().Code(f);
  if (v < table.kEntries)
    ed.con.WriteText(table[v + 1]);
  else
    ed.con.WriteNumber(v);
  ed.con.WriteText(", change it?");

  WaitKey(ed);
  if (LastKeyIsYes(ed)) {
    ed.con.WriteText(" Yes", Ending::LineEnd);
    ed.con.PlaceCursor(rows.new_value, 3);
    const int code = int(AskWholeNumber(ed, "New: ", Precision::Single, 1, 0, 255));
    ed.record().Set(f, ed.con.CharOfCode(code));
  }

  ed.con.PlaceCursor(7, 1);
  const std::string blanks(80, ' ');
  for (int k = 0; k < rows.blanked; ++k) ed.con.WriteText(blanks);
}

}  // namespace

void EditCondition(Editor& ed) {
  RunListEditor(ed, ed.tables.ConditionNames, field::Condition, {11, 12, 7});
}

void EditSpecial(Editor& ed) { RunListEditor(ed, ed.tables.SkillNames, field::Special, {13, 14, 8}); }

}  // namespace tv2edit
