// The ZX transfers with no window: Save sel. into a folder, PC > Vand and
// Erase sel. over a Vand image in memory, their results file by file and
// the answers to their callbacks (abort, replace).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/transfer/zx_erase.h"
#include "commands/transfer/zx_put.h"
#include "commands/transfer/zx_save.h"
#include "support/zx_fixture.h"

namespace df {

// Lets gtest print all five fields of a FileResult when a comparison fails.
void PrintTo(const FileResult& r, std::ostream* os) {
    *os << "{" << r.path << ", " << statusName(r.status) << ", \"" << r.reason << "\", " << r.bytes << ", " << r.code << "}";
}

namespace {

using test::Bytes;
using test::vandSlot;
using Results = std::vector<FileResult>;
using Files = std::map<std::string, Bytes>;

// A side of an image in memory with its catalogue loaded.
struct Side {
    test::FlakyDisk disk;
    VandCatalogue catalogue;
    VandFileSystem fs;
    // fs is given disk and catalogue, which are declared above it, so both exist before fs is
    // built. The catalogue is loaded only afterwards, in the body.
    Side(const Bytes& img, int side) : disk(img), fs(disk, side, catalogue) { catalogue.load(disk, side); }
};

// A done result carries its byte count and code 0. A failed or skipped one carries 0 bytes and a
// nonzero code.
FileResult done(const std::string& path, std::uint64_t bytes) { return {path, FileStatus::Done, "", bytes, 0}; }
FileResult failed(const std::string& path, const std::string& reason, int code) {
    return {path, FileStatus::Failed, reason, 0, code};
}
FileResult skipped(const std::string& path, const std::string& reason, int code) {
    return {path, FileStatus::Skipped, reason, 0, code};
}

// Maps each file name, without its folder, to its contents, so a whole output folder can be
// compared with one map.
Files folderFiles(const std::string& dir) {
    Files m;
    for (const auto& e : std::filesystem::directory_iterator(dir)) m[e.path().filename().string()] = test::readFile(e.path().string());
    return m;
}

// ---- Save sel. -------------------------------------------------------------------

struct SaveSample {
    test::VandSample v;
    // A TAP header block plus the 700-byte data block: 21 + 704 = 725 bytes, the size reported for
    // GAME.
    Bytes gamePair = test::concat({test::tapBlock(test::tapHeaderBytes(3, "GAME", 700, 32768, 0)),
                                   test::tapBlock(test::tapDataBytes(v.game))});
    // The same pair for the 20-byte program: 21 + 24 = 45 bytes.
    Bytes progPair = test::concat({test::tapBlock(test::tapHeaderBytes(0, "prog", 20, 10, 20)),
                                   test::tapBlock(test::tapDataBytes(v.prog))});
    // The Z80 header of snap's processor-state block, then its memory.
    Bytes z80 = test::concat({{0x12, 0x34, 0x78, 0x56, 0xF0, 0xDE, 0x23, 0x81, 0x00, 0xFF, 0x3F, 0x37, 0x0E, 0xBC, 0x9A,
                               0x44, 0x33, 0x66, 0x55, 0x88, 0x77, 0x11, 0x22, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 1},
                              v.snap});
};

TEST(ZxSave, WritesTapZ80AndBinFiles) {
    const SaveSample s;
    struct Case {
        std::vector<int> slots;
        bool bin;
        Results results;
        Files files;
        std::string trinfo;
    };
    const Case cases[] = {
        {{0, 2, 1}, false,
         {done("GAME", 725), done("snap", 49182), done("prog", 45)},
         {{"GAME.tap", test::concat({s.gamePair, s.progPair})}, {"snap.z80", s.z80}},
         "1 TAP, 1 Z80/bin file saved."},
        {{0, 1, 2}, true,
         {done("GAME", 700), done("prog", 20), done("snap", 49152)},
         {{"GAME.bin", s.v.game}, {"prog.bin", s.v.prog}, {"snap.bin", s.v.snap}},
         "0 TAP, 3 Z80/bin file saved."},
        {{1, 1}, false, {done("prog", 45), done("prog", 45)}, {{"prog.tap", test::concat({s.progPair, s.progPair})}},
         "1 TAP, 0 Z80/bin file saved."},
        {{}, false, {}, {}, "0 TAP, 0 Z80/bin file saved."},
    };
    for (const Case& c : cases) {
        test::TempDir out;
        Side a(s.v.img, 0);
        std::vector<std::string> reported;
        TransferCallbacks cb;
        cb.line = [&](const std::string& name) { reported.push_back(name); };
        const Results r = saveZxFiles(a.fs, c.slots, {c.bin, out.path(), true}, cb);
        EXPECT_EQ(r, c.results) << c.trinfo;
        EXPECT_EQ(folderFiles(out.path()), c.files) << c.trinfo;
        EXPECT_EQ(zxSavedText(a.catalogue, c.slots, c.bin, r), c.trinfo);
        // line is called once for each chosen slot, including repeats.
        EXPECT_EQ(reported.size(), c.slots.size());
        // Saving only reads, so the image stays byte for byte the same.
        EXPECT_EQ(a.disk.bytes(), s.v.img);
    }
}

TEST(ZxSave, ReplacesAPcFileOnlyWhenTold) {
    const SaveSample s;
    const std::string notReplaced = "its PC file is there and was not replaced";
    const int code = static_cast<int>(ZxSaveCode::NotReplaced);
    struct Case {
        std::string there;  // the PC file that is there before, holding {1}
        std::vector<int> slots;
        bool answer;
        Results results;
        std::vector<std::string> asked;
        Bytes after;
    };
    const Case cases[] = {
        // The TAP file is asked for once; refused, nothing goes on it.
        {"GAME.tap", {0, 1, 2}, false,
         {skipped("GAME", notReplaced, code), skipped("prog", notReplaced, code), done("snap", 49182)}, {"GAME.tap"}, {1}},
        {"GAME.tap", {0, 1, 2}, true, {done("GAME", 725), done("prog", 45), done("snap", 49182)}, {"GAME.tap"},
         test::concat({s.gamePair, s.progPair})},
        // A .z80 file is asked for each time it comes.
        {"snap.z80", {2, 2}, false, {skipped("snap", notReplaced, code), skipped("snap", notReplaced, code)},
         {"snap.z80", "snap.z80"}, {1}},
        {"snap.z80", {2}, true, {done("snap", 49182)}, {"snap.z80"}, s.z80},
    };
    for (const Case& c : cases) {
        test::TempDir out;
        // A one-byte file {1} stands in the way, so the test can tell whether it was overwritten.
        test::writeFile(out.file(c.there), {1});
        Side a(s.v.img, 0);
        std::vector<std::string> asked;
        TransferCallbacks cb;
        cb.replacePcFile = [&](const std::string& path) {
            // The folder and its separator are cut off, so only the file name is recorded.
            asked.push_back(path.substr(out.path().size() + 1));
            return c.answer;
        };
        EXPECT_EQ(saveZxFiles(a.fs, c.slots, {false, out.path(), true}, cb), c.results) << c.there << c.answer;
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(test::readFile(out.file(c.there)), c.after);
        for (const FileResult& r : c.results) {
            if (r.status == FileStatus::Skipped) {
                // A skipped file leaves the window with no text to show.
                EXPECT_EQ(zxSaveWindowText(r), "");
            }
        }
    }
}

TEST(ZxSave, FailuresEndTheRunOrAreStepped) {
    test::VandSample v;
    // Starting at sector 799, its sectors run past the end of the side.
    test::putSlot(v.img, 1, 1, vandSlot(3, "past", 3, 0, 0, 799, 2));                  // leaves the side
    test::putSlot(v.img, 1, 2, vandSlot(3, "snapout", 49152, 16384, 0, 11, 96, 0x3000));  // block in ROM
    const std::string unreadable = "Read error. (its sectors cannot be read or do not hold it)";
    const std::string outside = "Read error. (its processor state lies outside the memory)";
    struct Case {
        std::vector<int> slots;
        bool bin, stop;
        Results results;
        std::string windowText;  // of the last result
    };
    const Case cases[] = {
        {{0, 1, 0}, true, true, {done("bside", 5), failed("past", unreadable, 1)}, "Read error."},
        // Its own .bin is there the second time: not replaced unasked.
        {{0, 1, 0}, true, false,
         {done("bside", 5), failed("past", unreadable, 1),
          skipped("bside", "its PC file is there and was not replaced", 3)},
         ""},
        {{2, 0}, false, true, {failed("snapout", outside, 2)}, "Read error."},
        // With --bin a snapshot is its bytes: its block is not looked at.
        {{2}, true, true, {done("snapout", 49152)}, ""},
    };
    for (const Case& c : cases) {
        test::TempDir out;
        Side b(v.img, 1);
        const Results r = saveZxFiles(b.fs, c.slots, {c.bin, out.path(), c.stop}, {});
        EXPECT_EQ(r, c.results) << c.slots.size() << c.stop;
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(zxSaveWindowText(r.back()), c.windowText);
    }
    // A PC file that cannot be written: its name in the reason and the window's text.
    test::TempDir out;
    Side b(v.img, 1);
    // out.file("none") names a folder that is never created, so the .bin cannot be written. It
    // fails with code 4 and the file name appears in the reason.
    const Results r = saveZxFiles(b.fs, {0}, {true, out.file("none"), true}, {});
    EXPECT_EQ(r, (Results{failed("bside", "cannot write bside.bin", 4)}));
    EXPECT_EQ(zxSaveWindowText(r[0]), "Cannot write bside.bin.");
}

TEST(ZxSave, AbortEndsTheRunBetweenFiles) {
    const SaveSample s;
    for (int stopAt : {0, 1, 2, 3}) {
        test::TempDir out;
        Side a(s.v.img, 0);
        int asked = 0;
        TransferCallbacks cb;
        // abort is asked before each file. It answers yes on call number stopAt, so that many
        // files are saved. With stopAt 3, all three go through.
        cb.abort = [&] { return asked++ == stopAt; };
        const Results r = saveZxFiles(a.fs, {0, 1, 2}, {true, out.path(), true}, cb);
        EXPECT_EQ(r.size(), static_cast<std::size_t>(stopAt)) << stopAt;
        EXPECT_EQ(folderFiles(out.path()).size(), static_cast<std::size_t>(stopAt));
    }
}

// ---- PC > Vand ---------------------------------------------------------------------

struct PutFiles {
    test::TempDir dir;
    // Fixed seeds keep the random contents the same on every run.
    Bytes scr = test::randomBytes(6912, 4), code = test::randomBytes(1000, 5), data = test::randomBytes(300, 6),
          loose = test::randomBytes(30, 7);
    PutFiles() {
        test::writeFile(dir.file("pic.scr"), scr);
        test::writeFile(dir.file("raw.bin"), code);
        test::writeFile(dir.file("notes.doc"), {1});
        // One byte longer than a screen, so it is refused as an SCR.
        test::writeFile(dir.file("bad.scr"), Bytes(6913));
        test::writeFile(dir.file("empty.tap"), {});
        // Two zero bytes, which the import refuses as a faulty TAP.
        test::writeFile(dir.file("faulty.tap"), {0, 0});
        // A header block with its data, then a data block with no header.
        test::writeFile(dir.file("tape.tap"),
                        test::concat({test::tapBlock(test::tapHeaderBytes(3, "tapename", 300, 40000, 0)),
                                      test::tapBlock(test::tapDataBytes(data)), test::tapBlock(test::tapDataBytes(loose))}));
    }
    std::vector<std::string> paths(const std::vector<std::string>& names) const {
        std::vector<std::string> p;
        for (const std::string& n : names) p.push_back(dir.file(n));
        return p;
    }
};

TEST(ZxPut, StoresEachKindAndReportsEachRefusal) {
    const PutFiles f;
    Side a(test::vandImage(), 0);
    TapNaming naming;
    std::vector<std::string> reported;
    TransferCallbacks cb;
    cb.line = [&](const std::string& name) { reported.push_back(name); };
    const std::vector<std::string> names = {"pic.scr", "raw.bin", "notes.doc", "missing.sna", "bad.scr",
                                            "empty.tap", "faulty.tap", "tape.tap"};
    const Results r = putZxFiles(a.fs, f.paths(names), naming, cb);
    // Refusals carry the full PC path, while stored files carry their Vand names. The headerless
    // block is named from the counter and the tape's name, giving hl1tape.
    EXPECT_EQ(r, (Results{
                     done("pic", 6912),
                     done("raw", 1000),
                     skipped(f.dir.file("notes.doc"),
                             "not a ZX file by its name (.scr, .sna, .z80, .tap, or code: .bin, .cod, ...)", 1),
                     failed(f.dir.file("missing.sna"), "File load error! (Problem)", 2),
                     failed(f.dir.file("bad.scr"), "Incorrect SCR file! (File format error)", 4),
                     failed(f.dir.file("empty.tap"), "nothing stored", 13),
                     failed(f.dir.file("faulty.tap"), "Faulty TAP file (Problem)", 11),
                     done("tapename", 300),
                     done("hl1tape", 30),
                 }));
    // line reports every name, the refused ones too.
    EXPECT_EQ(reported, names);
    const Bytes d = a.disk.bytes();
    EXPECT_EQ(test::slotAt(d, 0, 0), vandSlot(3, "pic", 6912, 16384, 0, 10, 14));
    // With no address of its own, code goes to 25000. Files take sectors in turn from 10 on: 10 +
    // 14 = 24, then 26, then 27, leaving 28 free.
    EXPECT_EQ(test::slotAt(d, 0, 1), vandSlot(3, "raw", 1000, 25000, 0, 24, 2));
    EXPECT_EQ(test::slotAt(d, 0, 2), vandSlot(3, "tapename", 300, 40000, 0, 26, 1));
    EXPECT_EQ(test::slotAt(d, 0, 3), vandSlot(3, "hl1tape", 30, 16384, 0, 27, 1));
    EXPECT_EQ(test::nextFreeOf(d, 0), 28u);
    EXPECT_EQ(test::bytesAt(test::sideSectors(d, 0, 24, 2), 0, 1000), f.code);
    EXPECT_EQ(test::bytesAt(test::sideSectors(d, 0, 26, 1), 0, 300), f.data);
    // The window's boxes of the refusals; none for a skipped file or an empty tape.
    EXPECT_EQ(zxPutBox(r[2]), ZxRefusal{});
    EXPECT_EQ(zxPutBox(r[3]), zxmsg::LoadError);
    EXPECT_EQ(zxPutBox(r[4]), zxmsg::BadScr);
    EXPECT_EQ(zxPutBox(r[5]), ZxRefusal{});
    EXPECT_EQ(zxPutBox(r[6]), zxmsg::FaultyTap);
}

TEST(ZxPut, TapeBlocksAreRenamedOnceOtherFilesNever) {
    const PutFiles f;
    Side a(test::vandImage(), 0);
    // From the names that result, "xy" prefixes headerless blocks and "re" renamed ones, and both
    // counters start at 0.
    TapNaming naming{"xy", "re", 0, 0};
    // The first put stores raw, tapename and xy1tape. After it the headerless counter stands at 1.
    putZxFiles(a.fs, f.paths({"raw.bin", "tape.tap"}), naming, {});
    struct Case {
        std::vector<std::string> names;
        std::uint8_t renameCounterBefore;
        Results results;
        std::uint8_t renameCounter, headerlessCounter;
    };
    const Case cases[] = {
        // The tape again: its header block renamed with the next counter;
        // the headerless block's counter runs on, so its name is new.
        {{"tape.tap"}, 0, {done("re1tapename", 300), done("xy2tape", 30)}, 1, 2},
        // The renamed name taken too: refused, the rest of the tape dropped.
        {{"tape.tap"}, 0, {failed("re1tapename", "Name already exists! (re1tapename    )", 16)}, 1, 2},
        {{"raw.bin"}, 1, {failed("raw", "Name already exists! (raw            )", 16)}, 1, 2},
    };
    for (const Case& c : cases) {
        // Each case sets the rename counter back first. In the second case it is reset to 0, so
        // the renamed name comes out as re1tapename again and is taken.
        naming.renameCounter = c.renameCounterBefore;
        EXPECT_EQ(putZxFiles(a.fs, f.paths(c.names), naming, {}), c.results) << c.names[0];
        EXPECT_EQ(naming.renameCounter, c.renameCounter);
        EXPECT_EQ(naming.headerlessCounter, c.headerlessCounter);
    }
    // The name in the box is padded to fifteen characters.
    EXPECT_EQ(zxPutBox(failed("raw", "", 16)), (ZxRefusal{"Name already exists!", "raw            "}));
    // The five entries are raw, tapename, xy1tape, re1tapename and xy2tape.
    EXPECT_EQ(a.catalogue.entries().size(), 5u);
}

TEST(ZxPut, AFailedWriteEndsTheRunAndAbortStopsBetweenFiles) {
    const PutFiles f;
    Side flaky(test::vandImage(), 0);
    // Every write fails. The first file fails with code 17, pic.scr is not tried, and the image is
    // left as it was.
    flaky.disk.failWrite = [](int, int, int) { return true; };
    TapNaming naming;
    EXPECT_EQ(putZxFiles(flaky.fs, f.paths({"raw.bin", "pic.scr"}), naming, {}),
              (Results{failed("raw", "Write error.", 17)}));
    EXPECT_EQ(flaky.disk.bytes(), test::vandImage());

    // naming is shared across passes, which does no harm here because neither file is a tape.
    for (int stopAt : {0, 1, 2}) {
        Side a(test::vandImage(), 0);
        int asked = 0;
        TransferCallbacks cb;
        cb.abort = [&] { return asked++ == stopAt; };
        EXPECT_EQ(putZxFiles(a.fs, f.paths({"raw.bin", "pic.scr"}), naming, cb).size(), static_cast<std::size_t>(stopAt));
        EXPECT_EQ(a.catalogue.entries().size(), static_cast<std::size_t>(stopAt));
    }
}

// ---- Erase sel. --------------------------------------------------------------------

TEST(ZxErase, ErasesTheLastFilesInTurn) {
    const test::VandSample v;
    struct Case {
        std::vector<int> slots;
        Results results;
        unsigned nextFree;
    };
    const Case cases[] = {
        {{0, 2, 1, 2}, {failed("GAME", "Not last file!", 1), done("snap", 49152), done("prog", 20)}, 12},
        {{1, 0}, {failed("prog", "Not last file!", 1), failed("GAME", "Not last file!", 1)}, 109},
        {{2, 2}, {done("snap", 49152)}, 13},  // the slot is empty the second time
        {{}, {}, 109},
    };
    for (const Case& c : cases) {
        Side a(v.img, 0);
        std::vector<std::string> reported;
        TransferCallbacks cb;
        cb.line = [&](const std::string& name) { reported.push_back(name); };
        const Results r = eraseZxFiles(a.fs, c.slots, cb);
        EXPECT_EQ(r, c.results) << c.slots.size();
        EXPECT_EQ(test::nextFreeOf(a.disk.bytes(), 0), c.nextFree);
        // line is called once per result, so an empty slot is not reported.
        EXPECT_EQ(reported.size(), r.size());
    }
}

TEST(ZxErase, AFailedWriteEndsTheRunAndAbortStopsBetweenFiles) {
    const test::VandSample v;
    Side flaky(v.img, 0);
    flaky.disk.failWrite = [](int, int, int) { return true; };
    // The failed write ends the run before prog is tried, and all three entries stay.
    EXPECT_EQ(eraseZxFiles(flaky.fs, {2, 1}, {}), (Results{failed("snap", "Write error.", 2)}));
    EXPECT_EQ(flaky.catalogue.entries().size(), 3u);

    for (int stopAt : {0, 1, 2}) {
        Side a(v.img, 0);
        int asked = 0;
        TransferCallbacks cb;
        // abort is asked before each erase. Every erase that runs removes one entry.
        cb.abort = [&] { return asked++ == stopAt; };
        EXPECT_EQ(eraseZxFiles(a.fs, {2, 1}, cb).size(), static_cast<std::size_t>(stopAt));
        EXPECT_EQ(a.catalogue.entries().size(), 3u - static_cast<std::size_t>(stopAt));
    }
}

}  // namespace
}  // namespace df
