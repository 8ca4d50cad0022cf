/*
 * Reads and writes long names around the 8.3 entries of a directory buffer. longNameAt walks back
 * from an entry through partsBefore and accepts a name only when part numbers, checksums and the
 * last-part mark agree; longNamePartsAt repeats that walk to count the slots. For writing,
 * longNameSlots builds the slots, freeSlotRun finds a run of free slots for them and the entry,
 * and writeWithLongName lays them into the loaded directory and writes their chunks before the
 * caller's writer puts the entry down.
 */
#include "filesystems/fat12/fat12_long_names.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "util/unicode.h"

namespace df {

namespace {

constexpr std::uint8_t kLongNameAttribute = 0x0F;
constexpr std::uint8_t kLastPart = 0x40;
constexpr std::size_t kMaxParts = 20;
// Where a slot keeps its 13 code units.
constexpr std::size_t kCharAt[kLongNameCharsPerSlot] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The parts before the entry at `offset`, nearest first, as code units;
// nothing when they do not make one whole name.
std::optional<std::u16string> partsBefore(std::span<const std::uint8_t> dir, std::size_t offset) {
    const std::uint8_t sum = shortNameChecksum(dir.subspan(offset, 11));
    std::u16string units;
    // One slot back per part; `o >= kDirEntryBytes` stops at the directory's start, and kMaxParts
    // ends a run of slots that never reaches a last mark.
    for (std::size_t part = 1, o = offset; part <= kMaxParts && o >= kDirEntryBytes; ++part) {
        o -= kDirEntryBytes;
        const auto slot = dir.subspan(o, kDirEntryBytes);
        // The slot nearest the entry must be part 1, the one before it part 2, and so on; bytes
        // 26-27 must be zero in every part.
        if (!isLongNameSlot(slot) || (slot[0] & 0x1F) != part || slot[13] != sum || slot[26] || slot[27])
            return std::nullopt;
        // Code units are little-endian; parts are appended in number order, which is the name's
        // order.
        for (std::size_t at : kCharAt) units += static_cast<char16_t>(slot[at] | slot[at + 1] << 8);
        if (slot[0] & kLastPart) return units;
    }
    return std::nullopt;
}

}  // namespace

bool isLongNameSlot(std::span<const std::uint8_t> slot) {
    return slot.size() >= kDirEntryBytes && slot[0] != 0x00 && slot[0] != 0xE5 && slot[11] == kLongNameAttribute;
}

std::uint8_t shortNameChecksum(std::span<const std::uint8_t> name11) {
    std::uint8_t sum = 0;
    // Rotates the sum right by one bit, then adds the byte, wrapping at 256.
    for (std::size_t i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

std::optional<std::string> longNameAt(std::span<const std::uint8_t> dir, std::size_t offset) {
    // The entry must lie wholly inside `dir` and must not itself be a long-name slot.
    if (offset + kDirEntryBytes > dir.size() || isLongNameSlot(dir.subspan(offset))) return std::nullopt;
    std::optional<std::u16string> units = partsBefore(dir, offset);
    if (!units) return std::nullopt;
    // Counted before the cut at 0x0000, while the units still make a whole number of 13-unit
    // parts.
    const std::size_t parts = (units->size() + kLongNameCharsPerSlot - 1) / kLongNameCharsPerSlot;
    // A name that fills its parts exactly has no 0x0000. A 2-part name must then keep 14 to 26
    // units, so a 13-unit name spread over 2 parts fails below.
    units->resize(std::min(units->find(u'\0'), units->size()));
    // The last part holds at least one character of the name.
    if (units->size() <= (parts - 1) * kLongNameCharsPerSlot || units->size() > kMaxLongName) return std::nullopt;
    // Unpaired surrogates make the decode fail, and the entry then counts as having no long name.
    const std::optional<std::u32string> text = decodeUtf16(*units);
    if (!text) return std::nullopt;
    return encodeUtf8(*text);
}

std::size_t longNamePartsAt(std::span<const std::uint8_t> dir, std::size_t offset) {
    if (!longNameAt(dir, offset)) return 0;
    // longNameAt succeeded, so the walk gives a value, and each part added 13 units to it.
    return partsBefore(dir, offset)->size() / kLongNameCharsPerSlot;
}

bool longNameAllowed(const std::string& name) {
    // The length is counted in UTF-16 units, so a character outside the BMP counts as two.
    if (name.empty() || name == "." || name == ".." || encodeUtf16(decodeUtf8(name)).size() > kMaxLongName)
        return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and above, the UTF-8 of non-ASCII characters, pass.
        return c < 0x20 || c == 0x7F || std::strchr("\"*/:<>?\\|", c);
    });
}

std::vector<LongNameSlot> longNameSlots(const std::string& name, const PackedName& shortName) {
    std::u16string units = encodeUtf16(decodeUtf8(name));
    const std::size_t parts = (units.size() + kLongNameCharsPerSlot - 1) / kLongNameCharsPerSlot;
    // An end mark only when the name does not fill its last part: 15 units give 2 parts, 0x0000 at
    // unit 15 and 0xFFFF in units 16 to 25.
    if (units.size() % kLongNameCharsPerSlot) units += u'\0';
    units.resize(parts * kLongNameCharsPerSlot, u'\xFFFF');
    std::vector<LongNameSlot> slots;
    // Highest part first, so the slots come out in directory order and the first one carries the
    // 0x40 mark; an empty name gives no slots.
    for (std::size_t part = parts; part >= 1; --part) {
        LongNameSlot s{};
        s[0] = static_cast<std::uint8_t>(part | (part == parts ? kLastPart : 0));
        s[11] = kLongNameAttribute;
        s[13] = shortNameChecksum(shortName);
        for (std::size_t i = 0; i < kLongNameCharsPerSlot; ++i) {
            const char16_t u = units[(part - 1) * kLongNameCharsPerSlot + i];
            s[kCharAt[i]] = static_cast<std::uint8_t>(u);
            s[kCharAt[i] + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        slots.push_back(s);
    }
    return slots;
}

std::optional<std::size_t> freeSlotRun(const Fat12Volume& vol, std::size_t count) {
    const auto dir = vol.dir();
    // Skips a subdirectory's "." and ".." slots; the root has no start cluster.
    const std::size_t from = vol.current().startCluster ? 2 * kDirEntryBytes : 0;
    std::size_t run = 0;
    for (std::size_t o = from; o + kDirEntryBytes <= vol.dirBytes(); o += kDirEntryBytes) {
        // Never-used and deleted slots both count, and any used slot restarts the run; e.g. a run
        // of 3 completed at 224 starts at 160.
        run = dir[o] == 0x00 || dir[o] == 0xE5 ? run + 1 : 0;
        if (run == count) return o - (count - 1) * kDirEntryBytes;
    }
    return std::nullopt;
}

bool writeWithLongName(Fat12Volume& vol, std::size_t first, const std::vector<LongNameSlot>& slots,
                       const std::function<bool(std::size_t slot)>& writeEntry) {
    const std::size_t bytes = slots.size() * kDirEntryBytes;
    const auto area = vol.dir().subspan(first, bytes);
    // The slots' old bytes, put back when a write fails.
    const std::vector<std::uint8_t> before(area.begin(), area.end());
    for (std::size_t i = 0; i < slots.size(); ++i)
        std::copy(slots[i].begin(), slots[i].end(), area.begin() + static_cast<std::ptrdiff_t>(i * kDirEntryBytes));
    // The directory parts of the long name that the entry's own write leaves.
    const std::size_t chunk = std::size_t{std::max(1u, vol.layout().sectorsPerCluster)} * kSectorBytes;
    const std::size_t entry = first + bytes;
    std::set<std::size_t> others;
    for (std::size_t o = first; o < entry; o += kDirEntryBytes)
        if (o / chunk != entry / chunk) others.insert(o / chunk * chunk);
    const auto writeOthers = [&] {
        return std::all_of(others.begin(), others.end(), [&](std::size_t o) { return vol.writeDirChunk(o); });
    };
    // The long-name chunks go first and the entry last; all_of stops at the first chunk that
    // fails.
    if (writeOthers() && writeEntry(entry)) return true;
    std::copy(before.begin(), before.end(), area.begin());
    // The restored bytes go to the same chunks, so the disk gets the old slots back.
    writeOthers();
    return false;
}

}  // namespace df
