// The faults the virtual drive plays, and the faults file (--virtual-faults)
// that sets them.
//
// One item a line, decimal numbers; blank lines and lines starting with '#'
// are ignored; C H are the physical cylinder and head, R the ID sector number:
//   protect          writes and formats fail with 19
//   nodisk           reads, writes, formats and scans fail with 88
//   crc C H R        reads of that sector fail with 23
//   missing C H R    the sector's ID is not there: reads and writes fail
//                    with 27 and scans do not list it
//   flaky C H R N    the first N reads that reach that sector fail with 23
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace df {

// Faults: physical cylinder, physical head, ID sector number.
struct VirtualFaults {
    bool protect = false;  // writes and formats fail with 19
    bool noDisk = false;   // reads, writes, formats and scans fail with 88
    std::vector<std::tuple<int, int, int>> crc;      // reads fail with 23
    std::vector<std::tuple<int, int, int>> missing;  // no such ID: reads fail with 27
    std::map<std::tuple<int, int, int>, int> flaky;  // first N reads fail with 23

    bool hasCrc(int cyl, int head, int r) const;
    bool hides(int cyl, int head, int r) const;
};

// The faults of a faults file's text. Nothing on a line it does not
// understand; `error` then names the line and the word it did not
// understand ("Faults line 2: \"crc\" takes 3 numbers.").
std::optional<VirtualFaults> parseVirtualFaults(const std::string& text, std::string* error = nullptr);
// The same from the file at `path`; `error` names the file too.
std::optional<VirtualFaults> readVirtualFaults(const std::string& path, std::string* error = nullptr);

}  // namespace df
