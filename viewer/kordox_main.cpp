// KOR-DoX's main routine on the document built into the program.
#include "pc/machine.h"
#include "viewer/embedded_document.h"
#include "viewer/reader.h"

int kordox_main(pc::Machine& machine) {
  return kordox::kordox_run(machine, kordox::embedded_document);
}
