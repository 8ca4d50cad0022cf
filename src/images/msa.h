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
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "disk/geometry.h"
#include "images/recognition.h"

namespace df {

constexpr std::size_t kMsaHeaderSize = 10;

// Whether `bytes` start with the MSA magic word 0x0E0F: an MSA file, though
// perhaps a damaged one.
bool msaHasMagic(std::span<const std::uint8_t> bytes);

// Whether `bytes` start like an MSA file: the magic word 0x0E0F, 1 to 127
// sectors per track, one or two sides, first track <= last track below
// kMaxCylinders.
bool msaStartsLike(std::span<const std::uint8_t> bytes);
// The content test: not an MSA file without the magic; damaged when the
// header that follows it tells no disk (see msaStartsLike).
Recognition msaRecognise(std::span<const std::uint8_t> file);

// Geometry from header bytes 3, 5 and 9 (the rest is not checked).
Geometry msaParseHeader(std::span<const std::uint8_t> header);
std::array<std::uint8_t, kMsaHeaderSize> msaHeaderBytes(const Geometry& g);
std::vector<std::uint8_t> msaHeaderVector(const Geometry& g);

// One track record as the file holds it: where it starts (its length word),
// the length word L and the stored bytes, of which there are fewer than L
// when the file ends inside the record.
struct MsaRecord {
    std::size_t pos = 0;
    unsigned length = 0;
    std::span<const std::uint8_t> stored;
};

// The track records of an MSA file's bytes in file order, walking the length
// words from offset 10, at most `max` of them. A record needs its whole
// length word; the walk ends at the first that the file cuts off.
std::vector<MsaRecord> msaRecords(std::span<const std::uint8_t> file, std::size_t max = SIZE_MAX);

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

// Unpacks a record into `track`: the decoded bytes that fit are copied and
// the rest of `track` is set to zero, so a record that decodes short or long
// never shifts or leaks into other data.
void msaUnpackRecord(const MsaRecord& record, int spt, std::span<std::uint8_t> track);

// The first bytes of an MSA file, as many as any MSA file can usefully hold
// (512 records of a length word and 65535 stored bytes after the header);
// nothing when the file cannot be opened.
constexpr std::size_t kMsaMaxFile = kMsaHeaderSize + 512 * (2 + 65535);
std::optional<std::vector<std::uint8_t>> msaReadFile(const std::string& path, std::size_t limit = kMsaMaxFile);
// What an MSA file's header and first record can take.
constexpr std::size_t kMsaFirstTrackMax = kMsaHeaderSize + 2 + 65535;

// True when an MSA header can tell the geometry: 1 to 127 sectors per track,
// 1 or 2 sides, 1 to 256 cylinders.
bool msaGeometryFits(const Geometry& g);

// Sequential byte streams for the converters: a reader gives how many bytes
// it put into the buffer (fewer only at the end), a writer false when not
// everything was written.
using ByteReader = std::function<std::size_t(std::uint8_t*, std::size_t)>;
using ByteWriter = std::function<bool(const std::uint8_t*, std::size_t)>;

enum class MsaStreamEnd {
    Done,
    NotConverted,  // nothing was written
    WriteFailed,
};

// The MSA file of a raw image laid out by `g` (cylinder by cylinder, the
// sides of a cylinder one after the other), a track at a time. Bytes missing
// at the end of the image count as zeros; bytes past the geometry are not
// read. Every record is raw when `compress` is false. NotConverted when
// !msaGeometryFits(g).
MsaStreamEnd msaStreamFromRaw(const ByteReader& raw, const Geometry& g, bool compress, const ByteWriter& out);

// The raw image of an MSA file, laid out by its header, a track at a time.
// Every track is exactly spt x 512 bytes (a record that decodes short is
// padded with zeros, a long one is cut), so later tracks never shift. A
// file that ends early gives the whole tracks before its end (a record needs
// its whole length word; its bytes may be cut). NotConverted when the header
// is incomplete or tells a geometry no MSA file can have (see
// msaGeometryFits: 0 or more than 127 sectors per track, more than 2 sides).
MsaStreamEnd rawStreamFromMsa(const ByteReader& msa, const ByteWriter& out);

// The same conversions over bytes held in memory; nothing for NotConverted.
std::optional<std::vector<std::uint8_t>> msaFromRaw(std::span<const std::uint8_t> raw, const Geometry& g,
                                                    bool compress);
std::optional<std::vector<std::uint8_t>> rawFromMsa(std::span<const std::uint8_t> msa);

}  // namespace df
