// The demo folder's pictures: our own art, drawn by integer arithmetic so
// that every build makes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "tools/pcxart/pcx.h"

namespace pcxart {

struct Artwork {
  std::string file;  // DOS file name
  Picture picture;
};

Picture sunset();  // a sun over three ridges and still water
Picture tower();   // a lit tower under a crescent moon and stars
Picture reef();    // fish, weed and bubbles over a sandy floor

// Every picture with its file name, in the order of the demo's keys F1, F2, ...
std::vector<Artwork> demo_pictures();

}  // namespace pcxart
