// Arbitrary bytes, split at NUL bytes, as a batch of PC file names put into
// one FAT folder: each one's 8.3 entry name as other FAT tools make it (the
// basis, then the first free "~n" tail), its long-name slots, and the
// browser's packing of typed names.
//
// Checks, with predicates written here: every 8.3 name made is a valid one
// (a name part of 1 to 8 and an extension of 0 to 3 characters from the
// letters A-Z, the digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~, blank padded);
// a name that needs no tail keeps its basis, and every name made is unique
// in the batch (a name that needs no tail and is taken is one the folder
// refuses as existing); a name of dots and blanks only gets none. The long
// name written for it reads back from its slots as the name Windows stores
// (exactly, for valid UTF-8), in one slot per 13 UTF-16 units, each carrying
// the checksum of the 8.3 name. The checker's test of a browser-packed name
// agrees with the rule written here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "filesystems/fat12/fat12_long_names.h"
#include "filesystems/fat12/fat12_names.h"
#include "util/pc_names.h"

namespace {

using namespace df;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool shortChar(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && std::strchr("!#$%&'()-@^_`{}~", c));
}

// `n` characters of `part` then blanks only; at least `min` characters.
bool paddedPart(const std::uint8_t* part, std::size_t size, std::size_t min) {
    std::size_t n = 0;
    while (n < size && part[n] != ' ') ++n;
    if (n < min) return false;
    for (std::size_t i = 0; i < size; ++i)
        if (i < n ? !shortChar(part[i]) : part[i] != ' ') return false;
    return true;
}

bool valid83(const PackedName& name) { return paddedPart(name.data(), 8, 1) && paddedPart(name.data() + 8, 3, 0); }

// What a checker refuses in a short name: a blank first, control bytes (but
// 0x05 first, which stands for 0xE5), DEL, and " * / : < > ? \ | and ".".
bool checkerTakes(const PackedName& name) {
    if (name[0] == ' ') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint8_t c = name[i];
        if ((c < 0x20 && !(i == 0 && c == 0x05)) || c == 0x7F || (c && std::strchr("\"*/:<>?\\|.", c))) return false;
    }
    return true;
}

// The code points of strict UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF), or nothing.
std::optional<std::u32string> strictUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (!len || i + static_cast<std::size_t>(len) > s.size()) return std::nullopt;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]);
            if ((c >> 6) != 2) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out += cp;
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::uint8_t checksum(const PackedName& n) {
    std::uint8_t sum = 0;
    for (std::uint8_t c : n) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
    return sum;
}

void longNameOf(const std::string& pcName, const PackedName& stored) {
    const std::string name = windowsStoredName(pcName);
    if (!longNameAllowed(name)) return;
    const std::vector<LongNameSlot> slots = longNameSlots(name, stored);
    std::vector<std::uint8_t> dir;
    for (const LongNameSlot& s : slots) {
        require(s[11] == 0x0F && s[13] == checksum(stored));
        dir.insert(dir.end(), s.begin(), s.end());
    }
    dir.insert(dir.end(), stored.begin(), stored.end());
    dir.resize(dir.size() + kDirEntryBytes - stored.size(), 0);
    const std::optional<std::string> back = longNameAt(dir, dir.size() - kDirEntryBytes);
    require(back.has_value());
    if (const auto cps = strictUtf8(name)) {
        std::size_t units = 0;
        for (char32_t c : *cps) units += c > 0xFFFF ? 2 : 1;
        require(slots.size() == (units + 12) / 13);
        require(*back == name);
    }
}

// One name of the batch; `taken` holds the 8.3 names made so far.
void entryName(const std::string& pcName, std::set<PackedName>& taken) {
    const std::optional<ShortNameBasis> basis = shortNameBasis(pcName);
    const std::string trimmed = pcName.substr(0, pcName.find_last_not_of(' ') + 1);
    require(basis.has_value() == (trimmed.find_first_not_of(". ") != std::string::npos));
    if (!basis) return;
    const auto isTaken = [&](const PackedName& n) { return taken.count(storedName(n)) != 0; };
    const std::optional<PackedName> made = uniqueShortName(*basis, isTaken);
    require(made.has_value() && valid83(*made));
    if (!basis->needsTail) require(*made == basis->name);
    if (isTaken(*made)) {
        require(!basis->needsTail);  // the folder refuses it: the name exists
        return;
    }
    taken.insert(storedName(*made));
    longNameOf(pcName, storedName(*made));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    std::set<PackedName> taken;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) continue;
        const std::string name(reinterpret_cast<const char*>(data) + from, i - from);
        from = i + 1;
        entryName(name, taken);
        const PackedName packed = storedName(pcNameToPacked(name));
        require(shortNameSafe(packed) == checkerTakes(packed));
    }
    return 0;
}
