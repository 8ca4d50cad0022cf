// The ST < > MSA command against fake ports: output names, bytes, the
// button, busy flag and cursor, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "images/msa.h"
#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/convert_button.h"
#include "ui/main_window/fields.h"

namespace df {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Records the button's bitmap and the busy flag at every cursor change.
class SpyWindow : public test::FakeWindow {
public:
    const AppState* st = nullptr;
    std::vector<std::tuple<Cursor, int, bool>> seen;  // (cursor, bitmap of 1039, busy)
    void setCursor(Cursor c) override {
        FakeWindow::setCursor(c);
        seen.emplace_back(c, bitmaps.count(id::StMsa) ? bitmaps[id::StMsa] : 0, st->busy);
    }
};

struct ConvRig {
    AppState st;
    SpyWindow win;
    test::FakeHost host;
    VirtualDrive drive;
    test::FakePump pump;
    App app{st, win, host, drive, pump};

    ConvRig(const std::string& path, ImageKind kind, Geometry g, bool compress) {
        win.st = &st;
        st.imagePath = path;
        st.imageKind = kind;
        st.diskSource = FromImage;
        writeGeometry(win, kImageFields, g);
        win.checks[id::CompressMsa] = compress;
    }
    void run() { convertStMsa(app); }
    // The button went pressed then normal, busy and the wait cursor in between.
    void expectButtonCycle() const {
        const std::vector<std::tuple<Cursor, int, bool>> want = {{Cursor::Wait, bmp::StMsaPressed, true},
                                                                 {Cursor::Arrow, bmp::StMsaPressed, false}};
        EXPECT_EQ(win.seen, want);
        const std::vector<std::pair<int, int>> bitmaps = {{id::StMsa, bmp::StMsaPressed}, {id::StMsa, bmp::StMsa}};
        EXPECT_EQ(win.bitmapHistory, bitmaps);
        EXPECT_FALSE(st.busy);
        EXPECT_EQ(win.cursor, Cursor::Arrow);
        EXPECT_EQ(win.history(id::Info1), std::vector<std::string>{" "});
    }
};

Bytes diskImage(std::size_t bytes, std::uint32_t seed) {
    // Mixed content: random sectors, zero sectors, E5 sectors and short runs.
    Bytes b = test::randomBytes(bytes, seed);
    for (std::size_t s = 0; s < bytes / 512; ++s) {
        auto at = b.begin() + static_cast<long>(s * 512);
        if (s % 4 == 1) std::fill_n(at, 512, 0);
        if (s % 4 == 2) std::fill_n(at, 512, 0xE5);
        if (s % 4 == 3)
            for (int i = 0; i < 512; ++i) at[i] = static_cast<std::uint8_t>(i / 7);
    }
    return b;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ConvertStMsa, RawToMsaCompressedAndBack) {
    TempDir dir;
    const Bytes src = diskImage(9 * 512 * 160, 1);
    writeFile(dir.file("GAME.ST"), src);
    ConvRig r(dir.file("GAME.ST"), KindRaw, {9, 80, 2}, true);
    r.run();
    r.expectButtonCycle();
    EXPECT_EQ(r.st.geometry, (Geometry{9, 80, 2}));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"GAME.ST", "GAME.msa"}));
    const Bytes msa = readFile(dir.file("GAME.msa"));
    ASSERT_GE(msa.size(), 10u);
    EXPECT_EQ(Bytes(msa.begin(), msa.begin() + 10), (Bytes{0x0E, 0x0F, 0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F}));
    EXPECT_LT(msa.size(), src.size());
    EXPECT_EQ(test::msaLengthWords(msa).size(), 160u);
    EXPECT_EQ(test::rawOfMsa(msa), src);

    // And back: the MSA opened as the image gives the source bytes. GAME.st
    // is GAME.ST as Windows compares names: replaced, by its stored name,
    // once the user agrees.
    ConvRig back(dir.file("GAME.msa"), KindMsa, {9, 80, 2}, true);
    writeFile(dir.file("GAME.ST"), Bytes(100, 0x11));
    back.host.boxAnswers.push_back(BoxAnswer::Yes);
    back.run();
    back.expectButtonCycle();
    EXPECT_EQ(back.host.boxes.size(), 1u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"GAME.ST", "GAME.msa"}));
    EXPECT_EQ(readFile(dir.file("GAME.ST")), src);
}

// The other file's name taken by a file the user did not choose: a Yes/No
// box (No by default); No writes nothing and says so in Info line 1.
TEST(ConvertStMsa, AsksBeforeReplacingAFileOfTheOtherName) {
    const Bytes src = diskImage(9 * 512 * 4, 7);
    const Bytes old(3000, 0x42);
    for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
        TempDir dir;
        writeFile(dir.file("Spiel.MSA"), test::msaFile({9, 2, 2}, src, true));
        writeFile(dir.file("spiel.St"), old);
        ConvRig r(dir.file("Spiel.MSA"), KindMsa, {9, 2, 2}, true);
        if (answer == BoxAnswer::Yes) r.host.boxAnswers.push_back(answer);  // No is the default
        r.run();
        ASSERT_EQ(r.host.boxes.size(), 1u);
        const test::ShownBox& box = r.host.boxes[0];
        EXPECT_EQ(box.text, dir.file("spiel.St") + " already exists.\nReplace it with the converted image?");
        EXPECT_EQ(box.title, "ST < > MSA");
        EXPECT_EQ(box.icon, BoxIcon::Warning);
        EXPECT_EQ(box.buttons, BoxButtons::YesNoDefaultNo);
        EXPECT_TRUE(box.owned);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"Spiel.MSA", "spiel.St"}));
        EXPECT_EQ(readFile(dir.file("spiel.St")), answer == BoxAnswer::Yes ? src : old);
        const std::vector<std::string> lines =
            answer == BoxAnswer::Yes ? std::vector<std::string>{" "}
                                     : std::vector<std::string>{" ", "Not converted: the file is kept."};
        EXPECT_EQ(r.win.history(id::Info1), lines);
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(r.win.bitmaps[id::StMsa], bmp::StMsa);
    }
}

TEST(ConvertStMsa, CompressionOffWritesRawRecords) {
    TempDir dir;
    const Bytes src = diskImage(9 * 512 * 160, 2);
    writeFile(dir.file("GAME.ST"), src);
    ConvRig r(dir.file("GAME.ST"), KindRaw, {9, 80, 2}, false);
    r.run();
    const Bytes msa = readFile(dir.file("GAME.msa"));
    ASSERT_EQ(msa.size(), 10u + 160u * (2u + 4608u));
    EXPECT_EQ(test::msaLengthWords(msa), std::vector<unsigned>(160, 0x1200));
    for (std::size_t t = 0; t < 160; t += 37)
        EXPECT_TRUE(std::equal(src.begin() + static_cast<long>(t * 4608), src.begin() + static_cast<long>(t * 4608 + 4608),
                               msa.begin() + static_cast<long>(10 + t * 4610 + 2)))
            << "track " << t;
}

TEST(ConvertStMsa, OutputNames) {
    struct Case {
        std::string input;  // relative to the temp folder
        ImageKind kind;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"GAME.ST", KindRaw, "GAME.msa"},
        {"NAME.MSA", KindMsa, "NAME.st"},
        {"DISK.DSK", KindRaw, "DISK.msa"},
        {"images.old/DISK", KindRaw, "images.msa"},
        {"two.dots.st", KindRaw, "two.dots.msa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        std::filesystem::create_directories(std::filesystem::path(dir.file(c.input)).parent_path());
        const Bytes raw = diskImage(9 * 512 * 2, 3);
        writeFile(dir.file(c.input), c.kind == KindMsa ? test::msaFile({9, 1, 2}, raw, true) : raw);
        ConvRig r(dir.file(c.input), c.kind, {9, 1, 2}, true);
        r.run();
        r.expectButtonCycle();
        ASSERT_TRUE(std::filesystem::exists(dir.file(c.output)));
        if (c.kind == KindMsa) {
            EXPECT_EQ(readFile(dir.file(c.output)), raw);
        } else {
            EXPECT_EQ(test::rawOfMsa(readFile(dir.file(c.output))), raw);
        }
    }
}

TEST(ConvertStMsa, MsaToRawFollowsHeaderNotFields) {
    TempDir dir;
    const Bytes raw = diskImage(10 * 512 * 81, 4);  // single-sided, 81 cylinders, 10 sectors
    writeFile(dir.file("ONE.MSA"), test::msaFile({10, 81, 1}, raw, true));
    ConvRig r(dir.file("ONE.MSA"), KindMsa, {9, 80, 2}, true);
    r.run();
    r.expectButtonCycle();
    const Bytes out = readFile(dir.file("ONE.st"));
    EXPECT_EQ(out.size(), 81u * 10u * 512u);
    EXPECT_EQ(out, raw);
}

TEST(ConvertStMsa, FieldGeometryWinsOverFileSize) {
    TempDir dir;
    // Half a track too short: the missing bytes are zeros; bytes past the
    // geometry are not used.
    Bytes src = diskImage(9 * 512 * 4, 5);
    writeFile(dir.file("SHORT.ST"), Bytes(src.begin(), src.end() - 2304));
    ConvRig r(dir.file("SHORT.ST"), KindRaw, {9, 2, 2}, false);
    r.run();
    Bytes want = src;
    std::fill(want.end() - 2304, want.end(), 0);
    EXPECT_EQ(readFile(dir.file("SHORT.msa")), test::msaFile({9, 2, 2}, want, false));

    writeFile(dir.file("LONG.ST"), src);
    ConvRig l(dir.file("LONG.ST"), KindRaw, {9, 1, 2}, true);
    l.run();
    EXPECT_EQ(test::rawOfMsa(readFile(dir.file("LONG.msa"))), Bytes(src.begin(), src.begin() + 9 * 512 * 2));
}

TEST(ConvertStMsa, NothingHappens) {
    // No image, unreadable image, or sectors-per-track field 0: no button
    // change, no file.
    struct Case {
        const char* name;
        std::string path;
        std::string sptField;
    };
    TempDir dir;
    writeFile(dir.file("A.ST"), Bytes(4608, 1));
    const std::vector<Case> cases = {
        {"no image", "", "9"},
        {"missing file", dir.file("GONE.ST"), "9"},
        {"spt 0", dir.file("A.ST"), "0"},
        {"spt text", dir.file("A.ST"), "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConvRig r(c.path, KindRaw, {9, 1, 1}, true);
        r.win.texts[id::ImageSpt] = c.sptField;
        r.run();
        EXPECT_TRUE(r.win.seen.empty());
        EXPECT_TRUE(r.win.bitmapHistory.empty());
        EXPECT_EQ(r.win.history(id::Info1), std::vector<std::string>{" "});
        EXPECT_FALSE(r.st.busy);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"A.ST"});
    }
}

TEST(ConvertStMsa, RefusedWithoutFile) {
    // Kind none, or a geometry an MSA header cannot tell: the button cycles,
    // no file is made.
    struct Case {
        const char* name;
        ImageKind kind;
        Geometry g;
    };
    const std::vector<Case> cases = {
        {"kind none", KindNone, {9, 80, 2}},
        {"spt 128", KindRaw, {128, 1, 1}},
        {"spt negative", KindRaw, {-9, 80, 2}},
        {"sides 0", KindRaw, {9, 80, 0}},
        {"sides 3", KindRaw, {9, 80, 3}},
        {"cylinders 0", KindRaw, {9, 0, 2}},
        {"cylinders 257", KindRaw, {9, 257, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("A.ST"), Bytes(4608, 1));
        ConvRig r(dir.file("A.ST"), c.kind, c.g, true);
        r.run();
        r.expectButtonCycle();
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"A.ST"});
    }
    // The largest geometry that fits is accepted.
    TempDir dir;
    writeFile(dir.file("BIG.ST"), Bytes(10, 1));
    ConvRig big(dir.file("BIG.ST"), KindRaw, {127, 256, 2}, true);
    big.run();
    const Bytes msa = readFile(dir.file("BIG.msa"));
    EXPECT_EQ(Bytes(msa.begin(), msa.begin() + 10), (Bytes{0x0E, 0x0F, 0, 127, 0, 1, 0, 0, 0, 0xFF}));
    EXPECT_EQ(test::msaLengthWords(msa).size(), 512u);
}

TEST(ConvertStMsa, OutputReplacedWholeOrNotAtAll) {
    TempDir dir;
    const Bytes src = diskImage(4608 * 2, 6);
    writeFile(dir.file("A.ST"), src);
    // An older, longer file of that name is replaced by exactly the new bytes.
    writeFile(dir.file("A.msa"), Bytes(100000, 0x77));
    ConvRig r(dir.file("A.ST"), KindRaw, {9, 1, 2}, false);
    r.host.boxAnswers.push_back(BoxAnswer::Yes);
    r.run();
    EXPECT_EQ(r.host.boxes.size(), 1u);
    EXPECT_EQ(readFile(dir.file("A.msa")), test::msaFile({9, 1, 2}, src, false));

    // An output that cannot be made (a folder has the name): nothing is
    // shown, the command ends normally, no temporary file stays behind.
    std::filesystem::create_directory(dir.file("A.st"));
    writeFile(dir.file("A.MSA"), test::msaFile({9, 1, 2}, src, true));
    ConvRig m(dir.file("A.MSA"), KindMsa, {9, 1, 2}, true);
    m.run();
    m.expectButtonCycle();
    EXPECT_TRUE(m.host.boxes.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("A.st")));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"A.MSA", "A.ST", "A.msa", "A.st"}));
}

TEST(RawFromMsa, OddRecordsKeepTracksInPlace) {
    // Header: 1 sector, 1 side, 4 cylinders. Track 0 decodes short, track 1
    // long, track 2 is raw with 3 extra bytes (low byte of the length), track
    // 3 is cut by the end of the file.
    Bytes msa = {0x0E, 0x0F, 0, 1, 0, 0, 0, 0, 0, 3};
    msa.insert(msa.end(), {0x00, 0x04, 0xE5, 0x11, 0x00, 0x0A});
    msa.insert(msa.end(), {0x00, 0x04, 0xE5, 0x22, 0x03, 0x00});
    msa.insert(msa.end(), {0x02, 0x03});
    const Bytes third = test::randomBytes(515, 9);
    msa.insert(msa.end(), third.begin(), third.end());
    msa.insert(msa.end(), {0x02, 0x00, 0x44, 0x44});
    Bytes want(4 * 512, 0);
    std::fill_n(want.begin(), 10, 0x11);
    std::fill_n(want.begin() + 512, 512, 0x22);
    std::copy_n(third.begin(), 512, want.begin() + 1024);
    want[1536] = want[1537] = 0x44;
    EXPECT_EQ(rawFromMsa(msa), want);

    // A file that ends after two records: two whole tracks.
    Bytes two(msa.begin(), msa.begin() + 10 + 12);
    EXPECT_EQ(rawFromMsa(two), Bytes(want.begin(), want.begin() + 1024));
    // An incomplete header, or a geometry no MSA file has: nothing.
    EXPECT_FALSE(rawFromMsa(Bytes(msa.begin(), msa.begin() + 9)));
    for (const auto& [at, value] : std::vector<std::pair<int, std::uint8_t>>{{3, 0}, {3, 128}, {3, 255}, {5, 2}, {5, 0xFE}}) {
        SCOPED_TRACE(at * 1000 + value);
        Bytes bad = msa;
        bad[static_cast<std::size_t>(at)] = value;
        EXPECT_FALSE(rawFromMsa(bad));
    }
    Bytes most = msa;  // 127 sectors, 2 sides, 256 cylinders: accepted
    most[3] = 127, most[5] = 1, most[9] = 0xFF;
    EXPECT_EQ(rawFromMsa(most)->size(), 4u * 127u * 512u);  // four records, each padded to 127 x 512
    // A header alone: an empty image.
    EXPECT_EQ(rawFromMsa(Bytes(msa.begin(), msa.begin() + 10)), Bytes{});
}

TEST(MsaStreams, StopAtTheFirstFailedWrite) {
    const Geometry g{9, 2, 2};
    const Bytes raw = diskImage(4 * 4608, 3);
    const Bytes msa = test::msaFile(g, raw, true);
    // The writer takes `accept` pieces and refuses the next; nothing is
    // offered after the refusal.
    for (int accept = 0; accept < 4; ++accept) {
        SCOPED_TRACE(accept);
        int calls = 0;
        const ByteWriter writer = [&](const std::uint8_t*, std::size_t) { return calls++ < accept; };
        std::size_t at = 0;
        const auto reader = [&](const Bytes& from) {
            return ByteReader([&at, &from](std::uint8_t* b, std::size_t n) {
                const std::size_t k = std::min(n, from.size() - at);
                std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), k, b);
                at += k;
                return k;
            });
        };
        EXPECT_EQ(msaStreamFromRaw(reader(raw), g, true, writer), MsaStreamEnd::WriteFailed);
        EXPECT_EQ(calls, accept + 1);
        calls = 0, at = 0;
        EXPECT_EQ(rawStreamFromMsa(reader(msa), writer), MsaStreamEnd::WriteFailed);
        EXPECT_EQ(calls, accept + 1);
    }
    // A geometry no MSA header tells: nothing is written at all.
    int calls = 0;
    const ByteWriter counting = [&](const std::uint8_t*, std::size_t) { return ++calls > 0; };
    EXPECT_EQ(msaStreamFromRaw([](std::uint8_t*, std::size_t) { return std::size_t{0}; }, {128, 80, 2}, true, counting),
              MsaStreamEnd::NotConverted);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace df
