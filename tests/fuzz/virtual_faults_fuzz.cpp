// Arbitrary bytes as a faults file of the virtual drive. The parser must
// agree with a small parser written here from the file's rules (one item a
// line: protect, nodisk, crc C H R, missing C H R, flaky C H R N; decimal
// numbers of up to 6 digits, C and R 0..255, H 0..1; blank lines and lines
// whose first word starts with '#' ignored); a refusal names a line that
// exists ("Faults line N: ...") and ends with a full stop; the faults it
// takes, written out again, parse to the same faults; and a drive given them
// plays them: a listed CRC sector fails with 23, a missing one with 27, no
// disk with 88.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/floppy/drive.h"
#include "virtualdrive/virtual_drive.h"
#include "virtualdrive/virtual_faults.h"

namespace {

using namespace df;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string w;
    for (char c : line + " ") {
        if (!blank(c)) {
            w += c;
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    return words;
}

// A number of 1 to 6 decimal digits, else -1.
long number(const std::string& w) {
    if (w.empty() || w.size() > 6) return -1;
    long v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The faults by the rules above, or the 1-based number of the line refused.
struct Expected {
    VirtualFaults faults;
    int badLine = 0;
};

bool addItem(const std::vector<std::string>& w, VirtualFaults& f) {
    const std::string& k = w[0];
    const std::size_t want = (k == "protect" || k == "nodisk") ? 0 : (k == "crc" || k == "missing") ? 3 : k == "flaky" ? 4 : 99;
    if (want == 99 || w.size() != want + 1) return false;
    long n[4] = {};
    for (std::size_t i = 0; i < want; ++i)
        if ((n[i] = number(w[i + 1])) < 0) return false;
    if (want >= 3 && (n[0] > 255 || n[1] > 1 || n[2] > 255)) return false;
    const std::tuple<int, int, int> at{int(n[0]), int(n[1]), int(n[2])};
    if (k == "protect") f.protect = true;
    if (k == "nodisk") f.noDisk = true;
    if (k == "crc") f.crc.push_back(at);
    if (k == "missing") f.missing.push_back(at);
    if (k == "flaky") f.flaky[at] = int(n[3]);
    return true;
}

Expected expected(const std::string& text) {
    Expected e;
    const std::vector<std::string> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = splitWords(lines[i]);
        if (w.empty() || w[0][0] == '#') continue;
        if (!addItem(w, e.faults)) {
            e.badLine = static_cast<int>(i + 1);
            return e;
        }
    }
    return e;
}

bool same(const VirtualFaults& a, const VirtualFaults& b) {
    return a.protect == b.protect && a.noDisk == b.noDisk && a.crc == b.crc && a.missing == b.missing &&
           a.flaky == b.flaky;
}

std::string written(const VirtualFaults& f) {
    std::string s = "# written again\r\n";
    if (f.protect) s += "protect\n";
    if (f.noDisk) s += "  nodisk\t\n";
    auto place = [](const std::tuple<int, int, int>& p) {
        return std::to_string(std::get<0>(p)) + " " + std::to_string(std::get<1>(p)) + " " + std::to_string(std::get<2>(p));
    };
    for (const auto& p : f.crc) s += "crc " + place(p) + "\n";
    for (const auto& p : f.missing) s += "missing " + place(p) + "\n";
    for (const auto& [p, n] : f.flaky) s += "flaky " + place(p) + " " + std::to_string(n) + "\n";
    return s;
}

// Formats track (C, H) of a blank disk with the one sector (C, H, R, 2),
// then reads it back: 0, or the error the read left.
std::uint32_t readError(const std::string& text, int c, int h, int r) {
    VirtualDrive drive;
    require(drive.parseFaults(text));
    auto dev = drive.open(kDriveA);
    require(dev != nullptr);
    require(fdSetRate(*dev, kRate250) && fdSeek(*dev, c, h));
    FormatParams fp = formatRecord(h, 2, 0x20);
    fp.headers.push_back({std::uint8_t(c), std::uint8_t(h), std::uint8_t(r), 2});
    fdFormat(*dev, fp);
    ReadWriteParams rw;
    rw.target(h, c, h, r, r + 1);
    std::vector<std::uint8_t> buf(512);
    return fdRead(*dev, rw, buf.data(), buf.size()) ? 0 : drive.lastError();
}

// The drive plays the first CRC and the first missing fault, no disk and
// write protection (an unformatted track has no sector to find).
void played(const VirtualFaults& f, const std::string& text) {
    const std::uint32_t noSector = f.noDisk ? 88 : 27;
    if (!f.crc.empty()) {
        const auto [c, h, r] = f.crc.front();
        const std::uint32_t want = f.noDisk ? 88 : (f.protect || f.hides(c, h, r)) ? 27 : 23;
        if (c < VirtualDrive::kMaxCylinders && r < 255) require(readError(text, c, h, r) == want);
    }
    if (!f.missing.empty()) {
        const auto [c, h, r] = f.missing.front();
        if (c < VirtualDrive::kMaxCylinders && r < 255) require(readError(text, c, h, r) == noSector);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<VirtualFaults> got = parseVirtualFaults(text, &error);
    const Expected want = expected(text);
    require(got.has_value() == (want.badLine == 0));
    if (!got) {
        const std::string head = "Faults line " + std::to_string(want.badLine) + ": ";
        require(error.rfind(head, 0) == 0 && error.size() > head.size() && error.back() == '.');
        return 0;
    }
    require(same(*got, want.faults));
    const std::optional<VirtualFaults> again = parseVirtualFaults(written(*got));
    require(again && same(*again, *got));
    played(*got, text);
    return 0;
}
