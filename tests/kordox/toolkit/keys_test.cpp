// Key sets and the key reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kordox/toolkit/toolkit_fixture.h"
#include "kordox/toolkit/input_field.h"
#include "kordox/toolkit/keys.h"

namespace {

using kordox::char_in_set;
using kordox_test::toolkit_harness;

struct set_case {
  const char* set_name;
  kordox::key_set set;
  int ch;
  int16_t position;
};

TEST(CharInSet, MembersOfTheViewersSets) {
  const set_case cases[] = {
      {"!..~", kordox::printable_keys, '!', 1},
      {"!..~", kordox::printable_keys, 'A', 2},
      {"!..~", kordox::printable_keys, '.', 2},
      {"!..~", kordox::printable_keys, '~', 4},
      {"!..~", kordox::printable_keys, ' ', 0},
      {"!..~", kordox::printable_keys, 0x7F, 0},
      {"!..~", kordox::printable_keys, 0xE4, 0},         // signed: below '!'
      {"!..~", kordox::printable_keys, 0x100 | 'A', 2},  // only the low byte counts
      {";..@HIPQ", ";..@HIPQ", '@', 4},
      {";..@HIPQ", ";..@HIPQ", '.', 0},
      {";..@HIPQ", ";..@HIPQ", ';', 1},
      {";..@HIPQ", ";..@HIPQ", '=', 2},
      {";..@HIPQ", ";..@HIPQ", 'Q', 8},
      {";..@HIPQ", ";..@HIPQ", 'G', 0},
      {"field first", kordox::field_first_extended_keys, 'S', 13},
      {"field plain", kordox::field_plain_keys, '\r', 1},
      {"field plain", kordox::field_plain_keys, '\b', 2},
      {"field plain", kordox::field_plain_keys, 0x1B, 3},
      {"field plain", kordox::field_plain_keys, 'S', 4},
      {"field plain", kordox::field_plain_keys, ' ', 5},
      {"field plain", kordox::field_plain_keys, 'a', 6},
      {"field plain", kordox::field_plain_keys, '~', 8},
      {"field plain", kordox::field_plain_keys, '\t', 0},
      {"field plain", kordox::field_plain_keys, 0x80, 0},
      {"GKMOS", kordox::field_extended_keys, 'O', 4},
      {"GKMOS", kordox::field_extended_keys, 'H', 0},
      {"HP", kordox::up_down_keys, 'P', 2},
      {"empty", kordox::no_keys, 0, 0},
      {"empty", kordox::no_keys, ' ', 0},
      // A dot outside a range is a member in its own right.
      {".", ".", '.', 1},
      {"a..", "a..", '.', 2},
      {"a..", "a..", 'b', 0},
      {"ab.", "ab.", '.', 3},
      // A range with ends from 80h up, compared as signed bytes.
      {"\x80..\xFF", "\x80..\xFF", 0xE4, 2},
      {"\x80..\xFF", "\x80..\xFF", 'A', 0},
      {"\xF0..!", "\xF0..!", ' ', 2},  // F0h is -16: the range runs up through 0
      {"\xF0..!", "\xF0..!", 0xFF, 2},
      {"\xF0..!", "\xF0..!", 0xE4, 0},
      {"~..\x81", "~..\x81", 0x7F, 0},  // 81h is -127: the range is empty
      {"~..\x81", "~..\x81", 0x81, 4},
  };
  for (const set_case& c : cases) {
    EXPECT_EQ(char_in_set(int16_t(c.ch), c.set), c.position)
        << "set " << c.set_name << ", character " << c.ch;
  }
}

TEST(StringHelpers, HasUnprintable) {
  const std::pair<std::string, int16_t> cases[] = {
      {"", 0},     {"Hello, world ~", 0}, {"tab\there", 1}, {"del\x7f", 1},
      {"\x80", 1}, {"box \xB3 line", 1},  {"\xFF", 1},      {" ", 0},
  };
  for (const auto& [s, expected] : cases) EXPECT_EQ(kordox::has_unprintable(s), expected) << s;
}

TEST(StringHelpers, PadWithSpaces) {
  char six[10] = "abcdef";
  EXPECT_EQ(kordox::pad_with_spaces(six, 4), six);
  EXPECT_STREQ(six, "abcdef");

  char two[10] = "ab";
  kordox::pad_with_spaces(two, 5);
  EXPECT_STREQ(two, "ab   ");

  char exact[10] = "abcde";
  kordox::pad_with_spaces(exact, 5);
  EXPECT_STREQ(exact, "abcde");

  // The padding stays inside the buffer.
  char small[4] = "a";
  kordox::pad_with_spaces(small, 32);
  EXPECT_STREQ(small, "a  ");
}

// Runs read_key_in_set `count` times with the given sets and returns the
// codes, feeding `keys` (names) as a person types them.
std::vector<int16_t> read_keys(kordox::key_set plain, kordox::key_set extended, int16_t upcase,
                               int count, std::string_view keys, uint32_t* beeps = nullptr) {
  std::vector<int16_t> codes;
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    for (int i = 0; i < count; ++i)
      codes.push_back(kordox::read_key_in_set(tk, plain, extended, upcase));
  });
  h->keys(keys);
  EXPECT_EQ(h->run_until_exit(), 0) << h->error();
  EXPECT_EQ(h->queued(), 0u) << "the reader stopped before taking every key";
  if (beeps) *beeps = h->beeps();
  return codes;
}

TEST(ReadKeyInSet, SpaceAndEscWithNoExtendedKeys) {
  uint32_t beeps = 99;
  EXPECT_EQ(
      read_keys(kordox::space_esc_keys, kordox::no_keys, 0, 2, "F1 Enter a Space Down Esc", &beeps),
      (std::vector<int16_t>{32, 27}));
  EXPECT_EQ(beeps, 0u) << "dropped keys make no sound";
}

TEST(ReadKeyInSet, StartScreenKeysWithUpcase) {
  EXPECT_EQ(read_keys(kordox::enter_esc_keys, kordox::up_down_keys, 1, 4,
                      "x F1 Enter Left Up h p Down Esc"),
            (std::vector<int16_t>{13, 172, 180, 27}));
}

TEST(ReadKeyInSet, UpcaseTakesSmallLettersAsCapitals) {
  EXPECT_EQ(read_keys("Y", kordox::no_keys, 1, 2, "n y N Y"), (std::vector<int16_t>{89, 89}));
  // Without upcase a small y is not the set's Y.
  EXPECT_EQ(read_keys("Y", kordox::no_keys, 0, 1, "y Y"), (std::vector<int16_t>{89}));
}

TEST(ReadKeyInSet, ExtendedKeysAreTestedByScanCode) {
  // The character 9Fh and F1 share the code 159: the character is tested
  // against the plain set, F1's scan code 3Bh against the extended set.
  std::vector<int16_t> codes;
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    codes.push_back(kordox::read_key_in_set(tk, "\x1b", kordox::field_first_extended_keys, 0));
    codes.push_back(kordox::read_key_in_set(tk, ";", kordox::no_keys, 0));
  });
  h->key_raw(0x9F, 0);  // character 9Fh: not in the plain set, dropped
  h->key("F1");         // scan 3Bh: in the extended set
  h->key("F1");         // the second read: ';' only as a character
  h->key_raw(';', 0x27);
  EXPECT_EQ(h->run_until_exit(), 0) << h->error();
  EXPECT_EQ(codes, (std::vector<int16_t>{159, ';'}));
}

}  // namespace
