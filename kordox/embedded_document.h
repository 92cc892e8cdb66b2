// The document built into KOR-DoX: one fixed array of 300000 bytes, made
// from a text at build time (the KORDOX_DOCUMENT setting). Little-endian:
//   0  32 bits  line_table_offset
//   4  16 bits  line_count
//   6  the lines, each ended by 00h
//   line_table_offset: line_count 32-bit offsets of the lines' first bytes
//   zero fill to the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kordox {

inline constexpr size_t kEmbeddedDocumentSize = 300000;

extern const uint8_t embedded_document[kEmbeddedDocumentSize];

}  // namespace kordox
