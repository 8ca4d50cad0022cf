// Raw disks for checking image readers and writers against dsktrans
// (libdsk-utils): PC disks made by mformat + mcopy, a 10-sector ST layout, a
// SAM and a Vand disk, each with the libdsk format that describes its
// layout. The conversions run dsktrans with its progress output thrown away.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/geometry.h"
#include "disk/virtual_disk.h"
#include "images/recognition.h"
#include "support/disks.h"
#include "support/fakes.h"

namespace df::test {

struct PeerDisk {
    std::string name;
    std::string format;  // dsktrans -format for the raw input
    Geometry g;
    Bytes raw;                     // sides alternating, like dsktrans -otype raw
    std::uint8_t rate = kRate250;  // the data rate dsktrans records for the layout
};

// A FAT12 disk of `kb` (720 or 1440) made by mformat, holding a text file,
// a random one from `seed`, and whole sectors of one byte each (which IMD
// and TeleDisk store compressed).
inline Bytes mtoolsPc(const TempDir& dir, int kb, std::uint32_t seed) {
    const std::string img = dir.file("pc" + std::to_string(kb) + ".img");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of a text file\r\n";
    writeFile(dir.file("TEXT.TXT"), Bytes(text.begin(), text.end()));
    writeFile(dir.file("RANDOM.BIN"), randomBytes(120000, seed));
    Bytes runs(40 * 512);
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<std::uint8_t>(0xE5 + i / 512);
    writeFile(dir.file("RUNS.DAT"), runs);
    EXPECT_EQ(run("mformat -i " + quote(img) + " -f " + std::to_string(kb) + " -N 12345678 -C :: >/dev/null 2>&1"), 0);
    EXPECT_EQ(run("MTOOLS_SKIP_CHECK=1 mcopy -i " + quote(img) + " " + quote(dir.file("TEXT.TXT")) + " " +
                  quote(dir.file("RANDOM.BIN")) + " " + quote(dir.file("RUNS.DAT")) + " :: >/dev/null 2>&1"),
              0);
    return readFile(img);
}

// The PC 720K, ST, SAM and Vand disks; with `with1440` a PC 1.44M disk too.
inline std::vector<PeerDisk> peerDisks(const TempDir& dir, bool with1440 = false) {
    const Geometry st{10, 80, 2}, mgt{10, 80, 2};
    Bytes sam = randomBytes(static_cast<std::size_t>(mgt.spt * mgt.cyls * mgt.sides) * 512, 21);
    putSector(sam, 0, samDirectorySector());
    std::vector<PeerDisk> disks{
        {"PC 720K by mformat", "ibm720", {9, 80, 2}, mtoolsPc(dir, 720, 5)},
        {"ST 10 sectors", "mgt800", st, rawDisk(st, 11, fatBootSector(atariStBoot(10, 80, 2)))},
        {"SAM", "mgt800", mgt, sam},
        {"Vand", "mgt800", mgt, vandDisk(true, true, 31)},
    };
    if (with1440) disks.push_back({"PC 1.44M by mformat", "ibm1440", {18, 80, 2}, mtoolsPc(dir, 1440, 6), kRate500});
    return disks;
}

// dsktrans IN OUT with the types given (and `extra` options); true when it exits 0.
inline bool dsktrans(const std::string& in, const std::string& itype, const std::string& out, const std::string& otype,
                     const std::string& format = "", const std::string& extra = "") {
    const std::string fmt = format.empty() ? "" : " -format " + format;
    return run("dsktrans -itype " + itype + " -otype " + otype + fmt + extra + " " + quote(in) + " " + quote(out) +
               " >/dev/null 2>&1") == 0;
}

using ImageReader = std::optional<VirtualDisk> (*)(std::span<const std::uint8_t>, std::string&);
using ImageRecogniser = Recognition (*)(std::span<const std::uint8_t>);
using ImageWriter = std::function<std::optional<Bytes>(const VirtualDisk&)>;
using ImageRepack = std::function<Bytes(const Bytes&)>;

// For each peer disk: dsktrans writes it as `otype` (with `comment`, when
// one is given; changed by `repack`, when one is given) and reads that file
// back to raw; `read` must give the same
// geometry, rate and comment, sectors 1..spt with the track's own C and H
// and size code 2, and in standard layout the same bytes; `recognise` must
// call the file its own.
inline void expectReadsLikeDsktrans(const std::string& otype, ImageReader read, ImageRecogniser recognise,
                                    bool with1440 = false, const std::string& comment = "",
                                    const ImageRepack& repack = {}) {
    ASSERT_TRUE(haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(haveTool("mformat")) << "mtools is needed";
    const TempDir dir;
    for (const PeerDisk& d : peerDisks(dir, with1440)) {
        SCOPED_TRACE(d.name + " as " + otype);
        ASSERT_EQ(d.raw.size(), static_cast<std::size_t>(d.g.spt * d.g.cyls * d.g.sides) * 512);
        const std::string raw = dir.file("in.raw"), image = dir.file("disk.img"), back = dir.file("back.raw");
        writeFile(raw, d.raw);
        ASSERT_TRUE(dsktrans(raw, "raw", image, otype, d.format, comment.empty() ? "" : " -comment " + quote(comment)));
        if (repack) writeFile(image, repack(readFile(image)));
        ASSERT_TRUE(dsktrans(image, otype, back, "raw", d.format));
        const Bytes peer = readFile(back);
        ASSERT_EQ(peer, d.raw) << "dsktrans does not read its own file back to the raw disk";

        const Bytes file = readFile(image);
        EXPECT_EQ(recognise(file).verdict, Verdict::Mine);
        std::string error;
        const auto disk = read(file, error);
        ASSERT_TRUE(disk) << error;
        ASSERT_EQ(disk->cyls, d.g.cyls);
        ASSERT_EQ(disk->sides, d.g.sides);
        if (!comment.empty()) {
            EXPECT_EQ(disk->comment, comment);
        }
        for (int c = 0; c < d.g.cyls; ++c)
            for (int h = 0; h < d.g.sides; ++h) {
                const VirtualTrack& t = disk->track(c, h);
                EXPECT_EQ(t.rate, d.rate) << "track " << c << " side " << h;
                ASSERT_EQ(t.sectors.size(), static_cast<std::size_t>(d.g.spt)) << "track " << c << " side " << h;
                for (int r = 1; r <= d.g.spt; ++r) {
                    const bool found = std::any_of(t.sectors.begin(), t.sectors.end(), [&](const VirtualSector& s) {
                        return s.id == IdHeader{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                                static_cast<std::uint8_t>(r), 2};
                    });
                    EXPECT_TRUE(found) << "track " << c << " side " << h << " has no sector " << r;
                }
            }
        EXPECT_TRUE(standardImage(*disk, d.g.cyls, d.g.sides, d.g.spt) == peer) << "sectors differ";
    }
}

// For each peer disk: the file `write` makes of it as a standard disk, read
// by dsktrans as `otype`, must give the raw disk back.
inline void expectDsktransReads(const std::string& otype, const ImageWriter& write, bool with1440 = false) {
    ASSERT_TRUE(haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(haveTool("mformat")) << "mtools is needed";
    const TempDir dir;
    for (const PeerDisk& d : peerDisks(dir, with1440)) {
        SCOPED_TRACE(d.name + " as " + otype);
        const std::optional<Bytes> file = write(standardDisk(d.g.cyls, d.g.sides, d.g.spt, d.raw));
        ASSERT_TRUE(file);
        const std::string ours = dir.file("ours.img"), back = dir.file("ours.raw");
        writeFile(ours, *file);
        ASSERT_TRUE(dsktrans(ours, otype, back, "raw", d.format));
        EXPECT_TRUE(readFile(back) == d.raw) << "dsktrans reads other bytes";
    }
}

}  // namespace df::test
