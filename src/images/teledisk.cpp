#include "images/teledisk.h"

#include <array>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/geometry.h"
#include "images/lzhuf.h"
#include "util/bytes.h"

namespace df {
namespace {

using Span = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kCommentHeadSize = 10;
constexpr std::size_t kSectorHeadSize = 6;
constexpr std::uint8_t kCommentFollows = 0x80;  // in the stepping byte
constexpr std::uint8_t kEndOfDisk = 0xFF;       // a track record's sector count
constexpr std::uint8_t kNoDataBlock = 0x30;     // sector flags: skipped, or no data field
constexpr std::uint8_t kReadWithError = 0x02;   // sector flags: its data was read with a CRC error
constexpr std::uint8_t kDeletedData = 0x04;     // sector flags: a deleted-data mark
constexpr std::uint8_t kHeadBits = 0x7F;        // a track's head byte without its FM bit
constexpr int kMaxSizeCode = 6;                 // 8192 bytes
constexpr int kMaxFragmentCode = 13;            // a repeated fragment of 8192 bytes
// More than any track holds at 1 Mbit/s; it bounds what a damaged file can make us allocate.
constexpr std::size_t kMaxTrackBytes = 65536;
// More than a file of every track at that size unpacks to.
constexpr std::size_t kMaxUnpacked = 16u << 20;

// What is wrong with the file, thrown from deep in the walk and caught by readTd0.
struct Damage {
    std::string text;
};

// CRC-16, polynomial 0xA097, most significant bit first.
std::uint16_t crc16(Span bytes, std::uint16_t crc = 0) {
    for (std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0xA097 : crc << 1);
    }
    return crc;
}

bool hasSignature(Span file) {
    return file.size() >= 2 && ((file[0] == 'T' && file[1] == 'D') || (file[0] == 't' && file[1] == 'd'));
}

bool advancedCompression(Span file) { return file[0] == 't'; }

// The header's damage, or "" for a whole header with a matching CRC.
std::string headerDamage(Span file) {
    if (file.size() < kHeaderSize) return "the file ends inside its header";
    if (crc16(file.first(10)) != le16(file, 10)) return "the header's CRC does not match its bytes";
    return "";
}

// Reads the file front to back; every take is bounds-checked.
class Cursor {
public:
    Cursor(Span file, std::size_t at) : file_(file), at_(at) {}
    // The next n bytes, or Damage{cut} when the file ends first.
    Span take(std::size_t n, const std::string& cut) {
        if (file_.size() - at_ < n) throw Damage{cut};
        const Span s = file_.subspan(at_, n);
        at_ += n;
        return s;
    }

    bool done() const { return at_ >= file_.size(); }

private:
    Span file_;
    std::size_t at_;
};

std::uint8_t rateOf(std::uint8_t code) {
    static constexpr std::array<std::uint8_t, 3> kRates{kRate250, kRate300, kRate500};
    const int low = code & 3;
    if (low >= 3) throw Damage{"it tells data rate code " + std::to_string(low) + ", not 0, 1 or 2"};
    return kRates[static_cast<std::size_t>(low)];
}

// NUL-ended lines joined with "\r\n"; empty lines at the end are dropped.
std::string commentText(Span text) {
    std::vector<std::string> lines(1);
    for (std::uint8_t c : text) {
        if (c == 0) lines.emplace_back();
        else lines.back() += static_cast<char>(c);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    return joined;
}

std::string readComment(Cursor& in) {
    const std::string cut = "the file ends inside the comment";
    const Span head = in.take(kCommentHeadSize, cut);
    const Span text = in.take(le16(head, 2), cut);
    if (crc16(text, crc16(head.subspan(2))) != le16(head, 0))
        throw Damage{"the comment's CRC does not match its bytes"};
    return commentText(text);
}

// ---- sector data ----------------------------------------------------------

// Appends `n` copies of `pattern`, refusing to go past `size` bytes.
void repeat(Bytes& out, Span pattern, std::size_t n, std::size_t size, const std::string& name) {
    if (out.size() + pattern.size() * n > size)
        throw Damage{name + ": its data unpacks to more than " + std::to_string(size) + " bytes"};
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
}

// Encoding 1: count words, each with a 2-byte pattern.
Bytes unpackPatterns(Span payload, std::size_t size, const std::string& name) {
    Bytes out;
    Cursor in(payload, 0);
    while (!in.done()) {
        const Span entry = in.take(4, name + ": its data ends inside a pattern entry");
        repeat(out, entry.subspan(2), le16(entry, 0), size, name);
    }
    return out;
}

// Encoding 2: literal runs (0, length, bytes) and repeated fragments
// (code, count, 2^code bytes).
Bytes unpackBlocks(Span payload, std::size_t size, const std::string& name) {
    const std::string cut = name + ": its data ends inside a run";
    Bytes out;
    Cursor in(payload, 0);
    while (!in.done()) {
        const Span head = in.take(2, cut);
        if (head[0] > kMaxFragmentCode)
            throw Damage{name + ": its data tells a fragment of 2^" + std::to_string(head[0]) + " bytes"};
        const bool literal = head[0] == 0;
        const std::size_t length = literal ? head[1] : std::size_t{1} << head[0];
        repeat(out, in.take(length, cut), literal ? 1 : head[1], size, name);
    }
    return out;
}

Bytes unpackData(std::uint8_t encoding, Span payload, std::size_t size, const std::string& name) {
    Bytes out;
    switch (encoding) {
    case 0: repeat(out, payload, 1, size, name); break;
    case 1: out = unpackPatterns(payload, size, name); break;
    case 2: out = unpackBlocks(payload, size, name); break;
    default: throw Damage{name + ": it tells data encoding " + std::to_string(encoding) + ", not 0, 1 or 2"};
    }
    if (out.size() != size)
        throw Damage{name + ": its data unpacks to " + std::to_string(out.size()) + " bytes, not " + std::to_string(size)};
    return out;
}

// ---- tracks and sectors ---------------------------------------------------

std::string place(int cyl, int head) { return "cylinder " + std::to_string(cyl) + " side " + std::to_string(head); }

// One sector header and its data block; `trackBytes` counts the track's data so far.
VirtualSector readSector(Cursor& in, const std::string& where, std::size_t& trackBytes) {
    const Span h = in.take(kSectorHeadSize, where + ": the file ends inside a sector header");
    const IdHeader id{h[0], h[1], h[2], h[3]};
    const std::string name = where + " sector " + std::to_string(id.sector);
    if (h[4] & kNoDataBlock) return {id, {}};
    if (id.size > kMaxSizeCode) throw Damage{name + ": size code " + std::to_string(id.size) + " is beyond 8192 bytes"};
    const std::size_t size = std::size_t{128} << id.size;
    trackBytes += size;
    if (trackBytes > kMaxTrackBytes) throw Damage{where + ": its sectors hold more than 65536 bytes"};
    const std::string cut = name + ": the file ends inside its data";
    const Span block = in.take(le16(in.take(2, cut), 0), cut);
    if (block.empty()) throw Damage{name + ": its data block is empty"};
    Bytes data = unpackData(block[0], block.subspan(1), size, name);
    if ((crc16(data) & 0xFF) != h[5]) throw Damage{name + ": its data CRC does not match its bytes"};
    VirtualSector s{id, std::move(data)};
    s.deleted = h[4] & kDeletedData;
    s.dataError = h[4] & kReadWithError;
    return s;
}

// The track header after its sector count; returns the track's cylinder and head.
std::pair<int, int> readTrackHeader(Cursor& in, std::uint8_t count) {
    const Span h = in.take(3, "the file ends inside a track header");
    const int cyl = h[0], head = h[1] & kHeadBits;
    const std::array<std::uint8_t, 3> covered{count, h[0], h[1]};
    if ((crc16(covered) & 0xFF) != h[2]) throw Damage{place(cyl, head) + ": the track header's CRC does not match its bytes"};
    if (cyl >= kMaxCylinders)
        throw Damage{"it tells cylinder " + std::to_string(cyl) + ", beyond the " + std::to_string(kMaxCylinders) + " a drive reaches"};
    if (head > 1) throw Damage{"cylinder " + std::to_string(cyl) + " tells side " + std::to_string(head) + ", not 0 or 1"};
    return {cyl, head};
}

void readTracks(Cursor& in, VirtualDisk& disk, std::uint8_t rate) {
    std::array<std::array<bool, 2>, kMaxCylinders> seen{};
    for (;;) {
        const std::uint8_t count = in.take(1, "the file ends before its end-of-disk mark")[0];
        if (count == kEndOfDisk) return;
        const auto [cyl, head] = readTrackHeader(in, count);
        const std::string where = place(cyl, head);
        if (seen[cyl][head]) throw Damage{where + " appears twice"};
        seen[cyl][head] = true;
        VirtualTrack& track = disk.tracks[cyl][head];
        std::size_t trackBytes = 0;
        for (int k = 0; k < count; ++k) track.sectors.push_back(readSector(in, where, trackBytes));
        track.rate = rate;
        track.gap3 = standardGap3(count);
        disk.cyls = std::max(disk.cyls, cyl + 1);
        disk.sides = std::max(disk.sides, head + 1);
    }
}

VirtualDisk readBody(Span file) {
    const std::uint8_t rate = rateOf(file[5]);
    VirtualDisk disk = blankDisk(0, file[9] == 1 ? 1 : 2);
    Cursor in(file, kHeaderSize);
    if (file[7] & kCommentFollows) disk.comment = readComment(in);
    readTracks(in, disk, rate);
    return disk;
}

}  // namespace

Recognition td0Recognise(std::span<const std::uint8_t> file) {
    if (!hasSignature(file)) return {};
    const std::string damage = headerDamage(file);
    return {damage.empty() ? Verdict::Mine : Verdict::Damaged, damage};
}

std::optional<VirtualDisk> readTd0(std::span<const std::uint8_t> file, std::string& error) {
    error = hasSignature(file) ? headerDamage(file) : "it does not start with \"TD\"";
    if (!error.empty()) return std::nullopt;
    try {
        if (!advancedCompression(file)) return readBody(file);
        // The header stays as it is; all that follows it is packed.
        std::optional<Bytes> body = lzhufUnpack(file.subspan(kHeaderSize), kMaxUnpacked);
        if (!body) throw Damage{"its packed data unpacks to more than " + std::to_string(kMaxUnpacked) + " bytes"};
        body->insert(body->begin(), file.begin(), file.begin() + kHeaderSize);
        return readBody(*body);
    } catch (const Damage& d) {
        error = d.text;
        return std::nullopt;
    }
}

}  // namespace df
