// STT disk images (Steem): every sector's ID field kept beside its data.
//
// A 14-byte header ("STEM", 1, 0, 1, cylinders, sides as little-endian
// words), a table of cylinders x sides entries of 6 bytes (24-bit offset with
// a 0 fourth byte, 16-bit length; entry index side x cylinders + cylinder),
// then the track records: "TRCK", 1, the 32-bit record length, the sector
// count, 10-byte sector entries (C, H, R, N, 0, data offset, data length) and
// the sector data in entry order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "images/recognition.h"

namespace df {

constexpr std::size_t kSttHeaderSize = 14;
inline constexpr char kSttMagic[] = "STEM";

// Whether `bytes` start with "STEM": an STT file, though perhaps a damaged
// one.
bool sttHasMagic(std::span<const std::uint8_t> bytes);
// The content test: not an STT file without the magic; damaged when it is
// shorter than its header.
Recognition sttRecognise(std::span<const std::uint8_t> file);
// "not an STT image (it does not start with "STEM")" for a file without
// the magic.
std::string sttNotMineText();
constexpr std::size_t kSttEntrySize = 6;
constexpr std::size_t kSttRecordHead = 12;
constexpr std::size_t kSttSectorEntrySize = 10;
// 12 + 522 x 125 is the largest record of 512-byte sectors under 65536 bytes.
constexpr std::size_t kSttMaxSectors = 125;
// The readers take the sector count from one byte.
constexpr std::size_t kSttMaxCount = 255;

// One sector as stored: its ID field and its data (512 bytes when the STT
// commands write it; any length the virtual drive keeps).
struct SttSector {
    IdHeader id;
    std::vector<std::uint8_t> data;
};

struct SttTrack {
    std::vector<SttSector> sectors;
};

// Collects track records in memory and writes the whole file at the end.
class SttImageWriter {
public:
    // Appends a record for one track: the scanned IDs and, in the same order,
    // each sector's data (taken as 512 bytes, padded with zeros if shorter or
    // missing). At most kSttMaxSectors IDs are kept, so that the record
    // length fits its 16-bit table field.
    void addTrack(const std::vector<IdHeader>& ids, const std::vector<std::vector<std::uint8_t>>& data);
    // Appends a record that keeps the track as it is: every ID in the given
    // order and each data block at its own length (data[k] for ids[k]; no
    // data for IDs past the end of `data`). False, with nothing appended,
    // when the record cannot be told in the format: more than kSttMaxCount
    // sectors, or more than 65535 bytes.
    bool addTrackAsIs(const std::vector<IdHeader>& ids, const std::vector<std::vector<std::uint8_t>>& data);
    // The records collected so far, in collection order.
    std::size_t trackCount() const { return records_.size(); }
    // The whole file for `cyls` cylinders and `sides` sides. `order` maps
    // table index (side x cyls + cyl) to collected record number; by default
    // the records are taken in collection order. A table index with no
    // collected record (order too short, or a number past the records) gets
    // an empty 12-byte track record. Empty result when the layout cannot be
    // told in the format: cyls or sides outside 0..255, or a record offset
    // beyond 24 bits.
    std::vector<std::uint8_t> build(int cyls, int sides) const;
    std::vector<std::uint8_t> build(int cyls, int sides, const std::vector<std::size_t>& order) const;

private:
    std::vector<std::vector<std::uint8_t>> records_;
};

// A view of an STT file's bytes; every read is bounds-checked.
class SttReader {
public:
    // `head`: the first bytes of the file as the caller read them (the table
    // is taken from these alone); `file`: the whole file.
    SttReader(std::span<const std::uint8_t> head, std::span<const std::uint8_t> file)
        : head_(head), file_(file) {}
    int cylinders() const;
    int sides() const;
    // The header's cylinder and side words whole (cylinders() and sides()
    // take their low bytes); 0 for a header cut before them.
    int cylinderWord() const;
    int sideWord() const;
    // The record of cylinder c, side s: its bytes, or an empty span when its
    // table entry lies beyond `head` or points outside the file.
    std::span<const std::uint8_t> record(int c, int s) const;
    // Sector count (record byte 10) and entry k of a record; 0 / nothing
    // past the record's end.
    static int sectorCount(std::span<const std::uint8_t> record);
    // False for k outside 0..count-1 or an entry not wholly inside the record.
    static bool sectorEntry(std::span<const std::uint8_t> record, int k, IdHeader& id,
                            unsigned& dataOffset);
    // The same, with the data length the entry gives.
    static bool sectorEntry(std::span<const std::uint8_t> record, int k, IdHeader& id,
                            unsigned& dataOffset, unsigned& dataLength);
    // Entry k with its data, when the entry and all of its data lie inside
    // the record; nothing otherwise.
    static std::optional<SttSector> sector(std::span<const std::uint8_t> record, int k);
    // Up to `length` bytes of the record from `dataOffset`: the part that lies
    // inside the record (empty when the offset is past its end).
    static std::span<const std::uint8_t> sectorData(std::span<const std::uint8_t> record,
                                                    unsigned dataOffset, std::size_t length);

private:
    std::span<const std::uint8_t> head_, file_;
};

}  // namespace df
