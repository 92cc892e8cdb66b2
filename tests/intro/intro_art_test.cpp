// The intro's content tool refuses bad message files with file, line and reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ToolResult {
  int status;
  std::string err;
};

class IntroArtTool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("intro-art-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolResult run(const std::string& message) {
    const fs::path in = dir_ / "message.txt", out = dir_ / "out.cpp", err = dir_ / "err.txt";
    std::ofstream(in, std::ios::binary) << message;
    const std::string cmd = std::string("'") + INTRO_ART + "' '" + in.string() + "' '" +
                            out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    std::ostringstream ss;
    ss << std::ifstream(err).rdbuf();
    return {status, ss.str()};
  }

  std::string path() const { return (dir_ / "message.txt").string(); }
  bool output_written() const { return fs::exists(dir_ / "out.cpp"); }

  fs::path dir_;
};

TEST_F(IntroArtTool, RejectsCharactersOutsideTheFontRange) {
  const struct {
    std::string text, where;
  } cases[] = {
      {"# comment\nfirst line\nsecond zebra\n",
       ":3: error: character 7Ah in column 8 is outside 20h to 79h"},
      {"tab\there\n", ":1: error: character 09h in column 4 is outside 20h to 79h"},
      {"ok\n\nbraces {}\n", ":3: error: character 7Bh in column 8 is outside 20h to 79h"},
      {"end mark \xE7\n", ":1: error: character E7h in column 10 is outside 20h to 79h"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.text);
    EXPECT_NE(r.status, 0) << c.text;
    EXPECT_NE(r.err.find(path() + c.where), std::string::npos) << r.err;
    EXPECT_FALSE(output_written());
  }
}

TEST_F(IntroArtTool, RejectsAMessageThatLeavesNoRoomForTheEndMark) {
  const std::string line(100, 'x');
  std::string text;
  for (int i = 0; i < 41; ++i) text += line + "\n";  // 41 x 100 + 40 joining blanks
  const auto r = run(text);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(path() + ":41: error: message longer than 4095 characters"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(output_written());
}

TEST_F(IntroArtTool, ReportsAMissingFile) {
  const std::string cmd = std::string("'") + INTRO_ART + "' '" + (dir_ / "none.txt").string() +
                          "' '" + (dir_ / "out.cpp").string() + "' 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(output_written());
}

}  // namespace
