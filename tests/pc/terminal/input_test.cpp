// The terminal's input as the PC's keys and mouse: the key table, escape
// sequences in their many forms, the lone Esc, mouse reports, text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "pc/terminal/input.h"
#include "pc/terminal/key_map.h"

namespace pc::terminal {
namespace {

constexpr uint64_t kTimeout = 25000;

struct Parsed {
  std::vector<InputEvent> events;
};

std::vector<InputEvent> parse(const KeyMap& keys, std::string_view bytes, bool settle = true) {
  InputParser p(keys, kTimeout);
  p.feed(bytes, 0);
  if (settle) p.expire(kTimeout);
  std::vector<InputEvent> out;
  while (auto e = p.next()) out.push_back(*e);
  return out;
}

std::string describe(const std::vector<InputEvent>& ev) {
  std::string s;
  char buf[48];
  for (const auto& e : ev) {
    if (e.kind == InputEvent::Kind::Key) snprintf(buf, sizeof buf, "[key %02X %02X]", e.ch, e.scan);
    else if (e.kind == InputEvent::Kind::Pointer)
      snprintf(buf, sizeof buf, "[pointer %d,%d]", e.x, e.y);
    else snprintf(buf, sizeof buf, "[wheel %d]", e.wheel);
    s += buf;
  }
  return s;
}

std::string key_text(uint8_t ch, uint8_t scan) {
  return describe({InputEvent{InputEvent::Kind::Key, ch, scan, 0, 0, 0}});
}

std::string named(std::string_view name) {
  auto k = key_by_name(name);
  EXPECT_TRUE(k.has_value()) << name;
  return k ? key_text(k->ch, k->scan) : "?";
}

// What a terminal sends for each named key of the PC, in one of its forms.
struct KeyCase {
  const char* bytes;
  const char* key;
};
const KeyCase kEveryKey[] = {
    {"\r", "Enter"},
    {"\x1b", "Esc"},
    {"\x7f", "Backspace"},
    {"\t", "Tab"},
    {"\x1b[Z", "Shift+Tab"},
    {" ", "Space"},
    {"\x1b[A", "Up"},
    {"\x1b[B", "Down"},
    {"\x1b[D", "Left"},
    {"\x1b[C", "Right"},
    {"\x1b[H", "Home"},
    {"\x1b[F", "End"},
    {"\x1b[5~", "PgUp"},
    {"\x1b[6~", "PgDn"},
    {"\x1b[2~", "Ins"},
    {"\x1b[3~", "Del"},
    {"\x1bOP", "F1"},
    {"\x1bOQ", "F2"},
    {"\x1bOR", "F3"},
    {"\x1bOS", "F4"},
    {"\x1b[15~", "F5"},
    {"\x1b[17~", "F6"},
    {"\x1b[18~", "F7"},
    {"\x1b[19~", "F8"},
    {"\x1b[20~", "F9"},
    {"\x1b[21~", "F10"},
    {"\x1b[23~", "F11"},
    {"\x1b[24~", "F12"},
    {"\x1b[1;5D", "Ctrl+Left"},
    {"\x1b[1;5C", "Ctrl+Right"},
    {"\x1b[1;5H", "Ctrl+Home"},
    {"\x1b[1;5F", "Ctrl+End"},
    {"\x1b[5;5~", "Ctrl+PgUp"},
    {"\x1b[6;5~", "Ctrl+PgDn"},
    {"\x1b[13;5u", "Ctrl+Enter"},
    // Ctrl+letter: the control bytes, except the two that are Tab and Enter
    // (those come in the CSI u form of terminals that send it).
    {"\x01", "Ctrl+A"},
    {"\x02", "Ctrl+B"},
    {"\x03", "Ctrl+C"},
    {"\x04", "Ctrl+D"},
    {"\x05", "Ctrl+E"},
    {"\x06", "Ctrl+F"},
    {"\x07", "Ctrl+G"},
    {"\x08", "Ctrl+H"},
    {"\x1b[105;5u", "Ctrl+I"},
    {"\x0a", "Ctrl+J"},
    {"\x0b", "Ctrl+K"},
    {"\x0c", "Ctrl+L"},
    {"\x1b[27;5;109~", "Ctrl+M"},
    {"\x0e", "Ctrl+N"},
    {"\x0f", "Ctrl+O"},
    {"\x10", "Ctrl+P"},
    {"\x11", "Ctrl+Q"},
    {"\x12", "Ctrl+R"},
    {"\x13", "Ctrl+S"},
    {"\x14", "Ctrl+T"},
    {"\x15", "Ctrl+U"},
    {"\x16", "Ctrl+V"},
    {"\x17", "Ctrl+W"},
    {"\x18", "Ctrl+X"},
    {"\x19", "Ctrl+Y"},
    {"\x1a", "Ctrl+Z"},
    // Alt+letter: the meta key sends Esc first.
    {"\x1b"
     "a",
     "Alt+A"},
    {"\x1b"
     "b",
     "Alt+B"},
    {"\x1b"
     "c",
     "Alt+C"},
    {"\x1b"
     "d",
     "Alt+D"},
    {"\x1b"
     "e",
     "Alt+E"},
    {"\x1b"
     "f",
     "Alt+F"},
    {"\x1b"
     "g",
     "Alt+G"},
    {"\x1b"
     "h",
     "Alt+H"},
    {"\x1b"
     "i",
     "Alt+I"},
    {"\x1b"
     "j",
     "Alt+J"},
    {"\x1b"
     "k",
     "Alt+K"},
    {"\x1b"
     "l",
     "Alt+L"},
    {"\x1b"
     "m",
     "Alt+M"},
    {"\x1b"
     "n",
     "Alt+N"},
    {"\x1b"
     "o",
     "Alt+O"},
    {"\x1b"
     "p",
     "Alt+P"},
    {"\x1b"
     "q",
     "Alt+Q"},
    {"\x1b"
     "r",
     "Alt+R"},
    {"\x1b"
     "s",
     "Alt+S"},
    {"\x1b"
     "t",
     "Alt+T"},
    {"\x1b"
     "u",
     "Alt+U"},
    {"\x1b"
     "v",
     "Alt+V"},
    {"\x1b"
     "w",
     "Alt+W"},
    {"\x1b"
     "x",
     "Alt+X"},
    {"\x1b"
     "y",
     "Alt+Y"},
    {"\x1b"
     "z",
     "Alt+Z"},
};

TEST(KeyTable, EveryNamedKeyOfThePcHasATerminalInput) {
  KeyMap keys;
  std::set<std::string> covered;
  for (const auto& c : kEveryKey) {
    EXPECT_EQ(describe(parse(keys, c.bytes)), named(c.key)) << "input for " << c.key;
    covered.insert(c.key);
  }
  for (const auto& k : key_table()) {
    // Ctrl+Break reaches a PC program through its own interrupt, not the
    // keyboard buffer's terminal keys.
    if (k.name == "Ctrl+Break") continue;
    EXPECT_TRUE(covered.count(std::string(k.name))) << k.name << " has no terminal input";
  }
}

TEST(KeyTable, EveryNameInTheTerminalTablesIsAPcKey) {
  for (const auto& c : terminfo_key_caps()) EXPECT_TRUE(key_by_name(c.key)) << c.cap;
  for (const auto& s : builtin_sequences()) EXPECT_TRUE(key_by_name(s.key)) << s.key;
}

TEST(KeyTable, PrintableCharactersCarryTheirKeysScanCodes) {
  KeyMap keys;
  for (char c = 0x21; c < 0x7F; ++c) {
    KeyDef k = key_for_char(c);
    EXPECT_EQ(describe(parse(keys, std::string(1, c))), key_text(uint8_t(c), k.scan)) << c;
    EXPECT_NE(k.scan, 0) << c;
  }
  EXPECT_EQ(describe(parse(keys, "A")), key_text('A', 0x1E));
  EXPECT_EQ(describe(parse(keys, "x")), key_text('x', 0x2D));
}

TEST(KeyTable, OtherFormsOfTheSameKeys) {
  KeyMap keys;
  const KeyCase cases[] = {
      // Application cursor keys (after smkx) and the keypad.
      {"\x1bOA", "Up"},
      {"\x1bOD", "Left"},
      {"\x1bOH", "Home"},
      {"\x1bOF", "End"},
      // vt220 / rxvt / Linux console.
      {"\x1b[1~", "Home"},
      {"\x1b[4~", "End"},
      {"\x1b[7~", "Home"},
      {"\x1b[8~", "End"},
      {"\x1b[11~", "F1"},
      {"\x1b[14~", "F4"},
      {"\x1b[[A", "F1"},
      {"\x1b[[E", "F5"},
      {"\x1bOd", "Ctrl+Left"},
      {"\x1bOc", "Ctrl+Right"},
      {"\x1b[7^", "Ctrl+Home"},
      {"\x1b[6^", "Ctrl+PgDn"},
      {"\x1b[a", "Up"},
      // Shift is ignored on the cursor block, as on the PC.
      {"\x1b[1;2A", "Up"},
      {"\x1b[3;2~", "Del"},
      {"\x1b[1;6D", "Ctrl+Left"},
      // The meta key with a capital letter, and Meta as Alt.
      {"\x1bX", "Alt+X"},
      {"\x1b[111;3u", "Alt+O"},
      {"\x1b[111;9u", "Alt+O"},
      // CSI u and modifyOtherKeys for plain keys.
      {"\x1b[13u", "Enter"},
      {"\x1b[27u", "Esc"},
      {"\x1b[9;2u", "Shift+Tab"},
      {"\x1b[127u", "Backspace"},
      {"\x1b[27;5;120~", "Ctrl+X"},
      // An old xterm's modifier straight after SS3.
      {"\x1bO5D", "Ctrl+Left"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(parse(keys, c.bytes)), named(c.key)) << "input for " << c.key;
}

TEST(KeyTable, CombinationsThePcHasNoKeyForGiveNothing) {
  KeyMap keys;
  for (const char* s : {"\x1b[1;3A", "\x1b[1;5A", "\x1b[1;2P", "\x1b[15;5~", "\x1b[99~",
                        "\x1b[1;5E", "\x1b\x01", "\x00", "\x1c", "\x1b[57;5u", "\x1b[?1;2c"}) {
    auto ev = parse(keys, std::string_view(s, s[0] ? strlen(s) : 1));
    // Esc followed by a control byte is the Esc key and then that byte.
    if (s[0] == '\x1b' && s[1] == '\x01') {
      EXPECT_EQ(describe(ev), named("Esc") + named("Ctrl+A"));
      continue;
    }
    EXPECT_EQ(describe(ev), "") << "input " << std::string(s + 1);
  }
}

TEST(KeyTable, KeypadInApplicationMode) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys, "\x1bOp")), key_text('0', 0x52));
  EXPECT_EQ(describe(parse(keys, "\x1bOy")), key_text('9', 0x49));
  EXPECT_EQ(describe(parse(keys, "\x1bOk")), key_text('+', 0x4E));
  EXPECT_EQ(describe(parse(keys, "\x1bOM")), named("Enter"));
}

TEST(KeyTable, TerminfoStringsWinAndAddForms) {
  KeyMap keys;
  // An entry whose Ins key sends CSI L, which nothing built in knows.
  EXPECT_EQ(describe(parse(keys, "\x1b[L")), "");
  keys.add_terminfo("kich1", "\x1b[L");
  EXPECT_EQ(describe(parse(keys, "\x1b[L")), named("Ins"));
  // One that calls CSI 1 ~ Find rather than Home, and says F1 is CSI 1 ~.
  keys.add_terminfo("kf1", "\x1b[1~");
  EXPECT_EQ(describe(parse(keys, "\x1b[1~")), named("F1"));
  // Capabilities of other keys are not taken.
  keys.add_terminfo("kf13", "\x1b[2~");
  EXPECT_EQ(describe(parse(keys, "\x1b[2~")), named("Ins"));
}

TEST(KeyTable, BackspaceSendingCtrlH) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys, "\b")), named("Ctrl+H"));
  keys.add_terminfo("kbs", "\b");
  EXPECT_EQ(describe(parse(keys, "\b")), named("Backspace"));
  EXPECT_EQ(describe(parse(keys, "\x7f")), named("Backspace"));
}

// ---- the lone Esc --------------------------------------------------------------

TEST(EscKey, ALoneEscWaitsForTheTimeoutThenCounts) {
  KeyMap keys;
  InputParser p(keys, kTimeout);
  p.feed("\x1b", 1000);
  EXPECT_FALSE(p.has_event());
  ASSERT_TRUE(p.deadline().has_value());
  EXPECT_EQ(*p.deadline(), 1000 + kTimeout);
  p.expire(1000 + kTimeout - 1);
  EXPECT_FALSE(p.has_event());
  p.expire(1000 + kTimeout);
  EXPECT_EQ(describe({*p.next()}), named("Esc"));
  EXPECT_FALSE(p.deadline().has_value());
}

TEST(EscKey, ASequenceSplitAcrossReadsIsOneKey) {
  KeyMap keys;
  InputParser p(keys, kTimeout);
  p.feed("\x1b", 0);
  p.feed("[1;", 5000);
  EXPECT_FALSE(p.has_event());
  p.feed("5D", 9000);
  auto e = p.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(describe({*e}), named("Ctrl+Left"));
  EXPECT_FALSE(p.has_event());
}

TEST(EscKey, EscThenALetterLaterIsTwoKeysNotAlt) {
  KeyMap keys;
  InputParser p(keys, kTimeout);
  p.feed("\x1b", 0);
  p.feed("x", kTimeout + 1);  // not settled in between
  std::vector<InputEvent> ev;
  while (auto e = p.next()) ev.push_back(*e);
  EXPECT_EQ(describe(ev), named("Esc") + key_text('x', 0x2D));
}

TEST(EscKey, EscEscAndEscBeforeASequence) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys, "\x1b\x1b")), named("Esc") + named("Esc"));
  EXPECT_EQ(describe(parse(keys, "\x1b\x1b[A")), named("Esc") + named("Up"));
  // Esc O with nothing after it: the meta key with O.
  EXPECT_EQ(describe(parse(keys, "\x1bO")), named("Alt+O"));
  // An unfinished sequence that times out is dropped, and what follows counts.
  InputParser p(keys, kTimeout);
  p.feed("\x1b[1;5", 0);
  p.expire(kTimeout);
  EXPECT_FALSE(p.has_event());
  p.feed("q", kTimeout + 10);
  EXPECT_EQ(describe({*p.next()}), key_text('q', 0x10));
}

TEST(EscKey, KeysAfterASequenceInTheSameRead) {
  KeyMap keys;
  EXPECT_EQ(
      describe(parse(keys, "\x1b[Aab\x1b[B\r", false)),
      named("Up") + key_text('a', 0x1E) + key_text('b', 0x30) + named("Down") + named("Enter"));
}

// ---- mouse -------------------------------------------------------------------------

TEST(MouseReports, SgrMotionButtonsAndWheel) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys, "\x1b[<35;10;5M")), "[pointer 10,5]");
  EXPECT_EQ(describe(parse(keys, "\x1b[<0;3;4M\x1b[<0;3;4m")), "[pointer 3,4][pointer 3,4]");
  EXPECT_EQ(describe(parse(keys, "\x1b[<64;1;1M")), "[wheel -1]");
  EXPECT_EQ(describe(parse(keys, "\x1b[<65;1;1M")), "[wheel 1]");
  // With Ctrl held, and sideways wheels (ignored).
  EXPECT_EQ(describe(parse(keys, "\x1b[<81;1;1M")), "[wheel 1]");
  EXPECT_EQ(describe(parse(keys, "\x1b[<66;1;1M\x1b[<67;1;1M")), "");
  // Large coordinates.
  EXPECT_EQ(describe(parse(keys, "\x1b[<35;300;120M")), "[pointer 300,120]");
}

TEST(MouseReports, X10FormAndSplitReports) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys, "\x1b[M#*%")), "[pointer 10,5]");
  EXPECT_EQ(describe(parse(keys, "\x1b[M`!!")), "[wheel -1]");
  InputParser p(keys, kTimeout);
  p.feed("\x1b[<64;1", 0);
  p.feed(";1M", 100);
  EXPECT_EQ(describe({*p.next()}), "[wheel -1]");
}

// ---- text and garbage ----------------------------------------------------------------

TEST(TextInput, Utf8CharactersOfCodePage437) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys, "\xc3\xa4")), key_text(0x84, 0));      // ä
  EXPECT_EQ(describe(parse(keys, "\xe2\x96\x91")), key_text(0xB0, 0));  // ░
  EXPECT_EQ(describe(parse(keys, "\xe2\x82\xac")), "");                 // € is not there
  EXPECT_EQ(describe(parse(keys,
                           "\xf0\x9f\x98\x80"
                           "a")),
            key_text('a', 0x1E));
  InputParser p(keys, kTimeout);
  p.feed("\xc3", 0);
  EXPECT_FALSE(p.has_event());
  p.feed("\xa9", 10);  // é
  EXPECT_EQ(describe({*p.next()}), key_text(0x82, 0));
}

TEST(TextInput, BrokenBytesAreDroppedAndTheRestCounts) {
  KeyMap keys;
  EXPECT_EQ(describe(parse(keys,
                           "\x80"
                           "a\xc3"
                           "b")),
            key_text('a', 0x1E) + key_text('b', 0x30));
  EXPECT_EQ(describe(parse(keys, "\x1b[12\x01z")), named("Ctrl+A") + key_text('z', 0x2C));
  // A sequence that never ends is dropped once it is longer than any key's;
  // what comes after the Esc wait counts again.
  InputParser p(keys, kTimeout);
  p.feed("\x1b[" + std::string(100, '1'), 0);
  EXPECT_FALSE(p.has_event());
  ASSERT_TRUE(p.deadline().has_value());
  EXPECT_EQ(*p.deadline(), kTimeout);
  p.feed("z", kTimeout);
  auto z = p.next();
  ASSERT_TRUE(z.has_value());
  EXPECT_EQ(describe({*z}), key_text('z', 0x2C));
  EXPECT_FALSE(p.deadline().has_value());
}

}  // namespace
}  // namespace pc::terminal

namespace pc::terminal {
namespace {

// However a read splits them, the same bytes give the same keys: an
// over-long (broken) sequence is dropped whole, and what follows it counts.
TEST(InputParser, AnOverLongSequenceIsDroppedWholeHoweverItArrives) {
  KeyMap keys;
  const std::string cases[] = {
      "\x1b[" + std::string(70, '1') + "Ax",    // parameters, then a final byte
      "\x1b[" + std::string(70, ' ') + "9y",    // intermediates end at a digit
      "\x1b[1;" + std::string(70, '!') + ":q",  // a parameter after intermediates
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes);
    std::string whole = describe(parse(keys, bytes));
    for (size_t split : {1u, 2u, 5u, 63u}) {
      InputParser p(keys, kTimeout);
      for (size_t i = 0; i < bytes.size(); i += split)
        p.feed(std::string_view(bytes).substr(i, split), 0);
      p.expire(kTimeout);
      std::vector<InputEvent> out;
      while (auto e = p.next()) out.push_back(*e);
      EXPECT_EQ(describe(out), whole) << "split " << split;
    }
  }
  EXPECT_EQ(describe(parse(keys, cases[0])), named("x"));
  EXPECT_EQ(describe(parse(keys, cases[1])), named("9") + named("y"));
}

}  // namespace
}  // namespace pc::terminal
