// The verb that makes images: new, a blank formatted raw image of a layout
// the tool knows, written beside its target and renamed over it.
#include <chrono>

#include "cli/common.h"
#include "cli/results.h"
#include "cli/verb.h"
#include "commands/imaging/new_image.h"

namespace df::cli {

namespace {

// A FAT volume's serial from the clock, as DOS makes one.
std::uint32_t serialNow() {
    // The serial is the time since the epoch in milliseconds.
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    // Only the low 32 bits are kept, so the serial wraps every 4,294,967,296 ms (about 49.7 days);
    // at exactly that count it is 0.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

// The layout is checked before the image is locked, so a usage failure never touches the target.
int newImageVerb(Ctx& ctx) {
    const std::string& path = ctx.args.operands[0];
    const std::optional<std::string> name = ctx.args.value("--layout");
    if (!name) return ctx.usage("missing --layout (" + newLayoutNames() + ")");
    const std::optional<NewLayout> layout = newLayoutNamed(*name);
    if (!layout) return ctx.usage("unknown layout \"" + *name + "\" (" + newLayoutNames() + ")");
    // The lock is taken for writing, as openSam does for a put, and is held until newImage has
    // finished.
    const std::unique_ptr<FileLock> lock = lockImage(ctx, path, true);
    if (!lock) return kExitFailed;
    TransferCallbacks cb;
    // When the target already exists, newImage asks this callback; it agrees to replace it only
    // under --force.
    cb.replacePcFile = [&](const std::string&) { return ctx.args.has("--force"); };
    const FileResult r = newImage(path, *layout, serialNow(), cb);
    if (r.status != FileStatus::Done) return ctx.fail(path + ": " + r.reason);
    // The byte count comes from the result, so the report shows what newImage actually wrote.
    reportDone(ctx, "a blank " + *name + " image written to " + path,
               {{"output", path}, {"layout", *name}, {"bytes", static_cast<std::int64_t>(r.bytes)}});
    return kExitOk;
}

}  // namespace

std::vector<VerbDecl> newImageVerbs() {
    return {
        {"new", "IMAGE --layout LAYOUT", "a blank formatted raw image",
         "LAYOUT: 720 (PC 720 KB), 1440 (PC 1.44 MB), st9, st10, st11 (Atari ST, 80 cylinders, 2 sides,\n"
         "9, 10 or 11 sectors a track), vand (ZX Vand, both sides with an empty catalogue), sam (SAM Coupe).\n"
         "IMAGE is a raw image (.st, .img, .ima, .dsk, .mgt); an existing IMAGE is replaced only with --force.\n",
         {{"--layout", "LAYOUT", "the disk to make"}, {"--force", "", "replace an existing IMAGE"},
          {"--json", "", "the result as JSON on stdout: {\"verb\", \"output\", \"layout\", \"bytes\"}"}},
         1, 1, newImageVerb, true},
    };
}

}  // namespace df::cli
