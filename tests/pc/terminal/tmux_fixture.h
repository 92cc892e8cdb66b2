// A program in a real terminal for the tests: a tmux server of the test's
// own (a socket of its own name) with one pane; keys and bytes go in
// through tmux, the pane's rows and modes come out. Waits poll for what the
// test expects, up to a generous limit; never a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::terminal::test {

// s as one word for the shell, in single quotes.
std::string quote(const std::string& s);
// What a shell command line writes on its standard output.
std::string command_output(const std::string& cmd);
// Bytes as hexadecimal pairs, each followed by a blank.
std::string hex(std::string_view bytes);

class TmuxPane {
 public:
  // socket names the server (one per pane); limit bounds every wait.
  TmuxPane(std::string socket, std::chrono::steady_clock::duration limit);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts the server with tmux's configuration from config and one
  // detached session of cols x rows that runs command (a shell command
  // line); options are further new-session options ("-e NAME=value ...").
  // False when tmux fails.
  bool start(const std::string& config, int cols, int rows, const std::string& command,
             const std::string& options = "") const;
  // Ends the server and what runs in it (once; the destructor does it too).
  void end();

  // A tmux command on this server (its output dropped); its exit status.
  int tmux(const std::string& args) const;
  // A tmux format ("#{cursor_x}") as the pane has it now.
  std::string display(const std::string& format) const;

  enum class Capture {
    Text,             // the characters, without the blanks at the end of a row
    Colours,          // with the colours as SGR sequences
    ColoursToRowEnd,  // with the colours, and every cell to the end of the row
  };
  // The pane's rows from the top.
  std::vector<std::string> lines(Capture what = Capture::Text) const;
  // Row `row` (from 0), empty beyond the last.
  std::string line(int row) const;
  // The rows, each ended by a line feed.
  std::string screen() const;
  bool shows(std::string_view text) const;

  // Keys as tmux's send-keys names them ("Enter", "Down", "x").
  void keys(const std::string& tmux_keys) const;
  // Bytes as the terminal would send them (mouse reports, escape sequences).
  void bytes(std::string_view b) const;

  // Polls until ok(); false when the limit passes first.
  bool wait_for(const std::function<bool()>& ok) const;
  bool wait_for_text(const std::string& text) const;

 private:
  std::string socket_;
  std::chrono::steady_clock::duration limit_;
  bool ended_ = false;
};

}  // namespace pc::terminal::test
