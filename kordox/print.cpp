#include "kordox/print.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "kordox/toolkit/keys.h"
#include "kordox/toolkit/message_box.h"

namespace kordox {

namespace {

constexpr uint16_t kPrinterPort = 0;
constexpr uint8_t kNotReadyBits = 0x29;  // time-out, I/O error, out of paper
constexpr uint8_t kIoError = 0x08;
constexpr uint16_t kPrinterHandle = 4;  // the standard printer device

constexpr std::string_view kNotReady = "  Printer not ready!  ";
constexpr std::string_view kNowPrinting = "  Now Printing... Press [^X] to Abort  ";

constexpr std::string_view kExportFile = "ASCII.DOX";
constexpr std::string_view kCannotCreate = "ERROR: Could not create ASCII.DOX!";
constexpr std::string_view kCreating = "Creating ASCII DoX...";
constexpr std::string_view kPleaseWait = "[ Please wait ]";
constexpr std::string_view kAllDone = "All done, ASCII.DOX Created in current dir.";
constexpr std::string_view kPressAnyKey = "[ Press any key to continue ]";

constexpr uint16_t kBarFirst = 4;  // window columns 4 to 43 of row 3
constexpr uint16_t kBarCells = 40;
constexpr int16_t kBarRow = 3;
constexpr int16_t kPercentX = 39, kPercentY = 2;

void send_to_printer(reader_state& rs, std::string_view bytes) {
  rs.machine.dos_write(kPrinterHandle, bytes.data(), uint16_t(bytes.size()));
}

// "%3.0f": the nearest whole number (an exact half away from zero, as the
// reader shows its percentage), right-aligned in three cells.
std::string whole_percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%3.0f", std::round(value));
  return text;
}

// Writes all of bytes to the file; false when the disk took fewer.
bool write_all(reader_state& rs, uint16_t handle, std::string_view bytes) {
  pc::DosResult r = rs.machine.dos_write(handle, bytes.data(), uint16_t(bytes.size()));
  return r.ok && r.value == bytes.size();
}

}  // namespace

int16_t printer_ready(reader_state& rs) {
  if (rs.machine.printer_status(kPrinterPort) & kNotReadyBits) return 0;
  if (rs.machine.printer_init(kPrinterPort) & kIoError) return 0;
  return 1;
}

void print_document(reader_state& rs) {
  toolkit& tk = rs.tk;
  text_window box;
  window_create(tk, &box, 0, 11, 39, 1, 0, 7, 0, 0);
  if (printer_ready(rs) == 0) {
    show_message(tk, kNotReady, 0, 12, 0, 7, 1500);
    return;
  }
  window_open(tk, box, 1);
  window_print(tk, box, kNowPrinting, 0, 1);
  send_to_printer(rs, "\r");
  for (int16_t i = 0; i < rs.line_count; ++i) {
    std::string line(document_line(rs, i));
    line += "\n\r";
    send_to_printer(rs, line);
    // Keys are read a byte at a time: an extended key is swallowed in two
    // turns.
    if (rs.console.key_hit() && rs.console.get_key() == key_ctrl_x) break;
  }
  send_to_printer(rs, "\f");
  window_close(tk, box);
}

double export_percent(int16_t i, int16_t line_count) {
  if (line_count == 1) return 100.0;
  return double(i) * double(100.0f) / double(line_count - 1);
}

uint16_t export_bar_end(double percent) {
  return uint16_t(int(percent * double(40.0f) / double(100.0f)) + kBarFirst);
}

void export_ascii(reader_state& rs) {
  toolkit& tk = rs.tk;
  text_window box;
  window_create(tk, &box, 0, 10, 46, 6, 0, 7, 0, 0);
  uint16_t bar = kBarFirst;
  tk.field_fill_char = int16_t(0xFFB0);

  pc::DosResult file = rs.machine.dos_create(kExportFile);
  if (!file) fatal_error(tk, kCannotCreate);
  const uint16_t handle = uint16_t(file.value);

  window_open(tk, box, 1);
  window_print(tk, box, kCreating, 4, 1);
  window_print(tk, box, kPleaseWait, 0, 6);
  window_print(tk, box, "%", 43, kPercentY);
  for (uint16_t col = kBarFirst; col < kBarFirst + kBarCells; ++col)
    window_put_char_colour(tk, box, int16_t(tk.field_fill_char & 0xFF), int16_t(col), kBarRow, 14,
                           1);

  for (int16_t i = 0; i < rs.line_count; ++i) {
    const double percent = export_percent(i, rs.line_count);
    window_print(tk, box, whole_percent(percent), kPercentX, kPercentY);
    const uint16_t end = export_bar_end(percent);
    if (end > bar) {
      for (uint16_t col = bar; col < end; ++col)
        window_put_char_colour(tk, box, ' ', int16_t(col), kBarRow, 1, 1);
      bar = end;
    }
    std::string line(document_line(rs, i));
    line += "\r\n";  // the text stream's line end
    if (!write_all(rs, handle, line)) {
      // A full disk: the file is not the document. Say so rather than
      // report it done.
      rs.machine.dos_close(handle);
      fatal_error(tk, kCannotCreate);
    }
  }
  rs.machine.dos_close(handle);

  window_print_coded(tk, box, kAllDone, 3, 5);
  window_print(tk, box, kPressAnyKey, 0, 6);
  rs.console.get_key();
  window_close(tk, box);
}

}  // namespace kordox
