// The model of a terminal that is not ANSI as its terminfo entry describes
// it: every string the entry has (its cursor address for every cell of the
// window, its parameterised strings over the values they take) is known,
// the ones that move, erase and set attributes with what they do.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "strings_model.h"

namespace pc::terminal::test {

// Nothing for an unknown entry, or for an ANSI one (whose cursor address is
// CSI row;col H).
std::optional<StringsModel> entry_model(const std::string& term, int cols, int rows);
// The same for the window a terminal of the entry has: of cols x rows at
// most, no bigger than its own cols# and lines# (such a terminal's screen
// has no other size, and its cursor address may reach no further).
std::optional<std::pair<int, int>> not_ansi_window(const std::string& term, int cols, int rows);

}  // namespace pc::terminal::test
