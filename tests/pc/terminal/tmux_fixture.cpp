/*
 * Drives a tmux server by running shell command lines: actions go through std::system with their
 * output dropped, queries through popen with their output read back. Every command carries the
 * pane's socket name, so it reaches that server alone. The text queries build on one capture of
 * the pane, and the waits repeat such queries until they hold.
 */
#include "tmux_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

namespace pc::terminal::test {

std::string quote(const std::string& s) {
  std::string q = "'";
  // A quote can't be escaped inside single quotes, so each one closes the word, adds \' and
  // reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string hex(std::string_view bytes) {
  std::string s;
  // Two digits, the blank and the terminating NUL.
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x ", c);
    s += b;
  }
  return s;
}

TmuxPane::TmuxPane(std::string socket, std::chrono::steady_clock::duration limit)
    : socket_(std::move(socket)), limit_(limit) {}

TmuxPane::~TmuxPane() { end(); }

bool TmuxPane::start(const std::string& config, int cols, int rows, const std::string& command,
                     const std::string& options) const {
  // command is quoted to reach tmux as one argument; options stay unquoted so that the shell
  // splits them into words.
  return tmux("-f " + quote(config) + " new-session -d -x " + std::to_string(cols) + " -y " +
              std::to_string(rows) + (options.empty() ? "" : " " + options) + " " +
              quote(command)) == 0;
}

void TmuxPane::end() {
  // A derived class may call end() in its own destructor before this class's destructor does.
  if (ended_) return;
  ended_ = true;
  tmux("kill-server");
}

int TmuxPane::tmux(const std::string& args) const {
  return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
}

std::string TmuxPane::display(const std::string& format) const {
  std::string s = command_output("tmux -L " + socket_ + " display -p " + quote(format));
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::vector<std::string> TmuxPane::lines(Capture what) const {
  const char* flags = what == Capture::Text ? "" : what == Capture::Colours ? " -e" : " -e -N";
  std::istringstream in(command_output("tmux -L " + socket_ + " capture-pane -p" + flags));
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string TmuxPane::line(int row) const {
  auto l = lines();
  return row >= 0 && row < int(l.size()) ? l[size_t(row)] : "";
}

std::string TmuxPane::screen() const {
  std::string s;
  for (auto& l : lines()) s += l + "\n";
  return s;
}

bool TmuxPane::shows(std::string_view text) const {
  return screen().find(text) != std::string::npos;
}

void TmuxPane::keys(const std::string& tmux_keys) const { tmux("send-keys " + tmux_keys); }

// -H takes each argument as a hexadecimal byte: ESC [ goes as "1b 5b ".
void TmuxPane::bytes(std::string_view b) const { tmux("send-keys -H " + hex(b)); }

bool TmuxPane::wait_for(const std::function<bool()>& ok) const {
  auto until = std::chrono::steady_clock::now() + limit_;
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // limit.
  while (!ok()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool TmuxPane::wait_for_text(const std::string& text) const {
  return wait_for([&] { return shows(text); });
}

}  // namespace pc::terminal::test
