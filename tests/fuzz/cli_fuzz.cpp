// Arbitrary bytes as an image file given to diskferry-cli's verbs in process:
// identify, ls (folders too), get of everything, zx ls of both sides, sam ls
// and sam get, convert, then put and mkdir into the image. Every verb must
// end with exit code 0, 1 or 2, and nothing may appear outside the scratch
// folder the verbs run in.
//
// The first byte chooses the image file's name (.st, .msa or a name that
// tells nothing) and pads the image with zeros, so that short inputs still
// reach the file systems: with bit 2 to the size its boot sector's sector
// count tells (at most 2880 sectors), with bit 3 to the 819,200 bytes of a
// SAM or Vand disk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "cli/cli.h"
#include "util/file.h"

namespace {

namespace fs = std::filesystem;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// fuzz-scratch/cli-PID under the current folder (the build folder when ctest
// runs it) holds the work folder, made anew for every input; removed at exit.
// The current folder stays (libFuzzer writes its corpus and findings there).
class Scratch {
public:
    Scratch() {
        std::error_code ec;
        base_ = fs::absolute(fs::current_path(ec) / "fuzz-scratch" / ("cli-" + std::to_string(::getpid())), ec);
        if (ec || (fs::create_directories(base_, ec), ec)) {
            base_ = fs::temp_directory_path(ec) / ("cli-fuzz-" + std::to_string(::getpid()));
            fs::create_directories(base_, ec);
        }
        work_ = base_ / "work";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(base_, ec);
        fs::remove(base_.parent_path(), ec);  // only when no other run uses it
    }
    // An empty work folder with the folders out and sam in it.
    void fresh() {
        std::error_code ec;
        fs::remove_all(work_, ec);
        for (const char* dir : {"", "out", "sam"}) {
            fs::create_directory(work_ / dir, ec);
            require(!ec);
        }
    }
    std::string at(const std::string& name) const { return (work_ / name).string(); }
    // What the base and the work folder hold, by name.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        std::error_code ec;
        for (const fs::path& dir : {base_, work_})
            for (const auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    fs::path base_, work_;
};

int cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    df::cli::Io io{out, err};
    const int code = df::cli::run(args, io);
    require(code == df::cli::kExitOk || code == df::cli::kExitPartial || code == df::cli::kExitFailed);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> img(data + 1, data + size);
    static const char* const kNames[] = {"d.st", "d.msa", "d.img", "d.st"};
    const std::string name = kNames[mode & 3];
    if ((mode & 4) && img.size() >= 0x15) {
        const std::size_t sectors = std::min<std::size_t>(img[0x13] | img[0x14] << 8, 2880);
        if (img.size() < sectors * 512) img.resize(sectors * 512, 0);
    }
    if ((mode & 8) && img.size() < 819200) img.resize(819200, 0);

    scratch.fresh();
    const std::string image = scratch.at(name), pc = scratch.at("pc.txt");
    const std::string other = scratch.at((mode & 3) == 1 ? "back.st" : "other.msa");
    require(df::writeFileAtomic(image, img));
    {
        df::File f(pc, df::File::Write);
        require(f && f.write(std::string("a PC file\n")));
    }
    cli({"identify", "--json", image});
    cli({"ls", image});
    cli({"ls", "--json", image, "/"});
    cli({"get", image, "-d", scratch.at("out")});
    cli({"zx", "ls", "--json", image});
    cli({"zx", "ls", image, "--side", "B"});
    cli({"sam", "ls", "--json", image});
    cli({"sam", "get", image, "-d", scratch.at("sam"), "--log"});
    cli({"convert", image, other, "--compress"});
    cli({"put", image, pc});
    cli({"mkdir", image, "NEWDIR"});
    // Names read from the image never leave the folders given with -d. The
    // verbs' lock file stays beside the image.
    std::vector<std::string> allowed = {"work", name, name + ".dflock", "pc.txt", "out", "sam",
                                        fs::path(other).filename().string()};
    for (const std::string& n : scratch.names())
        require(std::find(allowed.begin(), allowed.end(), n) != allowed.end());
    return 0;
}
