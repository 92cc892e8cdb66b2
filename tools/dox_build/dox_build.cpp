// dox_build INPUT OUTPUT.cpp: builds KOR-DoX's embedded document from the
// text INPUT and writes it as a C++ source. Bad input stops with
// "INPUT:line: reason" and exit status 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/dox_build/dox_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dox_build INPUT.txt OUTPUT.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  dox_build::BuildResult r = dox_build::build_document(text.str());
  if (!r.ok()) {
    std::cerr << dox_build::format_error(argv[1], *r.error) << "\n";
    return 1;
  }
  std::string source = dox_build::emit_cpp_source(r.document, std::filesystem::path(argv[1]).filename().string());
  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << source;
    if (!out.flush()) {
      std::cerr << tmp << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
