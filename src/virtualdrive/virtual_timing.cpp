#include "virtualdrive/virtual_timing.h"

#include <algorithm>

namespace df {

namespace {

constexpr std::int64_t kMarkBytes = 4;  // 3 x A1 and the mark byte
constexpr std::int64_t kIdBytes = 4;    // C, H, R, N
constexpr std::int64_t kCrcBytes = 2;

// The gaps and syncs one track is laid out with, in bytes.
struct Gaps {
    std::int64_t gap4a, sync, gap1, gap2, gap3;
};

std::int64_t bitRateKbps(std::uint8_t rate) {
    static constexpr std::int64_t kKbps[4] = {500, 300, 250, 1000};
    return kKbps[rate & 3];
}

std::int64_t dataBytes(const VirtualSector& s) {
    if (!s.data.empty()) return static_cast<std::int64_t>(s.data.size());
    return std::int64_t{128} << std::min<int>(s.id.size, 6);
}

// From the index to the first sector's sync.
std::int64_t preambleBytes(const Gaps& g) { return g.gap4a + g.sync + kMarkBytes + g.gap1; }

// From a sector's ID mark to the end of its data CRC.
std::int64_t fieldBytes(const Gaps& g, std::int64_t data) {
    return kMarkBytes + kIdBytes + kCrcBytes + g.gap2 + g.sync + kMarkBytes + data + kCrcBytes;
}

std::int64_t slotBytes(const Gaps& g, std::int64_t data) { return g.sync + fieldBytes(g, data) + g.gap3; }

std::int64_t trackBytes(const VirtualTrack& track, const Gaps& g) {
    std::int64_t n = preambleBytes(g);
    for (const VirtualSector& s : track.sectors) n += slotBytes(g, dataBytes(s));
    return n;
}

// Gap 3 at 0 and the other gaps and the syncs cut to at most k bytes.
Gaps cutTo(const VirtualTiming& t, std::int64_t k) {
    return {std::min<std::int64_t>(t.gap4a, k), std::min<std::int64_t>(t.sync, k), std::min<std::int64_t>(t.gap1, k),
            std::min<std::int64_t>(t.gap2, k), 0};
}

// The gaps that fit the track into `room` bytes; `squeeze` tells what was cut.
Gaps fittingGaps(const VirtualTrack& track, const VirtualTiming& t, std::int64_t room, std::string& squeeze) {
    Gaps g{t.gap4a, t.sync, t.gap1, t.gap2, track.gap3};
    const std::int64_t over = trackBytes(track, g) - room;
    if (over <= 0 || track.sectors.empty()) return g;
    // Each sector's gap 3 gives up an even share of what is over.
    const auto n = static_cast<std::int64_t>(track.sectors.size());
    g.gap3 = std::max<std::int64_t>(0, track.gap3 - (over + n - 1) / n);
    squeeze = "gap 3 squeezed from " + std::to_string(track.gap3) + " to " + std::to_string(g.gap3) + " bytes";
    if (trackBytes(track, g) <= room) return g;
    std::int64_t k = std::max({t.gap4a, t.sync, t.gap1, t.gap2});
    while (k > t.minGap && trackBytes(track, cutTo(t, k)) > room) --k;
    g = cutTo(t, k);
    squeeze += ", gaps 4a, 1, 2 and syncs to at most " + std::to_string(k) + " bytes";
    if (const std::int64_t bytes = trackBytes(track, g); bytes > room)
        squeeze += ": " + std::to_string(bytes) + " bytes, past the revolution of " + std::to_string(room);
    return g;
}

std::string threeDecimals(std::int64_t thousandths) {
    std::string frac = std::to_string(thousandths % 1000);
    frac.insert(0, 3 - frac.size(), '0');
    return std::to_string(thousandths / 1000) + "." + frac;
}

}  // namespace

std::int64_t revolutionUs(const VirtualTiming& t) { return 60'000'000 / std::max(t.rpm, 1); }

std::int64_t bytesUs(std::int64_t bytes, std::uint8_t rate) { return bytes * 8000 / bitRateKbps(rate); }

std::int64_t bytesPerRevolution(const VirtualTiming& t, std::uint8_t rate) {
    return revolutionUs(t) * bitRateKbps(rate) / 8000;
}

TrackLayout layOutTrack(const VirtualTrack& track, const VirtualTiming& t) {
    TrackLayout out;
    const std::int64_t rev = revolutionUs(t);
    const Gaps g = fittingGaps(track, t, bytesPerRevolution(t, track.rate), out.squeeze);
    std::int64_t at = preambleBytes(g);
    for (const VirtualSector& s : track.sectors) {
        const std::int64_t id = at + g.sync, end = id + fieldBytes(g, dataBytes(s));
        const std::int64_t idUs = bytesUs(id, track.rate);
        out.sectors.push_back({idUs % rev, bytesUs(end, track.rate) - idUs});
        at += slotBytes(g, dataBytes(s));
    }
    return out;
}

std::int64_t nextPass(std::int64_t now, std::int64_t angleUs, std::int64_t revUs) {
    const std::int64_t t = now - now % revUs + angleUs;
    return t >= now ? t : t + revUs;
}

std::int64_t indexPulseAfter(std::int64_t now, int n, std::int64_t revUs) { return (now / revUs + n) * revUs; }

std::string millisecondsText(std::int64_t us) { return threeDecimals(us); }

std::string simulatedTimeLine(std::int64_t us, std::int64_t revolutions) {
    return "simulated time: " + threeDecimals((us + 500) / 1000) + " s, " + std::to_string(revolutions) + " revolutions";
}

}  // namespace df
