// The VGA intro: reveals its picture band by band in the 256-colour mode and
// scrolls its message over the picture's bottom rows until a key is pressed.
#pragma once

#include <cstdint>
#include <span>

#include "pc/machine.h"

namespace intro {

// What one run shows: a picture in the screen's layout, its palette and the
// message field. intro_main runs the built-in content.
struct IntroContent {
  std::span<const uint8_t, 64000> picture;
  std::span<const uint8_t, 768> palette;
  std::span<const uint8_t, 4096> message;
};

IntroContent builtin_content();

// Runs the intro with the given content; ends the program (never returns).
[[noreturn]] void intro_run(pc::Machine& m, const IntroContent& content);

}  // namespace intro

int intro_main(pc::Machine& m);
