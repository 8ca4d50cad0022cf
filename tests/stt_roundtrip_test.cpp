// A disk with unusual numbering imaged to STT, written back to a blank disk
// and imaged again gives the same file: the same IDs in the same order and
// the same data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/stt.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/stt_buttons.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ids;

VirtualTrack trackOf(const std::vector<IdHeader>& ids, std::uint32_t seed) {
    VirtualTrack t;
    for (std::size_t k = 0; k < ids.size(); ++k)
        t.sectors.push_back({ids[k], test::randomBytes(512, seed * 64 + static_cast<std::uint32_t>(k))});
    return t;
}

Bytes imageToStt(test::Rig& r, const std::string& path) {
    r.win.texts[id::FloppyCyl] = "3";
    r.win.texts[id::FloppySides] = "2";
    r.host.fileAnswers.push_back(path);
    floppyToStt(r.app);
    EXPECT_EQ(r.win.texts[id::Info4], "6 tracks saved to STT file");
    return test::readFile(path);
}

TEST(SttRoundTrip, UnusualDiskSurvivesFloppyToSttToFloppy) {
    test::TempDir dir;
    // Interleaved 1-10, an eleventh ID 0x42, and sector 3 twice.
    const std::vector<int> odd = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10, 0x42, 3};
    std::vector<IdHeader> wrongCyl = ids(5, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<VirtualTrack> tracks = {
        trackOf(ids(0, 0, odd), 1),
        trackOf(ids(0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 2),  // side B with head-0 IDs
        trackOf(wrongCyl, 3),                                   // IDs that name another cylinder
        trackOf(ids(1, 1, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}), 4),
        trackOf(ids(2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 5),
        trackOf(ids(2, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 6),
    };

    test::Rig source;
    source.app.floppy.rate = kRate250;
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s) source.drive.track(c, s) = tracks[static_cast<std::size_t>(c * 2 + s)];
    const Bytes first = imageToStt(source, dir.file("FIRST.STT"));

    // The first file holds the source's IDs in order and their data; both
    // copies of the duplicate ID hold what a read of that ID finds.
    const SttReader rd{std::span(first).first(2048), first};
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(std::to_string(c) + "/" + std::to_string(s));
            const VirtualTrack& t = tracks[static_cast<std::size_t>(c * 2 + s)];
            const auto rec = rd.record(c, s);
            ASSERT_EQ(SttReader::sectorCount(rec), static_cast<int>(t.sectors.size()));
            for (std::size_t k = 0; k < t.sectors.size(); ++k) {
                IdHeader id;
                unsigned off = 0;
                ASSERT_TRUE(SttReader::sectorEntry(rec, static_cast<int>(k), id, off));
                EXPECT_EQ(id, t.sectors[k].id);
                const std::size_t firstMatch = k == 11 ? 4 : k;  // the second sector 3
                const auto d = SttReader::sectorData(rec, off, 512);
                EXPECT_EQ(Bytes(d.begin(), d.end()), t.sectors[firstMatch].data);
            }
        }

    test::Rig target;  // a blank disk
    target.host.fileAnswers.push_back(dir.file("FIRST.STT"));
    sttToFloppy(target.app);
    ASSERT_EQ(target.win.texts[id::Info4], "6 tracks written to floppy");
    ASSERT_EQ(target.win.history(id::Info1), std::vector<std::string>{" "});
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s) {
            std::vector<IdHeader> got;
            for (const auto& sec : target.drive.track(c, s).sectors) got.push_back(sec.id);
            std::vector<IdHeader> want;
            for (const auto& sec : tracks[static_cast<std::size_t>(c * 2 + s)].sectors) want.push_back(sec.id);
            EXPECT_EQ(got, want) << c << "/" << s;
        }

    const Bytes second = imageToStt(target, dir.file("SECOND.STT"));
    EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace df
