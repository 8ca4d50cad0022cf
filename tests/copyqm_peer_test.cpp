// CopyQM files made by dsktrans (libdsk-utils) from raw disks: our reader's
// sectors must be the bytes dsktrans itself reads back from the same file.
#include <gtest/gtest.h>

#include "images/copyqm.h"
#include "support/dsktrans_peer.h"

namespace df {
namespace {

using test::Bytes;

TEST(CopyQmPeer, ReadsWhatDsktransWrites) { test::expectReadsLikeDsktrans("copyqm", readCqm, cqmRecognise); }

// A CPC system disk numbers its sectors from 0x41: the header's first-sector
// field (0x40 as dsktrans writes it) gives the IDs.
TEST(CopyQmPeer, SectorNumbersStartWhereTheHeaderSays) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    const test::TempDir dir;
    const Bytes raw = test::randomBytes(40 * 9 * 512, 3);
    test::writeFile(dir.file("cpc.raw"), raw);
    ASSERT_TRUE(test::dsktrans(dir.file("cpc.raw"), "raw", dir.file("cpc.cqm"), "copyqm", "cpcsys"));
    std::string error;
    const auto disk = readCqm(test::readFile(dir.file("cpc.cqm")), error);
    ASSERT_TRUE(disk) << error;
    ASSERT_EQ(disk->sides, 1);
    const auto& sectors = disk->track(7, 0).sectors;
    ASSERT_EQ(sectors.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(sectors[k].id, (IdHeader{7, 0, static_cast<std::uint8_t>(0x41 + k), 2}));
        EXPECT_TRUE(sectors[k].data == test::bytesAt(raw, (7 * 9 + k) * 512, 512));
    }
}

}  // namespace
}  // namespace df
