// Images of other tools in the windows: Open image file tells an EDSK named
// .dsk and an IMD by their content and identifies them as the raw disk
// dsktrans made them from; a damaged one is named in a box; a command that
// writes keeps the written sectors until it saves, then the file is
// encoded again, and dsktrans reads the written sectors back from it; a
// format that is only read (TeleDisk) is refused as MSA images are.
#include <gtest/gtest.h>

#include "support/dialogs.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/app.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/open_image.h"
#include "ui/main_window/open_image_window.h"
#include "ui/st_browser/st_browser.h"

namespace df {
namespace {

using test::Bytes;
using test::quote;

// A 720K PC disk made by mformat, and its EDSK, IMD and TeleDisk twins made by dsktrans.
struct Twins {
    test::TempDir dir;
    std::string raw = dir.file("pc.st"), edsk = dir.file("pc.dsk"), imd = dir.file("pc.imd"), td0 = dir.file("pc.td0");
    Twins() {
        EXPECT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mformat -C -i " + quote(raw) + " -f 720 :: >/dev/null 2>&1"), 0);
        for (const auto& [otype, out] : {std::pair{"edsk", edsk}, std::pair{"imd", imd}, std::pair{"tele", td0}})
            EXPECT_EQ(test::run(std::string("dsktrans -itype raw -otype ") + otype + " -format pcw720 " + quote(raw) + " " +
                                quote(out) + " >/dev/null 2>&1"),
                      0);
    }
};

TEST(WindowImageFormatsPeer, OpenImageTellsEdskAndImdByContentAndIdentifiesThem) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans is missing (Debian package libdsk-utils)";
    Twins t;
    for (const auto& [path, kind] : {std::pair{t.edsk, KindEdsk}, std::pair{t.imd, KindImd}}) {
        test::Rig r;
        r.host.fileAnswers.push_back(path);
        openImage(r.app);
        EXPECT_EQ(r.st.imageKind, kind) << path;
        EXPECT_EQ(r.win.texts[id::Info1], "PC 720K format") << path;
        EXPECT_EQ(r.win.texts[id::ImageSpt], "9") << path;
        EXPECT_EQ(r.win.texts[id::ImageCyl], "80") << path;
        EXPECT_EQ(r.win.texts[id::ImageSides], "2") << path;
        EXPECT_TRUE(r.host.boxes.empty()) << path;
        // The current disk reads the raw twin's sectors.
        Bytes boot(512);
        ASSERT_TRUE(currentDisk(r.app)->read(0, 1, boot.data())) << path;
        EXPECT_EQ(boot, test::sectorOf(test::readFile(t.raw), 0)) << path;
    }
}

TEST(WindowImageFormatsPeer, ADamagedImageIsNamedInABox) {
    test::TempDir dir;
    const std::string path = dir.file("cut.imd");
    // The header line and its end mark, then a track header (mode 5, cylinder 0,
    // head 0, 9 sectors, size code 2) whose sector map the file lacks.
    const std::string text = std::string("IMD 1.18: 01/01/2026 00:00:00\r\n\x1a") + std::string("\x05\x00\x00\x09\x02", 5);
    test::writeFile(path, Bytes(text.begin(), text.end()));
    test::Rig r;
    r.host.fileAnswers.push_back(path);
    openImage(r.app);
    ASSERT_EQ(r.host.boxes.size(), 1u);
    EXPECT_EQ(r.host.boxes[0].text, path + ": a damaged IMD image: the file ends inside cylinder 0 side 0's sector maps");
    EXPECT_EQ(r.host.boxes[0].title, "Error");
}

TEST(WindowImageFormatsPeer, AWritingCommandSavesTheEncodedDiskOnce) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans is missing (Debian package libdsk-utils)";
    Twins t;
    test::Rig r;
    r.host.fileAnswers.push_back(t.edsk);
    openImage(r.app);
    ASSERT_EQ(r.st.imageKind, KindEdsk);
    const Bytes before = test::readFile(t.edsk), sector(512, 0x5A);
    {
        HeldCurrentDisk held(r.app, HeldCurrentDisk::Writing);
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(currentDisk(r.app)->write(700, 1, sector.data()));
        EXPECT_EQ(test::readFile(t.edsk), before) << "nothing reaches the file before the save";
        ASSERT_TRUE(held.save());
    }
    const std::string back = t.dir.file("back.st");
    ASSERT_EQ(test::run("dsktrans -itype edsk -otype raw -format pcw720 " + quote(t.edsk) + " " + quote(back) +
                        " >/dev/null 2>&1"),
              0);
    Bytes expected = test::readFile(t.raw);
    test::putSector(expected, 700, sector);
    EXPECT_EQ(test::readFile(back), expected);
}

TEST(WindowImageFormatsPeer, ATeleDiskImageIsReadButNotWritten) {
    ASSERT_TRUE(test::haveTool("dsktrans")) << "dsktrans is missing (Debian package libdsk-utils)";
    Twins t;
    test::Rig r;
    r.host.fileAnswers.push_back(t.td0);
    openImage(r.app);
    ASSERT_EQ(r.st.imageKind, KindTeleDisk);
    EXPECT_EQ(r.win.texts[id::Info1], "PC 720K format");
    const Bytes before = test::readFile(t.td0);
    StBrowserDialog b(r.app, r.win);
    b.init();
    test::writeFile(t.dir.file("A.PRG"), Bytes(10, 1));
    r.host.multiAnswers.push_back(std::make_pair(t.dir.path() + "/", std::vector<std::string>{"A.PRG"}));
    b.command(stid::AddFiles, 0);
    r.win.texts[stid::FolderName] = "NEW";
    b.command(stid::NewFolder, 0);
    ASSERT_EQ(r.host.boxes.size(), 2u);
    for (const auto& box : r.host.boxes) {
        EXPECT_EQ(box.text, "Write to TeleDisk images not supported");
        EXPECT_EQ(box.title, "Use ST format");
        EXPECT_EQ(box.icon, BoxIcon::Error);
    }
    EXPECT_EQ(test::readFile(t.td0), before);
    // The sectors are still read: the boot sector is the raw twin's.
    Bytes boot(512);
    ASSERT_TRUE(currentDisk(r.app)->read(0, 1, boot.data()));
    EXPECT_EQ(boot, test::sectorOf(test::readFile(t.raw), 0));
}

}  // namespace
}  // namespace df
