// KOR-DoX's two ways of taking the document out: printing (F2 in the
// reader) to the standard printer device after a test of the first parallel
// port, and the plain-text export "ASCII.DOX" (the start screen's second
// choice) with its progress box.
#pragma once

#include <cstdint>

#include "kordox/reader.h"

namespace kordox {

// 1 when the first parallel port reports neither time-out, I/O error nor
// paper out, and no I/O error after its initialisation; else 0 (a port with
// a bad status is not initialised).
int16_t printer_ready(reader_state& rs);

// Prints the document: one carriage return, every line followed by a line
// feed and a carriage return, a form feed. Ctrl-X between two lines stops
// the lines (the form feed still follows). A printer that is not ready gets
// "  Printer not ready!  " for 1.5 seconds and nothing else.
void print_document(reader_state& rs);

// Writes every line of the document, each ended by CR LF, into "ASCII.DOX"
// in the current directory, with a progress box, and waits for a key. When
// the file cannot be created or written in full, the program ends with
// "ERROR: Could not create ASCII.DOX!" and exit code 255.
void export_ascii(reader_state& rs);

// The export's percentage while line i of line_count is written (100 for a
// document of one line, whose only line is all of it).
double export_percent(int16_t i, int16_t line_count);
// The first progress bar column not done at a percentage: one of the 40
// cells from column 4 for each 2.5 per cent.
uint16_t export_bar_end(double percent);

}  // namespace kordox
