// Test programs that start the roster editor's console and run a body on it
// under the headless front end.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "pc/headless/harness.h"
#include "tv2edit/console.h"

namespace tv2edit::testing {

// A program that starts the console, runs body and ends (exit code 0).
inline pc::Program on_console(std::function<void(Console&)> body) {
  return [body = std::move(body)](pc::Machine& m) -> int {
    Console con(m);
    body(con);
    con.end();
  };
}

inline pc::Config redirected_output() {
  pc::Config cfg;
  cfg.stdout_redirected = true;
  return cfg;
}

// A row's text without its trailing blanks.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace tv2edit::testing
