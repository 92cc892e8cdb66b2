// The picture viewer of F1 to F10.
#include "compact_viewer/viewer.h"

namespace vorledox {

void CompactViewer::cv_show_picture(uint8_t scan) { (void)scan; }

}  // namespace vorledox
