// The virtual drive's clock: a deterministic model of where the disk is
// under the head, so that the time a run of commands takes on a real drive
// can be judged. Time is counted in whole microseconds from 0, when the
// index passes the head.
//
// The model:
// - The disk turns at `rpm` (one revolution is 60,000,000 / rpm µs, rounded
//   down: 200,000 at 300 rpm, 166,666 at 360); the index pulse is at angle 0.
// - A byte takes 8 bits at the track's data rate (rate codes 0 500, 1 300,
//   2 250, 3 1000 kbit/s): 32 µs at 250 kbit/s, 16 µs at 500. Offsets from
//   the index are turned into time once, rounded down.
// - A track is laid out as IBM MFM: from the index gap 4a, a sync, the index
//   mark (4 bytes) and gap 1; then per sector, in the track's order, a sync,
//   the ID mark (4), the ID (4), its CRC (2), gap 2, a sync, the data mark
//   (4), the data (its stored length, else 128 << N), its CRC (2) and gap 3.
//   A sector's ID field starts at its ID mark; its data ends after the CRC.
// - Where that is longer than one revolution, gap 3 is squeezed evenly for
//   all sectors, down to 0. Where that is not enough either, gap 4a, gap 1,
//   gap 2 and the syncs are all cut to at most k bytes, for the largest
//   k >= minGap that fits (as the tight 11-sector formats do). A layout that
//   does not fit even then runs past the index: its sectors wrap around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/virtual_disk.h"

namespace df {

struct VirtualTiming {
    int rpm = 300;                   // 300, or 360
    std::int64_t latencyUs = 1000;   // between the end of one command and the start of the next
    std::int64_t stepUs = 3000;      // per cylinder the head moves
    std::int64_t settleUs = 15000;   // once after a seek that moved the head
    // The track layout in bytes.
    int gap4a = 80, sync = 12, gap1 = 50, gap2 = 22;
    int minGap = 3;  // the least gap 4a, gap 1, gap 2 and the syncs are cut to
};

// One revolution in µs.
std::int64_t revolutionUs(const VirtualTiming& t);
// The time `bytes` bytes take at the data rate `rate` (a rate code), rounded down.
std::int64_t bytesUs(std::int64_t bytes, std::uint8_t rate);
// The whole bytes one revolution holds at that rate.
std::int64_t bytesPerRevolution(const VirtualTiming& t, std::uint8_t rate);

// Where one sector lies, in µs from the index.
struct SectorPlace {
    std::int64_t idUs = 0;      // its ID mark comes under the head (within one revolution)
    std::int64_t lengthUs = 0;  // from there to the end of its data CRC
};

struct TrackLayout {
    std::vector<SectorPlace> sectors;  // in track order
    // What was squeezed ("gap 3 squeezed from 84 to 36 bytes"), "" when the layout fits.
    std::string squeeze;
};

TrackLayout layOutTrack(const VirtualTrack& track, const VirtualTiming& t);

// The first time at or after `now` when the angle `angleUs` (from the
// index) is under the head.
std::int64_t nextPass(std::int64_t now, std::int64_t angleUs, std::int64_t revUs);
// The time of the `n`-th index pulse after `now` (one exactly at `now` not counted).
std::int64_t indexPulseAfter(std::int64_t now, int n, std::int64_t revUs);

// µs as milliseconds with three decimals ("1.000", "23.040").
std::string millisecondsText(std::int64_t us);
// "simulated time: 0.423 s, 2 revolutions": the seconds rounded to the millisecond.
std::string simulatedTimeLine(std::int64_t us, std::int64_t revolutions);

}  // namespace df
