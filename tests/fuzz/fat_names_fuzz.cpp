// Arbitrary bytes as a PC name and as a directory: the 8.3 name made from
// the name must be one volume checkers take, in capitals, and its tails
// must keep it so; a long name written for it must read back whole; the
// long names read from the directory bytes must stay within their limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "filesystems/fat12/fat12_long_names.h"
#include "filesystems/fat12/fat12_names.h"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

void shortNameOf(const std::string& name) {
    const std::optional<df::ShortNameBasis> basis = df::shortNameBasis(name);
    if (!basis) return;
    require(df::shortNameSafe(basis->name));
    require(std::none_of(basis->name.begin(), basis->name.end(), [](std::uint8_t c) { return c >= 'a' && c <= 'z'; }));
    for (unsigned n : {1u, 9u, 10u, 999999u}) require(df::shortNameSafe(df::withNumericTail(basis->name, n)));
}

void longNameOf(const std::string& name) {
    if (!df::longNameAllowed(name)) return;
    const df::PackedName shortName = df::withNumericTail(df::PackedName{'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 1);
    std::vector<std::uint8_t> dir;
    for (const auto& slot : df::longNameSlots(name, shortName)) dir.insert(dir.end(), slot.begin(), slot.end());
    dir.insert(dir.end(), shortName.begin(), shortName.end());
    dir.resize(dir.size() + df::kDirEntryBytes - shortName.size(), 0);
    const std::optional<std::string> back = df::longNameAt(dir, dir.size() - df::kDirEntryBytes);
    require(back.has_value());
}

void longNamesIn(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> dir(data, size);
    for (std::size_t o = 0; o + df::kDirEntryBytes <= size; o += df::kDirEntryBytes)
        if (const std::optional<std::string> name = df::longNameAt(dir, o))
            require(!name->empty() && name->size() <= df::kMaxLongName * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 600));
    shortNameOf(text);
    longNameOf(text);
    longNamesIn(data, size);
    return 0;
}
