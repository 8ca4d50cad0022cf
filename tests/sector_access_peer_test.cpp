// MSA images written by an independent tool (hmsa, from the Hatari package)
// of FAT disks made by mtools: every sector read through ReadSectors equals
// the source image's.
#include <gtest/gtest.h>

#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/app.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/open_image_window.h"

namespace df {
namespace {

using test::Bytes;

TEST(SectorAccessPeer, HmsaImagesReadSectorForSector) {
    for (const char* t : {"mformat", "mcopy"})
        ASSERT_TRUE(test::haveTool(t)) << t << " is missing (Debian package mtools)";
    ASSERT_TRUE(test::haveTool("hmsa")) << "hmsa is needed (Debian package hatari)";
    const struct {
        const char* size;
        Geometry g;
        const char* text;
    } cases[] = {{"720", {9, 80, 2}, "PC 720K format"}, {"1440", {18, 80, 2}, "PC 1440K format"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        test::TempDir dir;
        // Files of packable and unpackable content, so that hmsa writes both
        // kinds of track record.
        test::writeFile(dir.file("random.bin"), test::randomBytes(60000, 1));
        test::writeFile(dir.file("zeros.bin"), Bytes(30000, 0));
        test::writeFile(dir.file("e5.bin"), Bytes(9000, 0xE5));
        const std::string st = dir.file("disk.st"), msa = dir.file("disk.msa");
        ASSERT_EQ(test::run("mformat -C -f " + std::string(c.size) + " -i " + st + " :: && mcopy -i " + st + " " +
                            dir.file("random.bin") + " " + dir.file("zeros.bin") + " " + dir.file("e5.bin") + " ::"),
                  0);
        // hmsa names its output after the input and exits with 1 even when it
        // succeeds, so the result is judged by the file it writes.
        test::run("cd " + dir.path() + " && hmsa disk.st >/dev/null 2>&1");
        const Bytes source = test::readFile(st);
        const Bytes packed = test::readFile(msa);
        ASSERT_GT(packed.size(), 10u);
        ASSERT_LT(packed.size(), source.size());  // some tracks really are packed

        test::Rig r;
        r.host.fileAnswers.push_back(msa);
        openImage(r.app);
        ASSERT_EQ(r.st.imageKind, KindMsa);
        ASSERT_EQ(r.st.geometry, c.g);
        EXPECT_EQ(r.win.texts[id::Info1], c.text);

        const int total = c.g.spt * c.g.cyls * c.g.sides;
        Bytes buf(512);
        int differing = 0;
        for (int n = 0; n < total; ++n) {
            ASSERT_EQ(ReadSectors(r.app, n, 1, buf.data()), 1) << "sector " << n;
            if (buf != test::sectorOf(source, n)) ++differing;
        }
        EXPECT_EQ(differing, 0);
        // And the whole disk in one run.
        Bytes all(source.size());
        ASSERT_EQ(ReadSectors(r.app, 0, total, all.data()), 1);
        EXPECT_EQ(all, source);
    }
}

}  // namespace
}  // namespace df
