// The names a test folder holds, as the file system lists them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace df::test {

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Those of them that look like the program's temporary files (~df...).
inline std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names = namesIn(folder);
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("~df", 0) != 0; }),
                names.end());
    return names;
}

}  // namespace df::test
