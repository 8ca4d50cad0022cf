// ImageDisk files: the header and comment, then one record per track.
#include "images/imd.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace df {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

constexpr char kSignature[] = "IMD ";
constexpr std::size_t kSignatureSize = 4;
constexpr std::uint8_t kCommentEnd = 0x1A;
constexpr std::size_t kTrackHeadSize = 5;
constexpr std::uint8_t kCylinderMapFlag = 0x80;
constexpr std::uint8_t kHeadMapFlag = 0x40;
constexpr std::uint8_t kSizeTable = 0xFF;
constexpr int kMaxSizeCode = 6;
constexpr int kModeCount = 6;
// Modes 0..2 are FM, 3..5 MFM, each trio at 500, 300 and 250 kbit/s.
constexpr std::array<std::uint8_t, 3> kModeRates{kRate500, kRate300, kRate250};
constexpr int kFirstMfmMode = 3;
constexpr int kDataKinds = 9;  // 0 unavailable, then plain/compressed pairs

std::string trackName(int cyl, int head) {
    return "cylinder " + std::to_string(cyl) + " side " + std::to_string(head);
}

bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

// The smallest size code whose sector holds `bytes`.
int sizeCodeHolding(std::size_t bytes) {
    int code = 0;
    while ((std::size_t{128} << code) < bytes) ++code;
    return code;
}

// The file's bytes from a position on; take(n) gives the next n bytes, or
// nothing when the file ends first.
class Cursor {
public:
    Cursor(Span file, std::size_t at) : file_(file), at_(at) {}
    std::optional<Span> take(std::size_t n) {
        if (n > file_.size() - at_) return std::nullopt;
        const Span part = file_.subspan(at_, n);
        at_ += n;
        return part;
    }
    bool atEnd() const { return at_ == file_.size(); }
    std::size_t at() const { return at_; }

private:
    Span file_;
    std::size_t at_;
};

// The five bytes that open a track record.
struct TrackHead {
    int mode = 0, cyl = 0, head = 0, count = 0, sizeCode = 0;
    bool cylMap = false, headMap = false;
    std::string name() const { return trackName(cyl, head); }
};

// Each sector's ID and data length, as the maps and size code give them.
struct SectorLayout {
    std::vector<IdHeader> ids;
    std::vector<std::size_t> sizes;
};

bool readTrackHead(Cursor& in, TrackHead& t, std::string& error) {
    const std::size_t at = in.at();
    const auto b = in.take(kTrackHeadSize);
    if (!b) return fail(error, "the file ends inside the track header at byte " + std::to_string(at));
    t = {(*b)[0], (*b)[1], (*b)[2] & 0x3F, (*b)[3], (*b)[4], ((*b)[2] & kCylinderMapFlag) != 0,
         ((*b)[2] & kHeadMapFlag) != 0};
    if (t.cyl >= kMaxCylinders)
        return fail(error, "it tells cylinder " + std::to_string(t.cyl) + ", beyond the " +
                               std::to_string(kMaxCylinders) + " a drive reaches");
    if (t.head > 1)
        return fail(error, "cylinder " + std::to_string(t.cyl) + ": head " + std::to_string(t.head) +
                               " is neither 0 nor 1");
    if (t.mode >= kModeCount)
        return fail(error, t.name() + ": mode " + std::to_string(t.mode) + " is not one of 0..5");
    if (t.sizeCode > kMaxSizeCode && t.sizeCode != kSizeTable)
        return fail(error, t.name() + ": size code " + std::to_string(t.sizeCode) + " is not one of 0..6 or 0xFF");
    return true;
}

// The sector numbering map, the optional cylinder and head maps and the
// optional size table.
bool readMaps(Cursor& in, const TrackHead& t, SectorLayout& out, std::string& error) {
    const auto n = static_cast<std::size_t>(t.count);
    const auto r = in.take(n);
    const auto c = t.cylMap ? in.take(n) : std::optional<Span>(Span{});
    const auto h = t.headMap ? in.take(n) : std::optional<Span>(Span{});
    const auto sizes = t.sizeCode == kSizeTable ? in.take(2 * n) : std::optional<Span>(Span{});
    if (!r || !c || !h || !sizes) return fail(error, "the file ends inside " + t.name() + "'s sector maps");
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t size =
            t.sizeCode == kSizeTable ? (*sizes)[2 * k] | (*sizes)[2 * k + 1] << 8 : std::size_t{128} << t.sizeCode;
        if (size == 0) return fail(error, t.name() + ": sector " + std::to_string((*r)[k]) + " has size 0");
        const int code = t.sizeCode == kSizeTable ? sizeCodeHolding(size) : t.sizeCode;
        out.ids.push_back({static_cast<std::uint8_t>(t.cylMap ? (*c)[k] : t.cyl),
                           static_cast<std::uint8_t>(t.headMap ? (*h)[k] : t.head), (*r)[k],
                           static_cast<std::uint8_t>(code)});
        out.sizes.push_back(size);
    }
    return true;
}

// One sector data record: its kind, then nothing, the bytes or one fill byte.
bool readSectorData(Cursor& in, const TrackHead& t, VirtualSector& s, std::size_t size, std::string& error) {
    const IdHeader& id = s.id;
    Bytes& data = s.data;
    const std::string sector = t.name() + "'s sector " + std::to_string(id.sector);
    const auto kind = in.take(1);
    if (!kind) return fail(error, "the file ends inside " + sector);
    if ((*kind)[0] >= kDataKinds)
        return fail(error, t.name() + ": sector " + std::to_string(id.sector) + " has data record kind " +
                               std::to_string((*kind)[0]) + ", not one of 0..8");
    if ((*kind)[0] == 0) return true;
    // Kinds 1-2 normal, 3-4 deleted, 5-6 read with an error, 7-8 both.
    const int marks = ((*kind)[0] - 1) / 2;
    s.deleted = marks & 1;
    s.dataError = marks & 2;
    const bool compressed = (*kind)[0] % 2 == 0;
    const auto bytes = in.take(compressed ? 1 : size);
    if (!bytes) return fail(error, "the file ends inside " + sector);
    if (compressed)
        data.assign(size, (*bytes)[0]);
    else
        data.assign(bytes->begin(), bytes->end());
    return true;
}

// The tracks read so far, [cylinder][head].
using SeenTracks = std::array<std::array<bool, 2>, kMaxCylinders>;

bool checkFirstRecord(const TrackHead& t, SeenTracks& seen, std::string& error) {
    bool& was = seen[static_cast<std::size_t>(t.cyl)][static_cast<std::size_t>(t.head)];
    if (was) return fail(error, t.name() + " appears twice");
    was = true;
    return true;
}

bool readTrack(Cursor& in, VirtualDisk& disk, SeenTracks& seen, std::string& error) {
    TrackHead t;
    SectorLayout layout;
    if (!readTrackHead(in, t, error) || !checkFirstRecord(t, seen, error) || !readMaps(in, t, layout, error))
        return false;
    VirtualTrack& track = disk.tracks[t.cyl][t.head];
    std::size_t held = 0;
    for (std::size_t k = 0; k < layout.ids.size(); ++k) {
        VirtualSector s{layout.ids[k], {}};
        if (!readSectorData(in, t, s, layout.sizes[k], error)) return false;
        held += s.data.size();
        if (held > kImdMaxTrackBytes)
            return fail(error, t.name() + ": its sectors hold " + std::to_string(held) + " bytes, more than a track holds");
        track.sectors.push_back(std::move(s));
    }
    track.rate = kModeRates[static_cast<std::size_t>(t.mode % kFirstMfmMode)];
    track.gap3 = standardGap3(t.count);
    disk.cyls = std::max(disk.cyls, t.cyl + 1);
    disk.sides = std::max(disk.sides, t.head + 1);
    return true;
}

// Where the 0x1A that ends the header and comment lies.
std::optional<std::size_t> commentEnd(Span file) {
    const auto end = std::find(file.begin(), file.end(), kCommentEnd);
    if (end == file.end()) return std::nullopt;
    return static_cast<std::size_t>(end - file.begin());
}

bool hasSignature(Span file) {
    return file.size() >= kSignatureSize && std::equal(file.begin(), file.begin() + kSignatureSize, kSignature);
}

// The comment: what follows the "IMD ..." line, up to the 0x1A.
std::string commentBefore(Span file, std::size_t end) {
    const auto head = file.first(end);
    const auto lineEnd = std::find(head.begin(), head.end(), '\n');
    if (lineEnd == head.end()) return {};
    return std::string(lineEnd + 1, head.end());
}

}  // namespace

Recognition imdRecognise(std::span<const std::uint8_t> file) {
    if (!hasSignature(file)) return {};
    if (!commentEnd(file)) return {Verdict::Damaged, "the header has no end mark (0x1A)"};
    return {Verdict::Mine, {}};
}

std::optional<VirtualDisk> readImd(std::span<const std::uint8_t> file, std::string& error) {
    const Recognition r = imdRecognise(file);
    if (r.verdict != Verdict::Mine) {
        error = r.verdict == Verdict::Damaged ? r.damage : "it does not start with \"IMD \"";
        return std::nullopt;
    }
    const std::size_t end = *commentEnd(file);
    VirtualDisk disk = blankDisk(0, 1);
    disk.comment = commentBefore(file, end);
    SeenTracks seen{};
    for (Cursor in(file, end + 1); !in.atEnd();)
        if (!readTrack(in, disk, seen, error)) return std::nullopt;
    return disk;
}

namespace {

std::string headerLine(const std::tm& when) {
    char line[128];
    std::snprintf(line, sizeof line, "IMD 1.18: %02d/%02d/%04d %02d:%02d:%02d\r\n", when.tm_mday, when.tm_mon + 1,
                  when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
    return line;
}

// The MFM mode of the track's data rate.
std::optional<std::uint8_t> modeOf(std::uint8_t rate) {
    const auto at = std::find(kModeRates.begin(), kModeRates.end(), rate);
    if (at == kModeRates.end()) return std::nullopt;
    return static_cast<std::uint8_t>(kFirstMfmMode + (at - kModeRates.begin()));
}

// The one size code of the track when every sector has it and data of its
// length (or none); else the size table's code.
std::uint8_t sizeCodeOf(const VirtualTrack& t) {
    const int code = t.sectors.front().id.size;
    const bool same = code <= kMaxSizeCode && std::all_of(t.sectors.begin(), t.sectors.end(), [&](const auto& s) {
        return s.id.size == code && (s.data.empty() || s.data.size() == std::size_t{128} << code);
    });
    return same ? static_cast<std::uint8_t>(code) : kSizeTable;
}

// The sector's size-table entry: its data length, or the size of its code
// (at most 0xFFFF) when it holds no data; nothing when reading it back would
// not give the same size code.
std::optional<std::uint16_t> tableSize(const VirtualSector& s) {
    const std::size_t size =
        s.data.empty() ? std::min<std::size_t>(std::size_t{128} << std::min<int>(s.id.size, 16), 0xFFFF)
                       : s.data.size();
    if (size > 0xFFFF || sizeCodeHolding(size) != s.id.size) return std::nullopt;
    return static_cast<std::uint16_t>(size);
}

// Kind 0 for no data, 2 and the byte for one byte repeated, else 1 and the bytes.
void appendSectorData(Bytes& out, const VirtualSector& s) {
    const Bytes& data = s.data;
    const auto plain = static_cast<std::uint8_t>(1 + 2 * ((s.deleted ? 1 : 0) + (s.dataError ? 2 : 0)));
    if (data.empty()) {
        out.push_back(0);
    } else if (std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == data.front(); })) {
        out.insert(out.end(), {static_cast<std::uint8_t>(plain + 1), data.front()});
    } else {
        out.push_back(plain);
        out.insert(out.end(), data.begin(), data.end());
    }
}

// The maps after the record's head: numbering, then cylinder and head maps
// when flagged, then the size table when the code asks for it.
bool appendMaps(Bytes& out, const VirtualTrack& t, std::uint8_t headByte, std::uint8_t sizeCode) {
    for (const auto& s : t.sectors) out.push_back(s.id.sector);
    if (headByte & kCylinderMapFlag)
        for (const auto& s : t.sectors) out.push_back(s.id.cyl);
    if (headByte & kHeadMapFlag)
        for (const auto& s : t.sectors) out.push_back(s.id.head);
    if (sizeCode != kSizeTable) return true;
    for (const auto& s : t.sectors) {
        const auto size = tableSize(s);
        if (!size) return false;
        out.insert(out.end(), {static_cast<std::uint8_t>(*size), static_cast<std::uint8_t>(*size >> 8)});
    }
    return true;
}

bool appendTrack(Bytes& out, const VirtualTrack& t, int cyl, int head) {
    const auto mode = modeOf(t.rate);
    if (!mode || t.sectors.size() > 255) return false;
    const bool cylMap = std::any_of(t.sectors.begin(), t.sectors.end(), [&](const auto& s) { return s.id.cyl != cyl; });
    const bool headMap =
        std::any_of(t.sectors.begin(), t.sectors.end(), [&](const auto& s) { return s.id.head != head; });
    const auto headByte = static_cast<std::uint8_t>(head | (cylMap ? kCylinderMapFlag : 0) | (headMap ? kHeadMapFlag : 0));
    const std::uint8_t sizeCode = sizeCodeOf(t);
    out.insert(out.end(), {*mode, static_cast<std::uint8_t>(cyl), headByte,
                           static_cast<std::uint8_t>(t.sectors.size()), sizeCode});
    if (!appendMaps(out, t, headByte, sizeCode)) return false;
    for (const auto& s : t.sectors) appendSectorData(out, s);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> writeImd(const VirtualDisk& disk, const std::tm& when) {
    if (disk.cyls > kMaxCylinders || disk.sides > 2 ||
        disk.comment.find(static_cast<char>(kCommentEnd)) != std::string::npos)
        return std::nullopt;
    const std::string head = headerLine(when) + disk.comment;
    Bytes out(head.begin(), head.end());
    out.push_back(kCommentEnd);
    for (int c = 0; c < disk.cyls; ++c)
        for (int h = 0; h < disk.sides; ++h) {
            const VirtualTrack& t = disk.tracks[static_cast<std::size_t>(c)][static_cast<std::size_t>(h)];
            if (!t.sectors.empty() && !appendTrack(out, t, c, h)) return std::nullopt;
        }
    return out;
}

}  // namespace df
