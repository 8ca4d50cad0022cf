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
// Returns the position, or -1 when the file ends before it (a length word on
// the way cannot be read, or record n would start at or past the end).
std::int64_t msaSeekTrack(File& f, int n);

bool msaIsRawTrack(unsigned recordLength, int spt);

// The track bytes of a stored record: the stored bytes themselves when the
// record is raw, otherwise the decoded stream. The result never exceeds
// `limit` bytes; items beyond it are dropped.
std::vector<std::uint8_t> msaDecodeTrack(std::span<const std::uint8_t> stored, unsigned recordLength,
                                         int spt, std::size_t limit = 65535);

// True when an MSA file can hold tracks of `spt` sectors: 2 x spt must fit
// the high byte of a raw length word.
constexpr bool msaSptFits(int spt) { return spt >= 1 && spt <= 127; }

// The record (length word and bytes) for one track of spt x 512 bytes:
// compressed when that is shorter, raw otherwise. A `track` shorter than
// spt x 512 is taken as padded with zeros, a longer one is cut. Empty when
// !msaSptFits(spt).
std::vector<std::uint8_t> msaEncodeTrack(std::span<const std::uint8_t> track, int spt);
// The raw record of a track, without running the encoder (same rules).
std::vector<std::uint8_t> msaRawTrack(std::span<const std::uint8_t> track, int spt);

// Reads the record at the file's position: its length word and stored bytes.
// False when the length word cannot be read. When the file ends inside the
// record, `stored` holds the bytes that were there (fewer than `length`).
bool msaReadRecord(File& f, unsigned& length, std::vector<std::uint8_t>& stored);

// Reads and decodes record n into `track`: the decoded bytes that fit are
// copied and the rest of `track` is set to zero, so a record that decodes
// short or long never shifts or leaks into other data. False (and `track`
// all zero) when the file has no record n.
bool msaLoadTrack(File& f, int n, int spt, std::span<std::uint8_t> track);

}  // namespace df
