#include "support/fakes.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "app/ids.h"

namespace df::test {

std::vector<std::string> FakeWindow::history(int id) const {
    std::vector<std::string> out;
    for (const auto& [c, t] : textHistory)
        if (c == id) out.push_back(t);
    return out;
}

void FakePump::rightClickAfterPolls(int n) {
    onEmpty = [n](FakePump& p) {
        if (p.polls == n) {
            PendingMessage m;
            m.rightButtonDown = true;
            p.queue.push_back(m);
        }
    };
}

Rig::Rig() {
    // The main window's start-up values.
    win.texts[id::Retries] = "0";
    win.texts[id::SkewValue] = "2";
    win.checks[id::FormatBox] = true;
    st.startDir = host.cwd;
}

TempDir::TempDir() {
    static int counter = 0;
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("dftest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(p);
    path_ = p.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

}  // namespace df::test
