// The terminal's input bytes as the PC's keys and mouse: control bytes,
// UTF-8 text, escape sequences (those terminfo lists and the xterm forms it
// does not: modifiers, CSI u, SGR mouse reports). Fed from any byte source,
// so tests drive it directly.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "pc/terminal/key_map.h"

namespace pc::terminal {

struct InputEvent {
  enum class Kind { Key, Pointer, Wheel };
  Kind kind = Kind::Key;
  uint8_t ch = 0, scan = 0;  // Key: what the BIOS puts in its buffer
  int x = 0, y = 0;          // Pointer: the cell under the mouse, from 1
  int wheel = 0;             // Wheel: -1 away from the user (up), +1 towards
};

class InputParser {
 public:
  // esc_timeout_us: how long an Esc waits for the rest of a sequence before
  // it counts as the Esc key.
  InputParser(const KeyMap& keys, uint64_t esc_timeout_us);

  // Bytes read from the terminal at time now_us.
  void feed(std::string_view bytes, uint64_t now_us);
  // Settles what has waited past the timeout: a lone Esc is the Esc key.
  void expire(uint64_t now_us);
  // When expire() has work, if anything is waiting.
  std::optional<uint64_t> deadline() const;

  bool has_event() const { return !events_.empty(); }
  // The oldest parsed event, removed.
  std::optional<InputEvent> next();

 private:
  // Parses one token at the front of s; returns the bytes used, or 0 when s
  // holds only the start of a token (settle: treat what is there as final).
  size_t parse_one(std::string_view s, bool settle);
  size_t parse_escape(std::string_view s, bool settle);
  size_t parse_csi(std::string_view s, bool settle);
  size_t parse_ss3(std::string_view s, bool settle);
  size_t parse_utf8(std::string_view s, bool settle);
  void interpret_csi(std::string_view seq, char priv, std::string_view params, char final);
  void key(const std::optional<KeyDef>& k);
  void run(bool settle);

  const KeyMap& keys_;
  uint64_t timeout_us_;
  std::string pending_;
  uint64_t pending_since_ = 0;
  bool discarding_ = false;                  // skipping the rest of an over-long sequence
  bool discard_intermediates_only_ = false;  // its parameters have ended
  std::deque<InputEvent> events_;
};

}  // namespace pc::terminal
