#include "pc/terminal/input.h"

#include <vector>

namespace pc::terminal {

namespace {

constexpr size_t kMaxSequence = 64;

bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// "1;5" -> {1, 5}; empty fields are 0, sub-parameters (":") are dropped.
std::vector<unsigned> split_params(std::string_view p) {
  std::vector<unsigned> out;
  unsigned v = 0;
  bool sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(v);
      v = 0;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      v = v * 10 + unsigned(c - '0');
      if (v > 0x10FFFF) v = 0x10FFFF;
    }
  }
  if (!p.empty()) out.push_back(v);
  return out;
}

// xterm's modifier parameter -> Modifier bits.
unsigned mods_of(const std::vector<unsigned>& p, size_t i) {
  return i < p.size() && p[i] > 1 ? p[i] - 1 : 0;
}

}  // namespace

InputParser::InputParser(const KeyMap& keys, uint64_t esc_timeout_us)
    : keys_(keys), timeout_us_(esc_timeout_us) {}

void InputParser::feed(std::string_view bytes, uint64_t now_us) {
  if (bytes.empty()) return;
  expire(now_us);  // what waited too long is settled before the new bytes
  pending_.append(bytes);
  pending_since_ = now_us;
  run(false);
}

void InputParser::expire(uint64_t now_us) {
  if ((!pending_.empty() || discarding_) && now_us >= pending_since_ + timeout_us_) {
    run(true);
    discarding_ = false;
  }
}

std::optional<uint64_t> InputParser::deadline() const {
  if (pending_.empty() && !discarding_) return std::nullopt;
  return pending_since_ + timeout_us_;
}

std::optional<InputEvent> InputParser::next() {
  if (events_.empty()) return std::nullopt;
  InputEvent e = events_.front();
  events_.pop_front();
  return e;
}

void InputParser::run(bool settle) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    if (discarding_) {
      // The rest of a runaway sequence, up to and with its final byte.
      uint8_t b = uint8_t(pending_[pos]);
      bool intermediate = b >= 0x20 && b <= 0x2F;
      if (intermediate || (b >= 0x30 && b <= 0x3F && !discard_intermediates_only_)) {
        discard_intermediates_only_ = discard_intermediates_only_ || intermediate;
        ++pos;
        continue;
      }
      if (is_final(b)) ++pos;
      discarding_ = false;
      continue;
    }
    size_t n = parse_one(std::string_view(pending_).substr(pos), settle);
    if (n == 0) break;
    pos += n;
  }
  pending_.erase(0, pos);
}

void InputParser::key(const std::optional<KeyDef>& k) {
  if (!k) return;
  InputEvent e;
  e.ch = k->ch;
  e.scan = k->scan;
  events_.push_back(e);
}

size_t InputParser::parse_one(std::string_view s, bool settle) {
  uint8_t b = uint8_t(s[0]);
  if (b == 0x1B) return parse_escape(s, settle);
  if (b < 0x20 || b == 0x7F) {
    key(keys_.control(b));
    return 1;
  }
  if (b < 0x80) {
    key(keys_.text_key(char32_t(b)));
    return 1;
  }
  return parse_utf8(s, settle);
}

size_t InputParser::parse_escape(std::string_view s, bool settle) {
  if (s.size() == 1) {
    if (!settle) return 0;
    key(key_by_name("Esc"));
    return 1;
  }
  uint8_t b = uint8_t(s[1]);
  if (b == '[') {
    size_t n = parse_csi(s, settle);
    if (n || !settle) return n;
  } else if (b == 'O') {
    size_t n = parse_ss3(s, settle);
    if (n || !settle) return n;
    // Esc O and nothing after it: the meta key with O.
    key(keys_.alt_key('O'));
    return 2;
  } else if (b >= 0x20 && b < 0x7F) {
    key(keys_.alt_key(char(b)));
    return 2;
  }
  // Esc before anything else (another Esc, a control byte, an unfinished
  // sequence that timed out): the Esc key, and what follows on its own.
  key(key_by_name("Esc"));
  return 1;
}

size_t InputParser::parse_csi(std::string_view s, bool settle) {
  if (s.size() < 3) return 0;
  // Linux console function keys: ESC [ [ letter.
  if (s[2] == '[') {
    if (s.size() < 4) return 0;
    key(keys_.sequence(s.substr(0, 4)));
    return 4;
  }
  // X10 mouse report: ESC [ M and three bytes.
  if (s[2] == 'M') {
    if (s.size() < 6) return settle ? s.size() : 0;
    InputEvent e;
    unsigned button = uint8_t(s[3]) - 32u;
    if (button & 64) {
      e.kind = InputEvent::Kind::Wheel;
      e.wheel = (button & 3) == 0 ? -1 : (button & 3) == 1 ? 1 : 0;
      if (e.wheel) events_.push_back(e);
    } else {
      e.kind = InputEvent::Kind::Pointer;
      e.x = int(uint8_t(s[4])) - 32;
      e.y = int(uint8_t(s[5])) - 32;
      events_.push_back(e);
    }
    return 6;
  }
  size_t i = 2;
  char priv = 0;
  if (s[i] >= 0x3C && s[i] <= 0x3F) priv = s[i++];
  size_t params_from = i;
  while (i < s.size() && uint8_t(s[i]) >= 0x30 && uint8_t(s[i]) <= 0x3F) ++i;
  size_t params_to = i;
  while (i < s.size() && uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x2F) ++i;
  if (i >= kMaxSequence) {
    // A runaway sequence is dropped whole, however its bytes arrive: the
    // part still to come is skipped as it comes.
    if (i >= s.size()) {
      discarding_ = !settle;
      discard_intermediates_only_ = i > params_to;
      return s.size();
    }
    return is_final(uint8_t(s[i])) ? i + 1 : i;
  }
  if (i >= s.size()) return settle ? s.size() : 0;  // unfinished: wait for the rest
  // Broken off by a byte that cannot be in a sequence: drop what came.
  if (!is_final(uint8_t(s[i]))) return i;
  interpret_csi(s.substr(0, i + 1), priv, s.substr(params_from, params_to - params_from), s[i]);
  return i + 1;
}

void InputParser::interpret_csi(std::string_view seq, char priv, std::string_view params,
                                char final) {
  if (auto k = keys_.sequence(seq)) {
    key(k);
    return;
  }
  std::vector<unsigned> p = split_params(params);
  if (priv == '<') {
    // SGR mouse report: button;x;y, M press or motion, m release.
    if ((final != 'M' && final != 'm') || p.size() < 3) return;
    InputEvent e;
    if (p[0] & 64) {
      if ((p[0] & 3) > 1) return;  // sideways wheel
      e.kind = InputEvent::Kind::Wheel;
      e.wheel = (p[0] & 3) == 0 ? -1 : 1;
    } else {
      e.kind = InputEvent::Kind::Pointer;
      e.x = int(p[1]);
      e.y = int(p[2]);
    }
    events_.push_back(e);
    return;
  }
  if (priv) return;
  switch (final) {
    case '~':
      if (!p.empty() && p[0] == 27) {  // modifyOtherKeys: 27;mods;code
        if (p.size() >= 3) key(keys_.char_key(p[2], mods_of(p, 1)));
        return;
      }
      if (!p.empty()) key(keys_.tilde_key(p[0], mods_of(p, 1)));
      return;
    case '$':  // rxvt: Shift, Ctrl, Ctrl+Shift on CSI n
    case '^':
    case '@': {
      unsigned m = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;
      if (!p.empty()) key(keys_.tilde_key(p[0], m));
      return;
    }
    case 'u':
      if (!p.empty()) key(keys_.char_key(p[0], mods_of(p, 1)));
      return;
    case 'Z':
      key(key_by_name("Shift+Tab"));
      return;
    default:
      key(keys_.final_key(final, mods_of(p, 1), false));
      return;
  }
}

size_t InputParser::parse_ss3(std::string_view s, bool settle) {
  size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) return settle && s.size() > 2 ? s.size() : 0;
  if (!is_final(uint8_t(s[i]))) return i;
  std::string_view seq = s.substr(0, i + 1);
  if (auto k = keys_.sequence(seq)) {
    key(k);
  } else {
    // Old xterms put the modifier straight after SS3 ("ESC O 5 D").
    std::vector<unsigned> p = split_params(s.substr(2, i - 2));
    unsigned mods = p.empty() ? 0 : p.back() > 1 ? p.back() - 1 : 0;
    key(keys_.final_key(s[i], mods, true));
  }
  return i + 1;
}

size_t InputParser::parse_utf8(std::string_view s, bool settle) {
  uint8_t b = uint8_t(s[0]);
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b >= 0xF8) return 1;  // a stray continuation byte
  char32_t u = b & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return settle ? s.size() : 0;
    uint8_t c = uint8_t(s[i]);
    if ((c & 0xC0) != 0x80) return i;  // broken: drop what came
    u = (u << 6) | (c & 0x3F);
  }
  key(keys_.text_key(u));
  return len;
}

}  // namespace pc::terminal
