// LZSS with adaptive Huffman coding, the packing of Yoshizaki and Okumura's
// LZHUF (1988), which TeleDisk's "advanced compression" uses for all of a
// file after its 12-byte header.
//
// The stream is read most significant bit first. Each symbol is a leaf of an
// adaptive Huffman tree over 314 symbols: 0-255 a byte as it is, 256-313 a
// match of (symbol - 253) bytes, 3 to 60, copied from a 4096-byte ring of
// the bytes unpacked so far (its first 4036 bytes start as spaces, the rest
// as zeros; writing starts at 4036). A match's distance follows: its upper
// 6 bits in a fixed prefix code of 3 to 8 bits, then its lower 6 bits as
// they are; the source is (ring position - distance - 1) mod 4096. After
// each symbol its count grows by one and the tree is reordered; when the
// root's count reaches 0x8000 every leaf's count is halved (rounded up) and
// the tree is built again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace df {

// The bytes `packed` unpacks to, decoding until its last bit is used (the up
// to 7 zero bits that pad its last byte may decode to as many symbols more,
// up to 420 bytes at the end; TeleDisk's walk stops at its end mark). Nothing
// when they would come to more than `limit` bytes.
std::optional<std::vector<std::uint8_t>> lzhufUnpack(std::span<const std::uint8_t> packed, std::size_t limit);

// `data` packed so that lzhufUnpack gives it back (followed by what the
// padding decodes to). TeleDisk images are only read; packing is here
// for the tests that build such files.
std::vector<std::uint8_t> lzhufPack(std::span<const std::uint8_t> data);

}  // namespace df
