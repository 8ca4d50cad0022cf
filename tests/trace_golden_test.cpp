// Golden driver traces of the main-window commands: each scenario drives a
// Rig only through MainWindow::init() and MainWindow::command(id), answering
// file dialogs and setting fields as a user would, and records per command
//   - every VirtualDrive trace line as the trace file has it (each call with
//     its simulated start and duration, and the notes of squeezed tracks),
//   - "--- info": every text written to Info lines 1015-1018 and the scan
//     line 1027, in order,
//   - "--- files": each file in the scenario's folder that the command
//     created or changed (name, size, FNV-1a 64-bit hash),
//   - "--- window": the other field texts, the bitmaps, the progress bar,
//   - "--- host": message boxes, file dialogs, modal dialogs, shell opens,
//   - "--- disk": a hash of the whole virtual disk (IDs, rates, data) and
//     where the head and the data rate were left.
// The result must equal tests/golden/<scenario>.txt line for line. With
// DF_WRITE_GOLDEN=1 in the environment the files are written instead.
//
// Only public entries are used (no internal command functions, no AppState
// fields), so that the same file checks the code after a refactor of the
// core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/disks.h"
#include "support/fakes.h"
#include "ui/main_window/ids.h"
#include "ui/main_window/main_window.h"

namespace df {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// ---- hashing and text -----------------------------------------------------

struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void byte(std::uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void bytes(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) byte(p[i]);
    }
    void bytes(const Bytes& b) { bytes(b.data(), b.size()); }
    void word(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::string hex() const {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

std::string fnvHex(const Bytes& b) {
    Fnv f;
    f.bytes(b);
    return f.hex();
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

const char* commandName(int id) {
    switch (id) {
    case id::FloppyButton: return "Identify floppy";
    case id::ScanFloppy: return "Scan floppy";
    case id::OpenImage: return "Open image";
    case id::FloppyToImage: return "Floppy to image";
    case id::ImageToFloppy: return "Image to floppy";
    case id::FloppyToStt: return "Floppy to STT";
    case id::SttToFloppy: return "STT to floppy";
    case id::StMsa: return "ST <> MSA";
    case id::SttBadge: return "STT report";
    case id::FileTransfer: return "File transfer";
    case id::SkewDown: return "Skew down";
    case id::SkewUp: return "Skew up";
    case id::BadgeFloppy: return "Floppy badge";
    case id::BadgeImage: return "Image badge";
    case id::Help: return "Help";
    case id::Quit: return "Quit";
    case id::Cancel: return "Cancel";
    default: return "unknown";
    }
}

const char* iconName(BoxIcon i) {
    switch (i) {
    case BoxIcon::None: return "none";
    case BoxIcon::Warning: return "warning";
    case BoxIcon::Error: return "error";
    case BoxIcon::Information: return "information";
    case BoxIcon::Question: return "question";
    }
    return "?";
}

// ---- the recorder -----------------------------------------------------------

// One scenario: a Rig, its main window, a folder for its files, and the
// golden text built step by step.
class Session {
public:
    test::Rig rig;
    MainWindow mw{rig.app};
    test::TempDir dir;

    std::string file(const std::string& name) const { return dir.file(name); }
    // An input file for the next commands, noted with its size and hash.
    void put(const std::string& name, const Bytes& bytes) {
        test::writeFile(file(name), bytes);
        note("input file " + name + " " + std::to_string(bytes.size()) + " " + fnvHex(bytes));
    }

    // A line that explains what the scenario does between commands (a disk
    // change, a field typed in, an answer prepared).
    void note(const std::string& text) { out_.push_back("# " + text); }
    void field(int id, const std::string& text) {
        rig.win.texts[id] = text;
        note("field " + std::to_string(id) + " = \"" + text + "\"");
    }
    void check(int id, bool on) {
        rig.win.checks[id] = on;
        note("check " + std::to_string(id) + " = " + (on ? "on" : "off"));
    }
    void answer(const std::optional<std::string>& name) {
        rig.host.fileAnswers.push_back(name ? std::optional<std::string>(file(*name)) : std::nullopt);
        note("file dialog answer: " + (name ? *name : std::string("(cancel)")));
    }
    // The user's Yes to the next message box.
    void yes() {
        rig.host.boxAnswers.push_back(BoxAnswer::Yes);
        note("message box answer: Yes");
    }
    void faults(const std::string& text) {
        std::string error;
        EXPECT_TRUE(rig.drive.parseFaults(text, &error)) << error;
        note("faults: " + replaceAll(text, "\n", "; "));
    }
    void loadStandard(int cyls, int sides, int spt, const Bytes& raw, const std::string& what) {
        rig.drive.loadStandard(cyls, sides, spt, raw);
        note("disk: " + what);
    }
    void loadFile(const std::string& name, const std::string& what) {
        EXPECT_TRUE(rig.drive.load(file(name))) << rig.drive.loadError();
        note("disk: " + what + " (" + name + ")");
    }

    void init() {
        record("init", [&] {
            mw.init();
            return 0;
        });
    }
    void command(int id) {
        record(std::to_string(id) + " " + commandName(id), [&] {
            // Quit ends the process: the "exit" line of the host part shows it.
            try {
                return mw.command(id);
            } catch (const test::ProcessEnded&) {
                return 0;
            }
        });
    }

    std::string text() const {
        std::string s;
        for (const std::string& l : out_) s += l + "\n";
        return s;
    }

private:
    std::vector<std::string> out_;
    int steps_ = 0;

    std::string clean(const std::string& s) const {
        std::string t = replaceAll(s, dir.path(), "<tmp>");
        t = replaceAll(t, "\\", "\\\\");
        t = replaceAll(t, "\n", "\\n");
        return replaceAll(t, "\r", "\\r");
    }

    // Every regular file of the folder: name -> "size hash".
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> m;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            if (!e.is_regular_file()) continue;
            const Bytes b = test::readFile(e.path().string());
            m[e.path().filename().string()] = std::to_string(b.size()) + " " + fnvHex(b);
        }
        return m;
    }

    std::string diskLine() const {
        const VirtualDrive& d = rig.drive;
        Fnv f;
        f.word(static_cast<std::uint32_t>(d.cylinders()));
        f.word(static_cast<std::uint32_t>(d.sides()));
        int formatted = 0;
        for (int c = 0; c < VirtualDrive::kMaxCylinders; ++c)
            for (int h = 0; h < 2; ++h) {
                const VirtualTrack& t = d.track(c, h);
                if (!t.sectors.empty()) ++formatted;
                f.byte(t.rate);
                f.word(static_cast<std::uint32_t>(t.sectors.size()));
                for (const VirtualSector& s : t.sectors) {
                    f.byte(s.id.cyl);
                    f.byte(s.id.head);
                    f.byte(s.id.sector);
                    f.byte(s.id.size);
                    f.word(static_cast<std::uint32_t>(s.data.size()));
                    f.bytes(s.data);
                }
            }
        char rate[4];
        std::snprintf(rate, sizeof rate, "%02x", d.rate());
        return "hash " + f.hex() + " cylinders " + std::to_string(d.cylinders()) + " sides " +
               std::to_string(d.sides()) + " formatted-tracks " + std::to_string(formatted) + " head " +
               std::to_string(d.headCylinder()) + " rate " + rate;
    }

    template <class F>
    void record(const std::string& label, F run) {
        test::FakeWindow& w = rig.win;
        test::FakeHost& h = rig.host;
        const std::size_t trace0 = rig.drive.timedTrace().size(), text0 = w.textHistory.size(),
                          bmp0 = w.bitmapHistory.size(), box0 = h.boxes.size(), dlg0 = h.fileDialogs.size(),
                          modal0 = h.modals.size(), open0 = h.opened.size();
        const int steps0 = w.progressSteps, repaints0 = w.repaints;
        const auto files0 = snapshot();

        const int result = run();

        out_.push_back("=== step " + std::to_string(++steps_) + ": " + label + " -> " + std::to_string(result));
        const auto& trace = rig.drive.timedTrace();
        for (std::size_t i = trace0; i < trace.size(); ++i) out_.push_back(trace[i]);

        out_.push_back("--- info");
        std::vector<std::string> other;
        for (std::size_t i = text0; i < w.textHistory.size(); ++i) {
            const auto& [id, t] = w.textHistory[i];
            const std::string line = std::to_string(id) + " " + clean(t);
            const bool info = (id >= id::Info1 && id <= id::Info4) || id == id::ScanInfo;
            (info ? out_ : other).push_back(info ? line : "text " + line);
        }

        out_.push_back("--- files");
        const auto files1 = snapshot();
        for (const auto& [name, sig] : files1) {
            auto before = files0.find(name);
            if (before == files0.end() || before->second != sig) out_.push_back(name + " " + sig);
        }
        for (const auto& [name, sig] : files0)
            if (!files1.count(name)) out_.push_back(name + " deleted");

        out_.push_back("--- window");
        out_.insert(out_.end(), other.begin(), other.end());
        for (std::size_t i = bmp0; i < w.bitmapHistory.size(); ++i)
            out_.push_back("bitmap " + std::to_string(w.bitmapHistory[i].first) + " " +
                           std::to_string(w.bitmapHistory[i].second));
        out_.push_back("progress range " + std::to_string(w.progressLow) + ".." + std::to_string(w.progressHigh) +
                       " position " + std::to_string(w.progressPosition) + " steps " +
                       std::to_string(w.progressSteps - steps0) + " repaints " +
                       std::to_string(w.repaints - repaints0) + " cursor " +
                       (w.cursor == Cursor::Arrow ? "arrow" : "wait"));

        out_.push_back("--- host");
        for (std::size_t i = box0; i < h.boxes.size(); ++i)
            out_.push_back(std::string("box ") + iconName(h.boxes[i].icon) + (h.boxes[i].owned ? " owned" : "") +
                           " \"" + clean(h.boxes[i].title) + "\" \"" + clean(h.boxes[i].text) + "\"");
        for (std::size_t i = dlg0; i < h.fileDialogs.size(); ++i) {
            const FileDialogRequest& s = h.fileDialogs[i];
            std::string line = "dialog " + h.fileDialogKinds[i] + " ext \"" + s.defaultExtension + "\" filters";
            for (const FileFilter& f : s.filters) line += " \"" + f.label + "\"=\"" + f.patterns + "\"";
            out_.push_back(line);
        }
        for (std::size_t i = modal0; i < h.modals.size(); ++i)
            out_.push_back("modal " + std::to_string(h.modals[i]));
        for (std::size_t i = open0; i < h.opened.size(); ++i) out_.push_back("shell " + clean(h.opened[i]));
        if (h.exitCode) out_.push_back("exit " + std::to_string(*h.exitCode));

        out_.push_back("--- disk");
        out_.push_back(diskLine());
    }
};

// ---- disks ------------------------------------------------------------------

Bytes pc720k() { return test::rawDisk({9, 80, 2}, 11, test::fatBootSector(test::pc720kBoot())); }
Bytes pc1440k() { return test::rawDisk({18, 80, 2}, 12, test::fatBootSector(test::pc1440kBoot())); }
Bytes atariSt(int spt) {
    return test::rawDisk({spt, 80, 2}, 13, test::fatBootSector(test::atariStBoot(spt, 80, 2)));
}
Bytes sam() { return test::rawDisk({10, 80, 2}, 14, test::samDirectorySector()); }

// A 9-sector, 2-sided ST disk whose tracks differ in how well they pack:
// track t is empty (zeros), 0xE5-filled, random, or text with short runs,
// by t mod 4; the boot sector is an ST one.
Bytes mixedSt(int cyls) {
    const std::size_t track = 9 * 512;
    Bytes b(track * static_cast<std::size_t>(cyls) * 2, 0);
    const Bytes noise = test::randomBytes(b.size(), 99);
    // Runs of 4, 5 and 6 equal bytes: just below, at and above the length
    // the MSA encoders start to pack.
    const char* text = "DISK FERRY golden text....line.....      \r\n";
    const std::size_t textLen = std::char_traits<char>::length(text);
    for (std::size_t t = 0; t < static_cast<std::size_t>(cyls) * 2; ++t)
        for (std::size_t i = 0; i < track; ++i) {
            std::uint8_t& x = b[t * track + i];
            switch (t % 4) {
            case 0: x = 0; break;
            case 1: x = 0xE5; break;
            case 2: x = noise[t * track + i]; break;
            default: x = static_cast<std::uint8_t>(text[i % textLen]); break;
            }
        }
    test::putSector(b, 0, test::fatBootSector(test::atariStBoot(9, cyls, 2)));
    return b;
}

// ---- scenarios ----------------------------------------------------------------

void identifyPc720kThenScan(Session& s) {
    s.init();
    s.loadStandard(80, 2, 9, pc720k(), "PC 720K, standard layout");
    s.command(id::FloppyButton);
    s.command(id::ScanFloppy);
}

void identifyAtariSt(Session& s) {
    s.init();
    s.loadStandard(80, 2, 10, atariSt(10), "Atari ST, 10 sectors, 80 x 2");
    s.command(id::FloppyButton);
    s.command(id::FileTransfer);
}

void identifySam(Session& s) {
    s.init();
    s.loadStandard(80, 2, 10, sam(), "SAM Coupe, 10 sectors, 80 x 2");
    s.command(id::FloppyButton);
    s.command(id::FileTransfer);
}

void identifyVandLayout3(Session& s) {
    s.init();
    test::loadVandDisk(s.rig.drive, true, true, true);
    s.note("disk: Vand, headers on both sides, side-B IDs with head 0");
    s.command(id::FloppyButton);
    s.command(id::FileTransfer);
    // The identification set the floppy fields to 10 x 80 x 2; only the first
    // two cylinders are imaged.
    s.field(id::FloppyCyl, "2");
    s.answer("VAND.ST");
    s.command(id::FloppyToImage);
    s.command(id::ScanFloppy);
}

void emptyDrive(Session& s) {
    s.init();
    s.faults("nodisk");
    s.command(id::FloppyButton);
    s.field(id::FloppySpt, "9");
    s.field(id::FloppyCyl, "80");
    s.field(id::FloppySides, "2");
    s.command(id::ScanFloppy);
    s.answer("NONE.ST");
    s.command(id::FloppyToImage);
    s.answer("NONE.STT");
    s.command(id::FloppyToStt);
    // A blank, unformatted disk goes in.
    s.faults("");
    s.note("disk: blank and unformatted (the drive's start-up disk)");
    s.command(id::FloppyButton);
    s.field(id::FloppyCyl, "2");
    s.field(id::FloppySides, "2");
    s.command(id::ScanFloppy);
}

void scanKeepsTheLastRate(Session& s) {
    s.init();
    s.loadStandard(80, 2, 9, pc720k(), "PC 720K");
    s.command(id::FloppyButton);
    s.loadStandard(80, 2, 18, pc1440k(), "PC 1440K, without identifying it");
    s.field(id::FloppyCyl, "3");
    s.command(id::ScanFloppy);
    s.command(id::FloppyButton);
    s.field(id::FloppyCyl, "3");
    s.command(id::ScanFloppy);
}

void openRawImages(Session& s) {
    s.init();
    s.put("PC720.ST", pc720k());
    s.answer("PC720.ST");
    s.command(id::OpenImage);
    s.put("HD.DSK", pc1440k());
    s.answer("HD.DSK");
    s.command(id::OpenImage);
    s.put("VAND.DSK", test::vandDisk(true, true));
    s.answer("VAND.DSK");
    s.command(id::OpenImage);
    s.put("SAM.ST", sam());
    s.answer("SAM.ST");
    s.command(id::OpenImage);
    s.answer(std::nullopt);
    s.command(id::OpenImage);
    s.answer("MISSING.ST");
    s.command(id::OpenImage);
}

void openMsaImages(Session& s) {
    s.init();
    s.put("ST9.MSA", test::msaFile({9, 80, 2}, atariSt(9), true));
    s.answer("ST9.MSA");
    s.command(id::OpenImage);
    s.put("ST10RAW.MSA", test::msaFile({10, 80, 2}, atariSt(10), false));
    s.answer("ST10RAW.MSA");
    s.command(id::OpenImage);
    s.put("PC720.MSA", test::msaFile({9, 80, 2}, pc720k(), true));
    s.answer("PC720.MSA");
    s.command(id::OpenImage);
    // A Vand disk with only side B: the probe reads logical sector 10.
    s.put("VANDB.MSA", test::msaFile({10, 80, 2}, test::vandDisk(false, true), true));
    s.answer("VANDB.MSA");
    s.command(id::OpenImage);
    // A header of 0 sectors per track: the Vand probe's sector read fails.
    s.put("ZERO.MSA", test::msaFile({0, 80, 2}, {}, false));
    s.answer("ZERO.MSA");
    s.command(id::OpenImage);
}

void floppyToStWithCrc(Session& s) {
    s.init();
    s.loadStandard(80, 2, 9, atariSt(9), "Atari ST, 9 sectors, 80 x 2");
    s.command(id::FloppyButton);
    s.faults("crc 3 1 5");
    s.field(id::Retries, "2");
    s.check(id::LogBox, true);
    s.answer("DISK.ST");
    s.command(id::FloppyToImage);
}

void floppyToMsa(Session& s, bool compress) {
    s.init();
    s.loadStandard(6, 2, 9, mixedSt(6), "Atari ST, 9 sectors, 6 x 2, mixed tracks");
    s.command(id::FloppyButton);
    s.faults("crc 1 0 3");
    s.field(id::Retries, "2");
    s.check(id::LogBox, true);
    s.check(id::CompressMsa, compress);
    s.answer("DISK");  // no extension: the dialog's default one is added
    s.command(id::FloppyToImage);
    // The same again into an MSA file (with a log of its own name).
    s.answer("DISKM.MSA");
    s.command(id::FloppyToImage);
}

void floppyToMsaCompressed(Session& s) { floppyToMsa(s, true); }
void floppyToMsaUncompressed(Session& s) { floppyToMsa(s, false); }

void floppyToImageFlakyAndMissing(Session& s) {
    s.init();
    s.loadStandard(4, 2, 9, atariSt(9), "Atari ST, 9 sectors, 4 x 2");
    s.command(id::FloppyButton);
    s.field(id::FloppyCyl, "4");
    s.faults("flaky 0 1 2 2\nflaky 1 0 4 3\nmissing 2 1 9\ncrc 3 0 1");
    s.field(id::Retries, "2");
    s.check(id::LogBox, true);
    s.answer("FLAKY.ST");
    s.command(id::FloppyToImage);
    // Retries -1: no retry at all.
    s.faults("flaky 0 0 7 1");
    s.field(id::Retries, "-1");
    s.check(id::LogBox, false);
    s.answer("NORETRY.ST");
    s.command(id::FloppyToImage);
}

void imageToFloppyRawFormatSkew(Session& s) {
    s.init();
    s.put("GAME.ST", atariSt(9));
    s.answer("GAME.ST");
    s.command(id::OpenImage);
    s.command(id::SkewUp);
    s.command(id::SkewUp);
    s.field(id::ImageCyl, "6");
    s.note("disk: the drive's blank start-up disk");
    s.command(id::ImageToFloppy);
    s.command(id::FloppyButton);
    s.field(id::FloppyCyl, "6");
    s.command(id::ScanFloppy);
}

void imageToFloppyRawNoFormat(Session& s) {
    s.init();
    s.put("GAME.ST", pc720k());
    s.answer("GAME.ST");
    s.command(id::OpenImage);
    // The target disk is a file in the folder: the drive saves it on close.
    s.put("TARGET.ST", test::rawDisk({9, 80, 2}, 77));
    s.loadFile("TARGET.ST", "formatted 9 x 80 x 2, other data");
    s.check(id::FormatBox, false);
    s.field(id::ImageCyl, "5");
    s.faults("missing 2 0 4");
    s.command(id::ImageToFloppy);
}

void imageToFloppyMsaFormatHd(Session& s) {
    s.init();
    s.put("HD.MSA", test::msaFile({18, 80, 2}, pc1440k(), true));
    s.answer("HD.MSA");
    s.command(id::OpenImage);
    s.field(id::ImageCyl, "3");
    s.note("disk: the drive's blank start-up disk");
    s.command(id::ImageToFloppy);
    // What the high-density format left in the shared read record shows in
    // the commands that follow.
    s.command(id::FloppyButton);
    s.field(id::FloppyCyl, "3");
    s.answer("BACK.ST");
    s.command(id::FloppyToImage);
    s.answer("BACK.STT");
    s.field(id::FloppyCyl, "3");
    s.command(id::FloppyToStt);
    s.command(id::FloppyButton);
}

void imageToFloppyMsaNoFormat(Session& s) {
    s.init();
    s.put("ST9.MSA", test::msaFile({9, 4, 2}, mixedSt(4), true));
    s.answer("ST9.MSA");
    s.command(id::OpenImage);
    s.loadStandard(80, 2, 9, test::rawDisk({9, 80, 2}, 5), "formatted 9 x 80 x 2, other data");
    s.check(id::FormatBox, false);
    s.command(id::ImageToFloppy);
    s.answer("BACK.ST");
    s.field(id::FloppySpt, "9");
    s.field(id::FloppyCyl, "4");
    s.field(id::FloppySides, "2");
    s.command(id::FloppyToImage);
}

// A disk with tracks the standard layout cannot tell: an interleave, a
// sector 0xF7, a 1024-byte sector, an 11-sector track, IDs with another
// cylinder or head; cylinders 3 and up unformatted.
void loadOddDisk(Session& s) {
    s.rig.drive.loadStandard(82, 2, 0, {});
    auto sector = [](int c, int h, int r, int n, std::uint32_t seed) {
        VirtualSector v;
        v.id = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(r),
                static_cast<std::uint8_t>(n)};
        v.data = test::randomBytes(std::size_t{128} << n, seed);
        return v;
    };
    auto& d = s.rig.drive;
    for (int h = 0; h < 2; ++h) {
        VirtualTrack& t0 = d.track(0, h);
        t0.rate = kRate250;
        for (int r : {1, 6, 2, 7, 3, 8, 4, 9, 5}) t0.sectors.push_back(sector(0, h, r, 2, 100 + h * 10 + r));
        VirtualTrack& t1 = d.track(1, h);
        t1.rate = kRate250;
        for (int r = 1; r <= 11; ++r) t1.sectors.push_back(sector(1, h, r, 2, 200 + h * 20 + r));
        VirtualTrack& t2 = d.track(2, h);
        t2.rate = kRate250;
        t2.sectors.push_back(sector(2, h, 1, 2, 301 + h));
        t2.sectors.push_back(sector(2, h, 0xF7, 2, 303 + h));
        t2.sectors.push_back(sector(2, h, 3, 3, 305 + h));
        t2.sectors.push_back(sector(9, 1 - h, 4, 2, 307 + h));
    }
    s.note("disk: odd tracks on cylinders 0-2 (interleave, sector f7, a 1024-byte sector, IDs of another "
           "cylinder and head, 11 sectors), cylinders 3-81 unformatted");
}

void sttRoundTrip(Session& s) {
    s.init();
    loadOddDisk(s);
    // Floppy to STT scans at the rate the last command left (500 kbit/s
    // after start-up): this double-density disk shows no IDs.
    s.field(id::FloppyCyl, "3");
    s.field(id::FloppySides, "2");
    s.answer("NORATE.STT");
    s.command(id::FloppyToStt);
    s.command(id::FloppyButton);  // leaves 250 kbit/s
    s.faults("crc 2 0 247");
    s.field(id::FloppyCyl, "82");
    s.field(id::FloppySides, "2");
    s.answer("ODD.STT");
    s.command(id::FloppyToStt);
    s.answer("ODD.STT");
    s.command(id::SttBadge);
    s.faults("");
    s.loadStandard(0, 2, 0, {}, "blank and unformatted");
    s.answer("ODD.STT");
    s.command(id::SttToFloppy);
    // Read back what was written.
    s.field(id::FloppyCyl, "4");
    s.answer("BACK.STT");
    s.command(id::FloppyToStt);
    s.answer("BACK.STT");
    s.command(id::SttBadge);
}

void sttOfAStandardDisk(Session& s) {
    s.init();
    s.loadStandard(80, 2, 9, atariSt(9), "Atari ST, 9 sectors, 80 x 2");
    s.command(id::FloppyButton);
    s.field(id::FloppyCyl, "3");
    s.answer("ST.STT");
    s.command(id::FloppyToStt);
    s.loadStandard(80, 2, 18, pc1440k(), "PC 1440K (over it)");
    s.faults("protect");
    s.answer("ST.STT");
    s.command(id::SttToFloppy);
    s.faults("");
    s.answer("ST.STT");
    s.command(id::SttToFloppy);
    s.answer(std::nullopt);
    s.command(id::SttToFloppy);
}

void stMsaConversion(Session& s) {
    s.init();
    s.put("GAME.ST", mixedSt(80));
    s.answer("GAME.ST");
    s.command(id::OpenImage);
    s.check(id::CompressMsa, true);
    s.command(id::StMsa);  // GAME.msa, compressed
    s.answer("GAME.msa");
    s.command(id::OpenImage);
    // GAME.st from the MSA file: GAME.ST is in the way (names compare
    // without regard to case) and is replaced after a Yes.
    s.yes();
    s.command(id::StMsa);
    s.answer("GAME.ST");
    s.command(id::OpenImage);
    s.check(id::CompressMsa, false);
    s.yes();
    s.command(id::StMsa);  // GAME.msa again, raw records
    // Fields that differ from the file: the fields win for raw images.
    s.field(id::ImageCyl, "40");
    s.field(id::ImageSides, "1");
    s.check(id::CompressMsa, true);
    s.yes();
    s.command(id::StMsa);
}

void fileTransferFromImages(Session& s) {
    s.init();
    s.put("PC720.ST", pc720k());
    s.answer("PC720.ST");
    s.command(id::OpenImage);
    s.command(id::FileTransfer);
    s.put("SAM.MSA", test::msaFile({10, 80, 2}, sam(), true));
    s.answer("SAM.MSA");
    s.command(id::OpenImage);
    s.command(id::FileTransfer);
    s.put("VAND.ST", test::vandDisk(true, false));
    s.answer("VAND.ST");
    s.command(id::OpenImage);
    s.command(id::FileTransfer);
    // The floppy again: File transfer takes the floppy fields.
    s.loadStandard(80, 2, 9, pc720k(), "PC 720K");
    s.command(id::FloppyButton);
    s.command(id::FileTransfer);
}

void smallCommands(Session& s) {
    s.init();
    s.command(id::SkewUp);
    s.command(id::SkewDown);
    s.command(id::SkewDown);
    s.command(id::SkewDown);
    s.command(id::SkewDown);
    for (int i = 0; i < 4; ++i) s.command(id::BadgeFloppy);
    for (int i = 0; i < 3; ++i) s.command(id::BadgeImage);
    s.command(id::Help);
    s.command(4242);
    s.answer(std::nullopt);
    s.command(id::FloppyToImage);
    s.answer(std::nullopt);
    s.command(id::SttBadge);
    s.command(id::ImageToFloppy);
    s.command(id::StMsa);
    s.command(id::Quit);
}

struct Scenario {
    const char* name;
    void (*run)(Session&);
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"identify_pc720k_then_scan", identifyPc720kThenScan},
    {"identify_atari_st", identifyAtariSt},
    {"identify_sam", identifySam},
    {"identify_vand_layout3", identifyVandLayout3},
    {"empty_drive", emptyDrive},
    {"scan_keeps_the_last_rate", scanKeepsTheLastRate},
    {"open_raw_images", openRawImages},
    {"open_msa_images", openMsaImages},
    {"floppy_to_st_crc_retries_log", floppyToStWithCrc},
    {"floppy_to_msa_compressed", floppyToMsaCompressed},
    {"floppy_to_msa_uncompressed", floppyToMsaUncompressed},
    {"floppy_to_image_flaky_missing", floppyToImageFlakyAndMissing},
    {"image_to_floppy_raw_format_skew", imageToFloppyRawFormatSkew},
    {"image_to_floppy_raw_no_format", imageToFloppyRawNoFormat},
    {"image_to_floppy_msa_format_hd", imageToFloppyMsaFormatHd},
    {"image_to_floppy_msa_no_format", imageToFloppyMsaNoFormat},
    {"stt_round_trip_odd_disk", sttRoundTrip},
    {"stt_of_a_standard_disk", sttOfAStandardDisk},
    {"st_msa_conversion", stMsaConversion},
    {"file_transfer_from_images", fileTransferFromImages},
    {"small_commands", smallCommands},
};

// ---- golden files -------------------------------------------------------------

std::string goldenPath(const std::string& name) {
    return std::string(DF_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

bool writeGolden() {
    const char* v = std::getenv("DF_WRITE_GOLDEN");
    return v && std::string(v) == "1";
}

class TraceGolden : public ::testing::TestWithParam<Scenario> {};

TEST_P(TraceGolden, MatchesTheGoldenFile) {
    const Scenario& sc = GetParam();
    std::string got;
    {
        Session s;
        sc.run(s);
        got = s.text();
    }
    const std::string path = goldenPath(sc.name);
    if (writeGolden()) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << got;
        ASSERT_TRUE(f.good()) << "cannot write " << path;
        std::printf("wrote %s (%zu lines)\n", path.c_str(), linesOf(got).size());
        return;
    }
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f.good()) << "no golden file " << path << " (run with DF_WRITE_GOLDEN=1 to make it)";
    const std::string want{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (got == want) return;

    // Keep what this run produced, for a diff against the golden file.
    const fs::path actual = fs::temp_directory_path() / "df-golden-actual" / (std::string(sc.name) + ".txt");
    fs::create_directories(actual.parent_path());
    std::ofstream(actual, std::ios::binary | std::ios::trunc) << got;

    const std::vector<std::string> a = linesOf(want), b = linesOf(got);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    ADD_FAILURE() << sc.name << ": first difference at line " << i + 1 << "\n  golden: "
                  << (i < a.size() ? a[i] : std::string("<end of file>")) << "\n  actual: "
                  << (i < b.size() ? b[i] : std::string("<end of output>")) << "\n(golden " << a.size()
                  << " lines, actual " << b.size() << " lines; actual output kept in " << actual.string()
                  << ")";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TraceGolden, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace df
