// The demo folder's roster: the committed file is what its source builds, and
// the tool that builds it names the file, line and reason of a bad line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SampleRoster, DemoCopyMatchesItsSource) {
  const std::string built = slurp(TV2EDIT_SAMPLE_ROSTER_BUILT);
  const std::string committed = slurp(TV2EDIT_SAMPLE_ROSTER_DEMO);
  ASSERT_EQ(built.size(), 3120u);
  EXPECT_TRUE(built == committed) << "demo/ROSTER.DAT is out of date: copy "
                                  << TV2EDIT_SAMPLE_ROSTER_BUILT << " over it";
  // Character A is ours, character E and X are empty.
  EXPECT_EQ(built.substr(0, 10), "Brannoc   ");
  EXPECT_EQ(built.substr(4 * 130, 130), std::string(130, '\0'));
  EXPECT_EQ(built.substr(23 * 130, 130), std::string(130, '\0'));
}

TEST(SampleRoster, ToolReportsBadLines) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"character A\nName abcdefghijk\n", ":2: a name holds at most 10 characters"},
      {"character A\nGems 65536\n", ":2: Gems holds 0 to 65535, not 65536"},
      {"\n# none yet\nLevel 3\n", ":3: a field comes before the first \"character\" line"},
      {"character Y\n", ":1: the character letter must be one of A to X, not \"Y\""},
      {"character B\ncharacter B\n", ":2: character B is listed twice"},
      {"character C\nColour 4\n", ":2: unknown field \"Colour\""},
      {"character C\nAge -4\n", ":2: \"-4\" is not a whole number"},
      {"character C\nAge\n", ":2: \"Age\" has no value"},
  };
  const auto dir =
      std::filesystem::temp_directory_path() / ("tv2edit_sample_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    const auto src = dir / "src.txt";
    std::ofstream(src) << c.source;
    const std::string cmd = std::string("\"") + TV2EDIT_SAMPLE_ROSTER_TOOL + "\" \"" +
                            src.string() + "\" \"" + (dir / "out.dat").string() + "\" 2> \"" +
                            (dir / "err.txt").string() + "\"";
    const int status = std::system(cmd.c_str());
    EXPECT_NE(status, 0) << c.source;
    EXPECT_EQ(slurp(dir / "err.txt"), src.string() + c.message + "\n") << c.source;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
