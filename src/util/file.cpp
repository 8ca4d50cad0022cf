#include "util/file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace df {

bool File::open(const std::string& path, Mode mode) {
    close();
    const char* m = mode == Read ? "rb" : mode == Write ? "wb" : "r+b";
    f_ = std::fopen(path.c_str(), m);
    return f_ != nullptr;
}

void File::close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
}

std::size_t File::read(void* buf, std::size_t n) {
    if (!f_ || n == 0) return 0;
    return std::fread(buf, 1, n, f_);
}

std::size_t File::write(const void* buf, std::size_t n) {
    if (!f_ || n == 0) return 0;
    return std::fwrite(buf, 1, n, f_);
}

bool File::seek(std::int64_t pos) {
    if (!f_ || pos < 0) return false;
#ifdef _WIN32
    return _fseeki64(f_, pos, SEEK_SET) == 0;
#else
    return fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

std::int64_t File::tell() {
    if (!f_) return -1;
#ifdef _WIN32
    return _ftelli64(f_);
#else
    return ftello(f_);
#endif
}

std::int64_t File::size() {
    if (!f_) return -1;
    const std::int64_t here = tell();
#ifdef _WIN32
    _fseeki64(f_, 0, SEEK_END);
#else
    fseeko(f_, 0, SEEK_END);
#endif
    const std::int64_t end = tell();
    seek(here);
    return end;
}

bool File::flush() { return f_ && std::fflush(f_) == 0; }

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    File f(path, File::Read);
    if (!f) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t buf[65536];
    for (;;) {
        const std::size_t n = f.read(buf, sizeof buf);
        out.insert(out.end(), buf, buf + n);
        if (n < sizeof buf) break;
    }
    return out;
}

bool writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // A name beside the target that no file has yet, so that nothing of the
    // user's is overwritten on the way.
    std::string tmp;
    for (int i = 0; i < 1000 && (tmp.empty() || fileExists(tmp)); ++i) tmp = path + ".df" + std::to_string(i) + ".tmp~";
    if (fileExists(tmp)) return false;
    {
        File f(tmp, File::Write);
        if (!f) return false;
        if (!f.write(bytes) || !f.flush()) {
            f.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool fileExists(const std::string& path) {
    File f(path, File::Read);
    return f.isOpen();
}

}  // namespace df
