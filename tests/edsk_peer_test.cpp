// CPC disk images (extended and older kind) checked against an independent
// converter: dsktrans (libdsk). Raw images are made as the test runs (mtools
// for the PC disk); dsktrans turns them into files our reader must read to
// the same sectors, and must read the files our writers make back to the
// same raw bytes. A missing tool fails the test.
#include <gtest/gtest.h>

#include "images/edsk.h"
#include "support/dsktrans_peer.h"

namespace df {
namespace {

TEST(EdskPeer, ReadsWhatDsktransWrites) {
    test::expectReadsLikeDsktrans("edsk", readEdsk, edskRecognise);
    test::expectReadsLikeDsktrans("dsk", readEdsk, edskRecognise);
}

TEST(EdskPeer, DsktransReadsWhatWeWrite) {
    test::expectDsktransReads("edsk", writeEdsk);
    test::expectDsktransReads("dsk", writeDsk);
}

}  // namespace
}  // namespace df
