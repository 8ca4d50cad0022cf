// Arbitrary bytes as an MSA image file, read through ReadSectors with a few
// geometries and runs, and through the image boot-sector reader. Every
// destination buffer is exactly as large as the call asks, so any write past
// it, or any read past what the file gave, is caught by the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "ui/main_window/app.h"
#include "ui/main_window/app.h"
#include "ui/main_window/identify_window.h"
#include "ui/quiet_ports.h"

namespace {

using namespace df;

// No drive: these reads never reach the floppy.
class NoDrive : public FloppyPort {
public:
    std::unique_ptr<FloppyDevice> open(const std::string&) override { return nullptr; }
    std::uint32_t lastError() override { return 2; }
};

// The scratch image lives in fuzz-scratch/ under the current folder (the
// build folder when ctest runs it), or in the system's temporary folder when
// that cannot be made, and is removed when the process exits.
class ScratchFile {
public:
    ScratchFile() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path dir = fs::current_path(ec) / "fuzz-scratch";
        if (ec || (fs::create_directories(dir, ec), ec) || !fs::is_directory(dir, ec)) {
            dir = fs::temp_directory_path(ec);
            ownsDir_ = false;
        }
        dir_ = dir;
        path_ = (dir / ("sector_msa_fuzz-" + std::to_string(::getpid()) + ".msa")).string();
    }
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        // The folder goes too once no other run is using it.
        if (ownsDir_ && std::filesystem::is_empty(dir_, ec)) std::filesystem::remove(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
    bool ownsDir_ = true;
};

const std::string& tempPath() {
    static const ScratchFile scratch;
    return scratch.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::FILE* f = std::fopen(tempPath().c_str(), "wb");
        if (!f) return 0;
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    AppState st;
    QuietWindow win;
    QuietHost host;
    NoDrive drives;
    QuietPump pump;
    App app{st, win, host, drives, pump};
    st.diskSource = FromImage;
    st.imageKind = KindMsa;
    st.imagePath = tempPath();

    // The boot sector as Open image reads it, with the header's geometry.
    readBootImage(app);
    const int headerSpt = st.geometry.spt;

    // Runs chosen by the first bytes of the input, over several geometries.
    const int pick = size > 1 ? data[0] | data[1] << 8 : 0;
    const struct {
        int first, count;
    } runs[] = {{0, 1}, {pick % 200, 1 + pick % 23}, {pick % 2000, 30}, {0, 45}};
    for (const int spt : {headerSpt, 1, 9, 10, 11, 18, 22, 127, 128, 0, -3}) {
        st.geometry = {spt, 80, 2};
        for (const auto& r : runs) {
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(r.count) * kSectorBytes);
            ReadSectors(app, r.first, r.count, buf.data());
        }
    }
    return 0;
}
