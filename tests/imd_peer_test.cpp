// ImageDisk files checked against an independent converter: dsktrans
// (libdsk). It turns raw images made here (mformat + mcopy for the PC disks)
// into IMD files that our reader must read to the raw bytes dsktrans gives
// back, comment and data rate included, and it must read our IMD files back
// to the original raw bytes. A missing dsktrans or mtools fails the test.
#include <gtest/gtest.h>

#include <ctime>

#include "images/imd.h"
#include "support/dsktrans_peer.h"

namespace df {
namespace {

TEST(ImdPeer, OurReaderReadsWhatDsktransWrites) {
    test::expectReadsLikeDsktrans("imd", readImd, imdRecognise, true, "Made by dsktrans");
}

TEST(ImdPeer, DsktransReadsWhatOurWriterWrites) {
    std::tm when{};
    when.tm_mday = 24;
    when.tm_mon = 11;
    when.tm_year = 99;
    test::expectDsktransReads(
        "imd",
        [&](const VirtualDisk& standard) {
            VirtualDisk disk = standard;
            disk.comment = "Written here\r\n";
            return writeImd(disk, when);
        },
        true);
}

}  // namespace
}  // namespace df
