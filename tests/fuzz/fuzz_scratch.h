// A scratch folder of one fuzz run: fuzz-scratch/NAME-PID in /dev/shm, where
// the file system is in memory and the saves' fsync calls cost nothing, else
// under the current folder (the build folder when ctest runs it), else
// under the system's temporary folder; emptied for each input by fresh()
// and removed when the process exits (fuzz-scratch too, once no other run
// uses it).
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

class FuzzScratch {
public:
    explicit FuzzScratch(const std::string& name) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const std::string leaf = name + "-" + std::to_string(::getpid());
        for (const fs::path& base : {fs::path("/dev/shm"), fs::current_path(ec), fs::temp_directory_path(ec)}) {
            dir_ = fs::absolute(base / "fuzz-scratch" / leaf, ec);
            if (!ec && fs::is_directory(base, ec) && fs::create_directories(dir_, ec) && !ec) return;
        }
    }
    ~FuzzScratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::remove(dir_.parent_path(), ec);  // only when empty
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    // The folder, empty.
    void fresh() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove_all(e.path(), ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    // The names the folder holds, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    std::filesystem::path dir_;
};
