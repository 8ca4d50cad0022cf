// Raw disks for checking image readers against dsktrans (libdsk-utils): a
// 720K PC disk made by mformat + mcopy, a 10-sector ST layout, a SAM and a
// Vand disk, each with the libdsk format that describes its layout. The
// conversions run dsktrans with its progress output thrown away.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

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
    Bytes raw;           // sides alternating, like dsktrans -otype raw
};

// A 720K FAT12 disk made by mformat, holding a random file from `seed`.
inline Bytes mtoolsPc720(const TempDir& dir, std::uint32_t seed) {
    const std::string img = dir.file("pc720.img"), file = dir.file("RANDOM.BIN");
    writeFile(file, randomBytes(150000, seed));
    EXPECT_EQ(run("mformat -i " + quote(img) + " -f 720 -N 12345678 -C :: >/dev/null 2>&1"), 0);
    EXPECT_EQ(run("mcopy -i " + quote(img) + " " + quote(file) + " :: >/dev/null 2>&1"), 0);
    return readFile(img);
}

inline std::vector<PeerDisk> peerDisks(const TempDir& dir) {
    const Geometry st{10, 80, 2}, mgt{10, 80, 2};
    Bytes sam = randomBytes(static_cast<std::size_t>(mgt.spt * mgt.cyls * mgt.sides) * 512, 21);
    putSector(sam, 0, samDirectorySector());
    return {
        {"PC 720K by mformat", "ibm720", {9, 80, 2}, mtoolsPc720(dir, 5)},
        {"ST 10 sectors", "mgt800", st, rawDisk(st, 11, fatBootSector(atariStBoot(10, 80, 2)))},
        {"SAM", "mgt800", mgt, sam},
        {"Vand", "mgt800", mgt, vandDisk(true, true, 31)},
    };
}

// dsktrans IN OUT with the types given; true when it exits 0.
inline bool dsktrans(const std::string& in, const std::string& itype, const std::string& out, const std::string& otype,
                     const std::string& format = "") {
    const std::string fmt = format.empty() ? "" : " -format " + format;
    return run("dsktrans -itype " + itype + " -otype " + otype + fmt + " " + quote(in) + " " + quote(out) +
               " >/dev/null 2>&1") == 0;
}

using ImageReader = std::optional<VirtualDisk> (*)(std::span<const std::uint8_t>, std::string&);
using ImageRecogniser = Recognition (*)(std::span<const std::uint8_t>);

// For each peer disk: dsktrans writes it as `otype` and reads that file back
// to raw; `read` must give the same geometry and, in standard layout, the
// same bytes; `recognise` must call the file its own.
inline void expectReadsLikeDsktrans(const std::string& otype, ImageReader read, ImageRecogniser recognise) {
    ASSERT_TRUE(haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(haveTool("mformat")) << "mtools is needed";
    const TempDir dir;
    for (const PeerDisk& d : peerDisks(dir)) {
        SCOPED_TRACE(d.name);
        const std::string raw = dir.file("in.raw"), image = dir.file("disk.img"), back = dir.file("back.raw");
        writeFile(raw, d.raw);
        ASSERT_TRUE(dsktrans(raw, "raw", image, otype, d.format));
        ASSERT_TRUE(dsktrans(image, otype, back, "raw", d.format));
        const Bytes peer = readFile(back);
        ASSERT_EQ(peer, d.raw) << "dsktrans does not read its own file back to the raw disk";

        const Bytes file = readFile(image);
        EXPECT_EQ(recognise(file).verdict, Verdict::Mine);
        std::string error;
        const auto disk = read(file, error);
        ASSERT_TRUE(disk) << error;
        EXPECT_EQ(disk->cyls, d.g.cyls);
        EXPECT_EQ(disk->sides, d.g.sides);
        EXPECT_EQ(disk->track(0, 0).rate, kRate250);
        EXPECT_EQ(disk->track(0, 0).sectors.size(), static_cast<std::size_t>(d.g.spt));
        EXPECT_TRUE(standardImage(*disk, d.g.cyls, d.g.sides, d.g.spt) == peer);
    }
}

}  // namespace df::test
