// TeleDisk files made by dsktrans (libdsk-utils) from raw disks: our reader's
// sectors must be the bytes dsktrans itself reads back from the same file.
#include <gtest/gtest.h>

#include "images/teledisk.h"
#include "support/dsktrans_peer.h"

namespace df {
namespace {

TEST(TeleDiskPeer, ReadsWhatDsktransWrites) { test::expectReadsLikeDsktrans("tele", readTd0, td0Recognise); }

}  // namespace
}  // namespace df
