// The roster editor, whole, on an arbitrary ROSTER.DAT and an arbitrary
// script of keys: it ends only with exit code 0, leaves no other file behind,
// and changes the file only inside the records it saved, there only in the
// bytes that its editors own (every other byte is written back as it was
// read, or 0 where the file was shorter), growing it by whole records at the
// most. The first input byte is the number of keys, the keys follow, then one
// byte that picks the display adapter, then the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "tv2edit/roster.h"

int tv2edit_main(pc::Machine& m);

namespace {

using tv2edit::kRecordLength;

// The bytes of a record that some editor writes.
std::array<bool, kRecordLength> editor_bytes() {
  namespace f = tv2edit::field;
  std::array<bool, kRecordLength> own{};
  auto mark = [&](tv2edit::FieldView v) {
    for (int i = 0; i < v.width; ++i) own[size_t(v.offset + i)] = true;
  };
  for (auto v : {f::Name,         f::City,
                 f::Gender,       f::Alignment,
                 f::Race,         f::Class,
                 f::StatCopy,     f::Thievery,
                 f::Age,          f::Food,
                 f::Condition,    f::Special,
                 f::SpellPoints,  f::SpellPointsCopy,
                 f::Gems,         f::HitPoints,
                 f::Experience,   f::Gold,
                 f::Magic,        f::Level,
                 f::HitPointsCopy})
    mark(v);
  for (int n = 1; n <= 7; ++n) mark(*f::stat(n));
  for (int s = 1; s <= 12; ++s) mark(*f::ItemSlot(s));
  return own;
}

constexpr pc::Adapter kAdapters[] = {
    pc::Adapter::VGA_Colour,
    pc::Adapter::Mono,
    pc::Adapter::CGA,
    pc::Adapter::EGA,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir* dir = new fuzz::ScratchDir();
  static const auto own = editor_bytes();
  auto [keys, rest] = fuzz::split_script(data, size);
  if (rest.empty()) return 0;
  const uint8_t setup = uint8_t(rest[0]);
  const std::string before(rest.substr(1));
  const auto file = dir->path() / "ROSTER.DAT";
  fuzz::write_file(file, before);

  pc::Config cfg;
  cfg.directory = dir->path();
  cfg.adapter = kAdapters[setup % std::size(kAdapters)];
  pc::Machine m(cfg);
  fuzz::ScriptedKeys fe(keys);
  m.set_front_end(&fe);
  try {
    tv2edit_main(m);
    fuzz::fail("the editor returned instead of ending");
  } catch (const pc::ProgramExit& e) {
    if (e.code != 0) fuzz::fail("an exit code other than 0");
  } catch (const fuzz::ScriptEnded&) {
  }

  for (const auto& e : std::filesystem::directory_iterator(dir->path()))
    if (e.path().filename() != "ROSTER.DAT") fuzz::fail("a file other than the roster written");
  const std::string after = fuzz::read_file(file);
  if (after == before) return 0;
  if (after.size() < before.size()) fuzz::fail("the roster file shrank");
  if (after.size() > before.size() &&
      (after.size() % kRecordLength != 0 || after.size() > size_t(24 * kRecordLength)))
    fuzz::fail("the roster file grew by something other than whole records");
  for (size_t i = 0; i < after.size(); ++i) {
    const uint8_t was = i < before.size() ? uint8_t(before[i]) : 0;
    if (uint8_t(after[i]) == was) continue;
    if (i >= size_t(24 * kRecordLength)) fuzz::fail("a byte past the 24 records changed");
    if (!own[i % kRecordLength]) fuzz::fail("a byte no editor owns changed");
  }
  return 0;
}
