#include "filesystems/fat12/fat12_names.h"

#include <algorithm>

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
    std::string line = bytesText(entry.subspan(0, 8)) + "." + bytesText(entry.subspan(8, 3)) + "  ";
    if (entryIsDir(entry)) return line + "DIR";
    if (entryIsLabel(entry)) return line + "VOL";
    return line + std::to_string(entrySize(entry));
}

std::string displayName(std::span<const std::uint8_t> entry) {
    std::string name = upToBlank(entry.subspan(0, 8));
    if (entry[8] != kBlank) name += "." + upToBlank(entry.subspan(8, 3));
    return name;
}

std::string pathText(const CurrentDir& dir) {
    std::string path = "/";
    for (int level = 1; level <= dir.depth && level <= kMaxDepth; ++level) {
        bool afterBlank = false, dotted = false;
        for (std::uint8_t c : dir.pathStack[static_cast<std::size_t>(level)]) {
            if (c == kBlank) {
                afterBlank = true;
                continue;
            }
            if (c == 0) continue;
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
    if (text.size() > 8 && dot > 8) return std::nullopt;
    PackedName p;
    p.fill(kBlank);
    std::copy_n(text.begin(), dot, p.begin());
    if (dot < text.size()) {
        const std::string ext = text.substr(dot + 1, 3);
        std::copy(ext.begin(), ext.end(), p.begin() + 8);
    }
    return p;
}

PackedName pcNameToPacked(const std::string& pcName) {
    std::string s = pcName;
    for (char& c : s) {
        if (static_cast<signed char>(c) > 0x40) c = static_cast<char>(c & ~0x20);
        else if (c == ' ') c = '_';
    }
    const std::size_t dot = s.size() > 1 ? s.find('.', 1) : std::string::npos;
    if (dot == std::string::npos)
        s = s.substr(0, 8);
    else
        s = s.substr(0, std::min<std::size_t>(dot, 8)) + s.substr(dot, 4);
    // The base is at most 8 characters, so packing cannot fail.
    return *packName83(s);
}

DosDateTime systemTimeToDosDateTime(const SystemTime& t) {
    if (t.year < 1980) return {0x21, 0};
    if (t.year > 2107) return {static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31),
                               static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29)};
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
    t.second = (time & 0x1F) * 2;
    if (t.month < 1 || t.month > 12 || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day < 1 || t.day > days) return std::nullopt;
    return t;
}

DosDateTime entryDateTime(std::span<const std::uint8_t> entry) {
    if (entry.size() < kDirEntryBytes) return {};
    return {le16At(entry, 24), le16At(entry, 22)};
}

}  // namespace df
