// TeleDisk files made by dsktrans (libdsk-utils) from raw disks, as it writes
// them and packed here with advanced compression: our reader's sectors must
// be the bytes dsktrans itself reads back from the same file.
#include <gtest/gtest.h>

#include "images/lzhuf.h"
#include "images/teledisk.h"
#include "support/dsktrans_peer.h"

namespace df {
namespace {

TEST(TeleDiskPeer, ReadsWhatDsktransWrites) { test::expectReadsLikeDsktrans("tele", readTd0, td0Recognise); }

// "TD" becomes "td" (the header's CRC with it) and all after the header is
// packed; dsktrans must read the result to the raw disk before we do.
test::Bytes packed(const test::Bytes& td0) {
    test::Bytes header(td0.begin(), td0.begin() + 10);
    header[0] = 't';
    header[1] = 'd';
    const std::uint16_t crc = test::teleDiskCrc(header);
    header.push_back(static_cast<std::uint8_t>(crc));
    header.push_back(static_cast<std::uint8_t>(crc >> 8));
    const test::Bytes body = lzhufPack(std::span(td0).subspan(12));
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

TEST(TeleDiskPeer, ReadsAdvancedCompressionAsDsktransDoes) {
    test::expectReadsLikeDsktrans("tele", readTd0, td0Recognise, true, "Packed by the test", packed);
}

}  // namespace
}  // namespace df
