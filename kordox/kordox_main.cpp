// KOR-DoX's main routine on the document built into the program.
#include "kordox/embedded_document.h"
#include "kordox/reader.h"
#include "pc/machine.h"

int kordox_main(pc::Machine& machine) {
  return kordox::kordox_run(machine, kordox::embedded_document);
}
