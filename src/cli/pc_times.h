// The times of PC files as FAT entries hold them. FAT keeps local time:
// put stamps an entry with the PC file's last-write time in the process's
// time zone (TZ), as other FAT tools do, and get sets a PC file's time from
// an entry the same way; --utc takes the entries' times as UTC instead.
#pragma once

#include <optional>
#include <string>

#include "cli/verb.h"
#include "util/system_time.h"

namespace df::cli {

enum class TimeZone { Local, Utc };

// UTC with --utc, else local time.
TimeZone timeZoneOf(const Ctx& ctx);

// The last-write time of a PC file in `zone`; nothing when it has none.
std::optional<SystemTime> pcFileTime(const std::string& path, TimeZone zone);
// Sets the last-write time of a PC file to `t` taken in `zone` (a time
// that names no moment there is left as it is).
void setPcFileTime(const std::string& path, const SystemTime& t, TimeZone zone);
// The time now in `zone`.
SystemTime timeNow(TimeZone zone);

// The option that asks for UTC, for the verb table.
extern const OptionDecl kUtcOption;

}  // namespace df::cli
