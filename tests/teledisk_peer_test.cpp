// TeleDisk files made by dsktrans (libdsk-utils) from raw disks: our reader's
// sectors must be the bytes dsktrans itself reads back from the same file.
#include <gtest/gtest.h>

#include "images/teledisk.h"
#include "support/dsktrans_peer.h"

namespace df {
namespace {

using test::Bytes;

TEST(TeleDiskPeer, ReadsWhatDsktransWrites) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans (libdsk-utils) is needed";
    ASSERT_TRUE(test::haveTool("mformat")) << "mtools is needed";
    const test::TempDir dir;
    for (const test::PeerDisk& d : test::peerDisks(dir)) {
        SCOPED_TRACE(d.name);
        const std::string raw = dir.file("in.raw"), td0 = dir.file("disk.td0"), back = dir.file("back.raw");
        test::writeFile(raw, d.raw);
        ASSERT_TRUE(test::dsktrans(raw, "raw", td0, "tele", d.format));
        ASSERT_TRUE(test::dsktrans(td0, "tele", back, "raw", d.format));
        const Bytes peer = test::readFile(back);
        ASSERT_EQ(peer, d.raw) << "dsktrans does not read its own file back to the raw disk";

        const Bytes file = test::readFile(td0);
        EXPECT_EQ(td0Recognise(file).verdict, Verdict::Mine);
        std::string error;
        const auto disk = readTd0(file, error);
        ASSERT_TRUE(disk) << error;
        EXPECT_EQ(disk->cyls, d.g.cyls);
        EXPECT_EQ(disk->sides, d.g.sides);
        EXPECT_EQ(disk->track(0, 0).rate, kRate250);
        EXPECT_TRUE(standardImage(*disk, d.g.cyls, d.g.sides, d.g.spt) == peer);
    }
}

}  // namespace
}  // namespace df
