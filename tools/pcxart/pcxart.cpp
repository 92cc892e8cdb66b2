// Writes the demo folder's pictures as standard 320x200 256-colour PCX files.
//
//   pcxart DIRECTORY
#include <fstream>
#include <iostream>

#include "tools/pcxart/art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pcxart DIRECTORY\n";
    return 2;
  }
  for (const auto& art : pcxart::demo_pictures()) {
    const std::string bytes = pcxart::encode_pcx(art.picture);
    const std::string path = std::string(argv[1]) + "/" + art.file;
    if (bytes.size() > 65535) {
      std::cerr << path << ": " << bytes.size()
                << " bytes; the viewer reads at most 65535 (simplify the picture)\n";
      return 1;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
      std::cerr << path << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
