// Long names beside 8.3 names on FAT volumes. A long name lives in the
// slots just before its 8.3 entry, the last part first: each slot has the
// attribute 0x0F, byte 0 its part's number (1 to 20; 0x40 added on the
// last part), byte 13 the checksum of the 8.3 name, bytes 26-27 zero, and
// 13 UTF-16 code units at bytes 1-10, 14-25 and 28-31 (the name ends with
// 0x0000, then 0xFFFF fills the part).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filesystems/fat12/fat12_volume.h"

namespace df {

// The most UTF-16 code units in a long name, and the slots it takes.
constexpr std::size_t kMaxLongName = 255;
constexpr std::size_t kLongNameCharsPerSlot = 13;

// A used slot that holds part of a long name (never a file of its own).
bool isLongNameSlot(std::span<const std::uint8_t> slot);
// The checksum of the 11 name bytes that each part of a long name carries.
std::uint8_t shortNameChecksum(std::span<const std::uint8_t> name11);

// The long name (UTF-8) of the 8.3 entry at `offset` of `dir`: its parts in
// the slots before it, numbered 1 upwards, the last marked, each with the
// entry's checksum. Nothing without one, or when a part is missing, out of
// order or damaged.
std::optional<std::string> longNameAt(std::span<const std::uint8_t> dir, std::size_t offset);

// The slots the long name of the 8.3 entry at `offset` takes before it (0
// without a whole long name).
std::size_t longNamePartsAt(std::span<const std::uint8_t> dir, std::size_t offset);

// Whether a PC name can stand as a long name: not empty, "." or "..", at
// most kMaxLongName UTF-16 code units, no control character and none of
// " * / : < > ? \ |.
bool longNameAllowed(const std::string& name);

// The slots of the long name `name` (UTF-8) for the 8.3 name `shortName`,
// in the order the directory holds them.
using LongNameSlot = std::array<std::uint8_t, kDirEntryBytes>;
std::vector<LongNameSlot> longNameSlots(const std::string& name, const PackedName& shortName);

// The first `count` free slots in a row (never used or deleted) of the
// current directory (from 64 in a subdirectory): the offset of the first.
std::optional<std::size_t> freeSlotRun(const Fat12Volume& vol, std::size_t count);

// The long name's slots laid from `first` and the directory parts they
// touch written, but for the part of the 8.3 slot after them, which
// `writeEntry` fills and writes. False when a write fails; then
// the slots are as they were (and written back where they had been).
bool writeWithLongName(Fat12Volume& vol, std::size_t first, const std::vector<LongNameSlot>& slots,
                       const std::function<bool(std::size_t slot)>& writeEntry);

}  // namespace df
