// VorleDox, the compact document viewer: loads one document file whole,
// shows it in a framed text screen, scrolls, searches and prints it, and shows
// PCX pictures on F1 to F10.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace vorledox {

// A DOS file name in 8.3 form, NUL-ended, the rest of the field NUL. An empty
// field (NUL first) names nothing.
using NameField = std::array<char, 13>;

consteval NameField name_field(std::string_view name) {
  if (name.size() > 12) throw "a DOS file name has at most 12 characters";
  NameField f{};
  for (size_t i = 0; i < name.size(); ++i) f[i] = name[i];
  return f;
}

// The program's built-in settings, fixed when it is built.
struct Settings {
  NameField document_name = name_field("kstquick.dox");
  std::array<NameField, 10> picture_slots{};  // F1 to F10
};

// The program: start-up, then the key loop. Ends through Machine::exit.
[[noreturn]] void cv_main(pc::Machine& m, const Settings& settings);

}  // namespace vorledox

// The build's program, with the build's settings.
int vorledox_main(pc::Machine& m);
// The demo build's program: F1 to F3 show the demo folder's pictures.
int vorledox_demo_main(pc::Machine& m);
