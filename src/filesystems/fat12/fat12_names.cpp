/*
 * Converts between the 11-byte 8.3 names of directory entries and text, and between DOS and
 * calendar times. The first part reads entries (listing lines, display names, the current
 * directory's path) and packs typed names. The second derives a short name for a PC name:
 * shortNameBasis cleans and cuts it and notes whether a numeric tail is needed, and
 * uniqueShortName adds ~n tails until the caller's `taken` finds one free. The 0xE5/0x05 swap is
 * made when storing (storedName) and undone when showing (shortPcName).
 */
#include "filesystems/fat12/fat12_names.h"

#include <algorithm>
#include <cstring>

#include "util/text.h"
#include "util/unicode.h"

namespace df {

namespace {

constexpr std::uint8_t kBlank = 0x20;
// A first name byte of 0xE5 marks a deleted slot; the disk stores it as 0x05.
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kDeletedStoredAs = 0x05;

std::string bytesText(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// The part of `b` up to its first blank.
std::string upToBlank(std::span<const std::uint8_t> b) {
    const auto end = std::find(b.begin(), b.end(), kBlank);
    return {b.begin(), end};
}

std::uint16_t le16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

std::string listLine(std::span<const std::uint8_t> entry) {
    // The raw 8 and 3 bytes with their blanks, e.g. "README  .TXT  1234".
    std::string line = bytesText(entry.subspan(0, 8)) + "." + bytesText(entry.subspan(8, 3)) + "  ";
    if (entryIsDir(entry)) return line + "DIR";
    if (entryIsLabel(entry)) return line + "VOL";
    return line + std::to_string(entryListedSize(entry));
}

std::string displayName(std::span<const std::uint8_t> entry) {
    // A blank ends each part: "README  TXT" gives "README.TXT", and a blank extension gives no
    // dot.
    std::string name = upToBlank(entry.subspan(0, 8));
    if (entry[8] != kBlank) name.append(".").append(upToBlank(entry.subspan(8, 3)));
    return name;
}

std::string pathText(const CurrentDir& dir) {
    std::string path = "/";
    // Level 0 is the root, shown as the leading '/'; levels past kMaxDepth are not shown, whatever
    // depth says.
    for (int level = 1; level <= dir.depth && level <= kMaxDepth; ++level) {
        bool afterBlank = false, dotted = false;
        for (std::uint8_t c : dir.pathStack[static_cast<std::size_t>(level)]) {
            if (c == kBlank) {
                afterBlank = true;
                continue;
            }
            if (c == 0) continue;
            // The first non-blank after blanks starts the extension, so "GAMES   PI1" shows as
            // "GAMES.PI1"; zero bytes are skipped.
            if (afterBlank && !dotted) {
                path += '.';
                dotted = true;
            }
            path += static_cast<char>(c);
        }
        path += '/';
    }
    return path;
}

std::string nameText(const PackedName& name) { return {name.begin(), name.end()}; }

PackedName storedName(PackedName name) {
    if (name[0] == kDeleted) name[0] = kDeletedStoredAs;
    return name;
}

std::optional<PackedName> packName83(const std::string& text) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    // Fails only when the base cannot fit: longer than 8 with no dot among the first 9 characters.
    // The extension is cut to 3 without failing.
    if (text.size() > 8 && dot > 8) return std::nullopt;
    PackedName p;
    p.fill(kBlank);
    std::copy_n(text.begin(), dot, p.begin());
    if (dot < text.size()) {
        // E.g. "README.TXT" packs as "README  TXT".
        const std::string ext = text.substr(dot + 1, 3);
        std::copy(ext.begin(), ext.end(), p.begin() + 8);
    }
    return p;
}

PackedName pcNameToPacked(const std::string& pcName) {
    std::string s = pcName;
    for (char& c : s) {
        // Compared as signed, so bytes of 0x80 and above stay as they are; clearing bit 0x20 turns
        // ASCII lowercase letters into capitals.
        if (static_cast<signed char>(c) > 0x40) c = static_cast<char>(c & ~0x20);
        else if (c == ' ') c = '_';
    }
    // The search starts at index 1, so a leading dot stays in the base instead of splitting the
    // name.
    const std::size_t dot = s.size() > 1 ? s.find('.', 1) : std::string::npos;
    if (dot == std::string::npos)
        s = s.substr(0, 8);
    else
        s = s.substr(0, std::min<std::size_t>(dot, 8)) + s.substr(dot, 4);
    // The base is at most 8 characters, so packing cannot fail.
    return *packName83(s);
}

DosDateTime systemTimeToDosDateTime(const SystemTime& t) {
    // Dates before 1980 become 1980-01-01 00:00:00 (0x21: day 1, month 1, year field 0).
    if (t.year < 1980) return {0x21, 0};
    // Past 2107, the latest time the fields hold: 2107-12-31 23:59:58.
    if (t.year > 2107) return {static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31),
                               static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29)};
    // Seconds are stored halved: 2024-03-15 10:30:45 gives date 44<<9 | 3<<5 | 15 = 22639 and time
    // 10<<11 | 30<<5 | 22 = 21462, which reads back as 10:30:44.
    return {static_cast<std::uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day),
            static_cast<std::uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2)};
}

std::optional<SystemTime> dosDateTimeToSystemTime(std::uint16_t date, std::uint16_t time) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    SystemTime t;
    t.year = 1980 + (date >> 9);
    t.month = (date >> 5) & 0x0F;
    t.day = date & 0x1F;
    t.hour = time >> 11;
    t.minute = (time >> 5) & 0x3F;
    // The 5-bit field times 2 can reach 62, so 60 and 62 are rejected below.
    t.second = (time & 0x1F) * 2;
    if (t.month < 1 || t.month > 12 || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    // Gregorian leap years: 2000 is one and 2100 is not; the year field covers 1980 to 2107.
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day < 1 || t.day > days) return std::nullopt;
    return t;
}

DosDateTime entryDateTime(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return {};
    // Time at bytes 22-23 and date at 24-25, both little-endian; an entry shorter than 32 bytes
    // gives the zero default.
    return {le16At(entry, 24), le16At(entry, 22)};
}

}  // namespace df

namespace df {

namespace {

// Characters a short name cannot hold, beyond those below 0x20 and 0x7F.
constexpr const char* kShortNameForbidden = ";+=[]',\"*/:<>?\\|";

// Up to `most` characters of `part` as short-name bytes; true in `changed`
// when anything but the case changed.
std::string shortPart(const std::u32string& part, std::size_t most, bool& changed) {
    std::string out;
    // `changed` is only ever set here, never cleared, so a change found in the base stays set
    // through the extension.
    if (part.size() > most) changed = true;
    // Cut first, then filtered: the first 8 characters of "hidden file" are "hidden f", which
    // loses its blank and gives "HIDDENF", seven characters.
    for (char32_t c : part.substr(0, most)) {
        if (c == ' ' || c == '.') {
            changed = true;
        } else if (c < 0x20 || c >= 0x7F || std::strchr(kShortNameForbidden, static_cast<char>(c))) {
            out += '_';
            changed = true;
        } else {
            // A change of case alone does not set `changed`.
            out += upperAscii(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

bool shortNameSafe(const PackedName& name) {
    // A blank first byte would read as an empty name; byte 0 may be 0x05, the stored form of 0xE5.
    if (name[0] == kBlank) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint8_t c = name[i];
        if (i == 0 && c == kDeletedStoredAs) continue;
        if (c < 0x20 || c == 0x7F || std::strchr("\"*/:<>?\\|.", c)) return false;
    }
    return true;
}

std::optional<ShortNameBasis> shortNameBasis(const std::string& pcName) {
    std::u32string s = decodeUtf8(pcName);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const std::size_t lead = std::min(s.find_first_not_of(U". "), s.size());
    s = s.substr(lead);
    // A name of nothing but blanks and dots has no short name.
    if (s.empty()) return std::nullopt;
    ShortNameBasis b;
    b.needsTail = lead > 0;
    // The last dot starts the extension, and shortPart drops any earlier dots from the base: "
    // .hidden file.tar.gz" gives base "HIDDENF" and extension "GZ", with a tail needed.
    const std::size_t dot = s.rfind(U'.');
    const std::string base = shortPart(s.substr(0, dot), 8, b.needsTail);
    const std::string ext = dot == std::u32string::npos ? "" : shortPart(s.substr(dot + 1), 3, b.needsTail);
    b.name.fill(kBlank);
    std::copy(base.begin(), base.end(), b.name.begin());
    std::copy(ext.begin(), ext.end(), b.name.begin() + 8);
    return b;
}

PackedName withNumericTail(const PackedName& name, unsigned n) {
    const std::string tail = std::string("~").append(std::to_string(n));
    const std::string base = upToBlank(std::span(name).first(8));
    // The base is cut so that base and tail together fit 8: "HIDDENF" with "~1" gives "HIDDEN~1";
    // the extension is kept.
    const std::string tailed = base.substr(0, std::min(base.size(), 8 - std::min<std::size_t>(8, tail.size()))) + tail;
    PackedName out = name;
    std::fill_n(out.begin(), 8, kBlank);
    std::copy_n(tailed.begin(), std::min<std::size_t>(8, tailed.size()), out.begin());
    return out;
}

std::optional<PackedName> uniqueShortName(const ShortNameBasis& basis,
                                          const std::function<bool(const PackedName&)>& taken) {
    // A name that needed no change is used as it is, without asking `taken`.
    if (!basis.needsTail) return basis.name;
    // Tails run from ~1; at ~999999 only one base character is left. When no name in that range is
    // free, the result is nothing.
    for (unsigned n = 1; n <= 999999; ++n) {
        const PackedName candidate = withNumericTail(basis.name, n);
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string shortPcName(std::span<const std::uint8_t> entry) {
    std::string name = displayName(entry);
    // The stored 0x05 is turned back into 0xE5 for display.
    if (!name.empty() && static_cast<std::uint8_t>(name[0]) == kDeletedStoredAs) name[0] = static_cast<char>(kDeleted);
    return name;
}

std::string casedShortPcName(std::span<const std::uint8_t> entry) {
    std::string name = shortPcName(entry);
    const std::size_t dot = name.find('.');
    const std::size_t baseEnd = dot == std::string::npos ? name.size() : dot;
    // Bit 0x08 of byte 12 lowercases the base and bit 0x10 the extension; only the text returned
    // changes, not the entry. An entry of 12 bytes or fewer has no flags.
    const std::uint8_t flags = entry.size() > 12 ? entry[12] : 0;
    if (flags & 0x08) name = lowerAscii(name.substr(0, baseEnd)) + name.substr(baseEnd);
    if ((flags & 0x10) && dot != std::string::npos) name = name.substr(0, dot + 1) + lowerAscii(name.substr(dot + 1));
    return name;
}

}  // namespace df
