#include "virtualdrive/virtual_faults.h"

#include <algorithm>
#include <sstream>

#include "util/file.h"

namespace df {

namespace {

using Place = std::tuple<int, int, int>;

bool listed(const std::vector<Place>& places, int cyl, int head, int r) {
    return std::find(places.begin(), places.end(), Place{cyl, head, r}) != places.end();
}

// The words of a line, split at blanks.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

bool isDecimal(const std::string& s) {
    return !s.empty() && s.size() <= 6 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How many numbers a fault takes; nothing for a word that names no fault.
std::optional<std::size_t> numbersOf(const std::string& fault) {
    if (fault == "protect" || fault == "nodisk") return 0;
    if (fault == "crc" || fault == "missing") return 3;
    if (fault == "flaky") return 4;
    return std::nullopt;
}

// Adds the fault of one line's words to `f`; the reason when they are not
// one, naming the word that was not understood.
std::optional<std::string> addFault(const std::vector<std::string>& w, VirtualFaults& f) {
    const std::string& k = w[0];
    const auto want = numbersOf(k);
    if (!want) return "\"" + k + "\" is no fault (protect, nodisk, crc, missing, flaky)";
    // Decimal numbers only, each within its range.
    std::vector<int> n;
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (!isDecimal(w[i])) return "\"" + w[i] + "\" is not a decimal number";
        n.push_back(std::stoi(w[i]));
    }
    if (n.size() != *want) return "\"" + k + "\" takes " + std::to_string(*want) + " numbers";
    const int limits[3] = {255, 1, 255};
    for (std::size_t i = 0; i < 3 && *want >= 3; ++i)
        if (n[i] > limits[i]) return "\"" + w[i + 1] + "\" is out of range (C 0..255, H 0..1, R 0..255)";
    if (k == "protect") f.protect = true;
    else if (k == "nodisk") f.noDisk = true;
    else if (k == "crc") f.crc.emplace_back(n[0], n[1], n[2]);
    else if (k == "missing") f.missing.emplace_back(n[0], n[1], n[2]);
    else f.flaky[{n[0], n[1], n[2]}] = n[3];
    return std::nullopt;
}

// The faults of a text; `where` starts the error text ("Faults line 3: ...").
std::optional<VirtualFaults> parseFaults(const std::string& text, std::string* error, const std::string& where) {
    VirtualFaults f;
    std::istringstream lines(text);
    std::string line;
    for (int lineNo = 1; std::getline(lines, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> w = wordsOf(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (const auto why = addFault(w, f)) {
            if (error) *error = where + std::to_string(lineNo) + ": " + *why + ".";
            return std::nullopt;
        }
    }
    return f;
}

}  // namespace

bool VirtualFaults::hasCrc(int cyl, int head, int r) const { return listed(crc, cyl, head, r); }

bool VirtualFaults::hides(int cyl, int head, int r) const { return listed(missing, cyl, head, r); }

std::optional<VirtualFaults> parseVirtualFaults(const std::string& text, std::string* error) {
    return parseFaults(text, error, "Faults line ");
}

std::optional<VirtualFaults> readVirtualFaults(const std::string& path, std::string* error) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        if (error) *error = "Cannot read the faults file " + path + ".";
        return std::nullopt;
    }
    return parseFaults(std::string(bytes->begin(), bytes->end()), error, "Faults file " + path + ", line ");
}

}  // namespace df
