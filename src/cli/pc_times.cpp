/*
 * Converts between PC files' last-write times and SystemTime field records, in local time or UTC.
 * A moment is a millisecond-precision system time. timeIn splits a moment into fields, through
 * chrono's calendar for UTC or localtime for local time. momentOf goes back, through chrono or
 * mktime, and returns nothing for a date that does not exist. pcFileTime and setPcFileTime convert
 * between the file clock and these moments, using error codes so they never throw.
 */
#include "cli/pc_times.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace df::cli {

namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using Moment = chr::sys_time<chr::milliseconds>;

SystemTime utcTime(Moment t) {
    // Flooring rather than truncating keeps times before 1970 right: t = -1 ms gives the day
    // 1969-12-31 and the time 23:59:59.999.
    const chr::sys_days day = chr::floor<chr::days>(t);
    const chr::year_month_day ymd(day);
    const chr::hh_mm_ss hms(t - day);
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(hms.hours().count()),
            int(hms.minutes().count()), int(hms.seconds().count()), int(hms.subseconds().count())};
}

SystemTime localTime(Moment t) {
    const chr::sys_seconds whole = chr::floor<chr::seconds>(t);
    const std::time_t secs = chr::system_clock::to_time_t(whole);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    // t - whole is always 0 to 999 ms, because whole was floored and not truncated.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            int((t - whole).count())};
}

SystemTime timeIn(Moment t, TimeZone zone) { return zone == TimeZone::Utc ? utcTime(t) : localTime(t); }

// The moment a time names in `zone`; nothing for a day that is none.
std::optional<Moment> momentOf(const SystemTime& t, TimeZone zone) {
    const chr::year_month_day ymd{chr::year(t.year), chr::month(unsigned(t.month)), chr::day(unsigned(t.day))};
    // A day that does not exist, such as February 30, gives nothing, and setPcFileTime then leaves
    // the file untouched.
    if (!ymd.ok()) return std::nullopt;
    const chr::milliseconds ms(t.milliseconds);
    if (zone == TimeZone::Utc)
        return chr::sys_days(ymd) + chr::hours(t.hour) + chr::minutes(t.minute) + chr::seconds(t.second) + ms;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // the zone's rules say whether summer time holds
    const std::time_t secs = std::mktime(&tm);
    // mktime returns -1 when it cannot represent the time.
    if (secs == std::time_t(-1)) return std::nullopt;
    // std::tm holds no fraction of a second, so the milliseconds are added back after the
    // conversion.
    return chr::time_point_cast<chr::milliseconds>(chr::system_clock::from_time_t(secs)) + ms;
}

}  // namespace

const OptionDecl kUtcOption{"--utc", "", "the disk's times are UTC (default: local time, as FAT keeps it)"};

// Only the presence of --utc counts; it takes no value.
TimeZone timeZoneOf(const Ctx& ctx) { return ctx.args.has("--utc") ? TimeZone::Utc : TimeZone::Local; }

std::optional<SystemTime> pcFileTime(const std::string& path, TimeZone zone) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(fs::path(path), ec);
    if (ec) return std::nullopt;
    return timeIn(chr::floor<chr::milliseconds>(chr::file_clock::to_sys(t)), zone);
}

void setPcFileTime(const std::string& path, const SystemTime& t, TimeZone zone) {
    const std::optional<Moment> m = momentOf(t, zone);
    if (!m) return;
    std::error_code ec;
    fs::last_write_time(fs::path(path), chr::file_clock::from_sys(*m), ec);
}

SystemTime timeNow(TimeZone zone) { return timeIn(chr::floor<chr::milliseconds>(chr::system_clock::now()), zone); }

}  // namespace df::cli
