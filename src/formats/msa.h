// MSA disk images.
//
// A 10-byte header of five big-endian words (0x0E0F, sectors per track,
// sides - 1, first track, last track), then one record per track in the
// order cylinder 0 side 0, cylinder 0 side 1, cylinder 1 side 0, ...
// A record is a big-endian length L and L stored bytes: the track itself when
// the high byte of L is 2 x sectors per track, otherwise a run-length stream
// in which 0xE5 opens a 4-byte item (0xE5, value, count high, count low).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/state.h"
#include "util/file.h"

namespace df {

constexpr std::size_t kMsaHeaderSize = 10;

// Geometry from header bytes 3, 5 and 9 (the rest is not checked).
Geometry msaParseHeader(std::span<const std::uint8_t> header);
std::array<std::uint8_t, kMsaHeaderSize> msaHeaderBytes(const Geometry& g);

// Reads the header at the start of an open file.
Geometry msaReadHeader(File& f);
bool msaWriteHeader(File& f, const Geometry& g);

// Positions `f` at record n, walking the length words from offset 10.
// Returns the position, or -1 when the file ends before it.
std::int64_t msaSeekTrack(File& f, int n);

bool msaIsRawTrack(unsigned recordLength, int spt);

// The track bytes of a stored record: the stored bytes themselves when the
// record is raw, otherwise the decoded stream. The result never exceeds
// `limit` bytes; items beyond it are dropped.
std::vector<std::uint8_t> msaDecodeTrack(std::span<const std::uint8_t> stored, unsigned recordLength,
                                         int spt, std::size_t limit = 65535);

// The record (length word and bytes) for one track of spt x 512 bytes:
// compressed when that is shorter, raw otherwise.
std::vector<std::uint8_t> msaEncodeTrack(std::span<const std::uint8_t> track, int spt);
// The raw record of a track, without running the encoder.
std::vector<std::uint8_t> msaRawTrack(std::span<const std::uint8_t> track, int spt);

// Reads the record at the file's position: its length word and stored bytes.
// False when the length word cannot be read.
bool msaReadRecord(File& f, unsigned& length, std::vector<std::uint8_t>& stored);

}  // namespace df
