// The embedded document's build as a user meets it: the dox_build command on
// good and bad files (exit status, message, what it leaves in the output's
// folder), and the KORDOX_DOCUMENT setting as the configuration takes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;  // the exit status, or -1 when the command did not exit
  std::string output;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs of white space as one blank: CMake wraps the lines of its messages.
std::string folded(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || out.empty() || out.back() != ' ') out += blank ? ' ' : c;
  }
  return out;
}

class DocumentBuild : public testing::Test {
 public:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("dox-build-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command in `cwd` (the test's folder by default), its
  // standard output and error together; the time limit keeps a command
  // that waits on its input from hanging the test.
  Outcome run(const std::string& command, const fs::path& cwd = {}) {
    const fs::path log = dir_ / "log.txt";
    const std::string cmd = "cd " + quoted(cwd.empty() ? dir_ : cwd) + " && timeout 60 " + command +
                            " >" + quoted(log) + " 2>&1 </dev/null";
    const int raw = std::system(cmd.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(log)};
    fs::remove(log);
    return r;
  }
  Outcome dox_build(const fs::path& input) {
    return run(std::string("'") + DOX_BUILD + "' " + quoted(input) + " " + quoted(output()));
  }
  fs::path output() const { return dir_ / "out" / "document.cpp"; }
  std::set<std::string> output_folder() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "out"))
      names.insert(e.path().filename().string());
    return names;
  }
  void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

TEST_F(DocumentBuild, BadInputStopsWithFileAndReasonAndWritesNothing) {
  fs::create_directory(dir_ / "folder");
  write(dir_ / "plain.txt", "text\n");
  // A regular file that opens but whose read fails, for root too.
  fs::create_symlink("/proc/self/mem", dir_ / "mem");
  ::mkfifo((dir_ / "pipe").c_str(), 0600);
  write(dir_ / "empty.txt", "");
  write(dir_ / "smile.txt", "fine\nsmile \xe2\x98\xba\n");
  write(dir_ / "long.txt", std::string(81, 'x'));
  struct Case {
    const char* input;
    const char* message;  // after the input's path
  };
  const Case cases[] = {
      {"folder", ": is a directory, not a text file"},
      {"none.txt", ": cannot be opened: No such file or directory"},
      {"plain.txt/doc.txt", ": cannot be opened: Not a directory"},
      {"mem", ": cannot be read: Input/output error"},
      {"pipe", ": is not a regular file"},
      {"empty.txt", ":1: the document is empty; it needs at least one line"},
      {"smile.txt",
       ":2: column 7: character U+263A is the control byte 01h in code page 437, and a line holds "
       "no byte below 20h"},
      {"long.txt", ":1: line of 81 characters, more than 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const fs::path input = dir_ / c.input;
    const Outcome r = dox_build(input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, input.string() + c.message + "\n");
    EXPECT_EQ(output_folder(), std::set<std::string>{});
  }
}

TEST_F(DocumentBuild, RefusedInputLeavesAnEarlierOutputAsItWas) {
  write(output(), "// the document built before\n");
  write(dir_ / "empty.txt", "");
  EXPECT_EQ(dox_build(dir_ / "empty.txt").status, 1);
  EXPECT_EQ(slurp(output()), "// the document built before\n");
  EXPECT_EQ(output_folder(), std::set<std::string>{"document.cpp"});
}

TEST_F(DocumentBuild, GoodInputWritesTheSourceAlone) {
  write(dir_ / "doc.txt", "\n");  // one empty line is a document
  const Outcome r = dox_build(dir_ / "doc.txt");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(output_folder(), std::set<std::string>{"document.cpp"});
  // Offset of the table 7, one line, the line's offset 6.
  EXPECT_NE(slurp(output()).find("{\n7,0,0,0,1,0,0,6,\n};"), std::string::npos) << slurp(output());
}

// The setting, through a configuration of the project in a folder of its own.
class DocumentSetting : public DocumentBuild {
 public:
  Outcome configure(const std::string& setting, const fs::path& cwd = {}) {
    return run(std::string("'") + CMAKE_COMMAND + "' -S '" + PROJECT_DIR + "' -B " +
                   quoted(dir_ / "build") + " " + setting,
               cwd);
  }
  std::string chosen() const {
    return slurp(dir_ / "build" / "documents" / "kordox_document.path");
  }
};

TEST_F(DocumentSetting, EmptyOrADirectoryStopsTheConfiguration) {
  struct Case {
    std::string setting, message;
  };
  const Case cases[] = {
      {"-DKORDOX_DOCUMENT=", "KORDOX_DOCUMENT is empty: name the text file KOR-DoX embeds"},
      {"-DKORDOX_DOCUMENT:FILEPATH=",
       "KORDOX_DOCUMENT is empty: name the text file KOR-DoX embeds"},
      {"-DKORDOX_DOCUMENT=" + quoted(dir_ / "out"),
       "KORDOX_DOCUMENT: " + (dir_ / "out").string() + " is a directory, not a text file"},
      {"-DKORDOX_DOCUMENT=" + quoted(dir_ / "none.txt"),
       "KORDOX_DOCUMENT: " + (dir_ / "none.txt").string() + " does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    fs::remove_all(dir_ / "build");
    const Outcome r = configure(c.setting);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(folded(r.output).find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "build" / "documents" / "kordox_document.path"));
  }
}

TEST_F(DocumentSetting, RelativePathStartsWhereCmakeRuns) {
  fs::create_directory(dir_ / "texts");
  write(dir_ / "texts" / "mine.txt", "my manual\n");
  const Outcome r = configure("-DKORDOX_DOCUMENT=mine.txt", dir_ / "texts");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(chosen(), (dir_ / "texts" / "mine.txt").string() + "\n");
}

TEST_F(DocumentSetting, RelativePathGivenWithItsTypeStartsAtTheProject) {
  const Outcome r = configure("-DKORDOX_DOCUMENT:FILEPATH=documents/manual.txt");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(chosen(), std::string(PROJECT_DIR) + "/documents/manual.txt\n");
}

}  // namespace
