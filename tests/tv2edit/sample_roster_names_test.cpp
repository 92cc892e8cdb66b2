// The demo roster's source names the item, condition and skill behind each
// code in a comment; every such name is the one the editor shows for it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "tv2edit/name_tables.h"

namespace tv2edit {
namespace {

TEST(SampleRosterSource, CommentsNameTheCodesAsTheEditorShowsThem) {
  NameTables t;
  ReadNameTables(t, [](std::string_view text) { FAIL() << text; });
  std::ifstream in(TV2EDIT_SAMPLE_ROSTER_SOURCE);
  ASSERT_TRUE(in) << TV2EDIT_SAMPLE_ROSTER_SOURCE;
  const std::regex coded(R"(^(Slot\d+|Condition|Special)\s+(\d+)\s*#\s*(.*\S)\s*$)");
  std::string line;
  int line_no = 0, named = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::smatch m;
    if (!std::regex_match(line, m, coded)) continue;
    const int code = std::stoi(m[2]);
    const std::string field = m[1];
    ASSERT_LE(code, 255) << "line " << line_no;
    const std::string& shown = field == "Condition" ? t.ConditionNames[code + 1]
                               : field == "Special" ? t.SkillNames[code + 1]
                                                    : t.ItemNames[code + 1];
    EXPECT_EQ(m[3].str(), shown) << "line " << line_no << ": " << line;
    ++named;
  }
  EXPECT_GT(named, 0);
}

}  // namespace
}  // namespace tv2edit
