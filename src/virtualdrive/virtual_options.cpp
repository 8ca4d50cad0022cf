/*
 * Turns command-line arguments into a VirtualDrive. readOptions fills the three optional values
 * from either "--name VALUE" or "--name=VALUE", then makeVirtualDriveFromOptions loads the disk,
 * then the faults, then the trace file, stopping at the first failure. An empty command line gives
 * no drive and no error. Exit code 2 marks an unknown argument and 1 every other failure.
 */
#include "virtualdrive/virtual_options.h"

#include <optional>
#include <utility>

#include "virtualdrive/virtual_drive.h"

namespace df {

const char* const kCommandLineOptions =
    "Disk Ferry takes these options, for trying it without a floppy drive:\n"
    "--virtual-drive PATH: a simulated drive A holding the disk image PATH (.ST, .MSA, .STT); "
    "a path that does not exist gives a blank disk\n"
    "--virtual-faults FILE: faults the simulated drive plays (needs --virtual-drive)\n"
    "--virtual-trace FILE: writes every call to the simulated drive to FILE (needs --virtual-drive)";

namespace {

struct VirtualOptions {
    std::optional<std::string> drive, faults, trace;
};

enum class Reading { Ok, Unknown, Bad };

// The values of the options in `args`; `error` says why when an argument
// is no option of these (Unknown) or an option lacks its value (Bad).
Reading readOptions(const std::vector<std::string>& args, VirtualOptions& o, std::string& error) {
    // Each option name is paired with the member it fills, so a repeated option overwrites its
    // earlier value and the last one wins.
    const std::pair<std::string, std::optional<std::string>*> options[] = {
        {"--virtual-drive", &o.drive}, {"--virtual-faults", &o.faults}, {"--virtual-trace", &o.trace}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool known = false;
        for (const auto& [name, value] : options) {
            if (args[i] == name) {
                // An option that is the last argument has no value to take, so it is Bad rather
                // than reading past the end; otherwise the next argument is taken as is, even one
                // starting with "--".
                if (i + 1 >= args.size()) {
                    error = "The option " + name + " needs a value.";
                    return Reading::Bad;
                }
                *value = args[++i];
            } else if (args[i].rfind(name + "=", 0) == 0) {
                *value = args[i].substr(name.size() + 1);
            } else {
                // This name does not match the argument, so the next name is tried.
                continue;
            }
            // Both forms reach here, so "--virtual-trace=" and an empty following argument are
            // refused alike.
            if ((*value)->empty()) {
                error = "The option " + name + " needs a value.";
                return Reading::Bad;
            }
            known = true;
            break;
        }
        if (!known) {
            error = "Unknown option: " + args[i] + "\n\n" + kCommandLineOptions;
            return Reading::Unknown;
        }
    }
    return Reading::Ok;
}

constexpr const char* kBlankDiskHint = "For a blank disk, give --virtual-drive a path that does not exist.";

}  // namespace

std::unique_ptr<VirtualDrive> makeVirtualDriveFromOptions(const std::vector<std::string>& args,
                                                          std::string& error, int* exitCode) {
    error.clear();
    int code = 0;
    std::unique_ptr<VirtualDrive> made;
    VirtualOptions o;
    const Reading reading = readOptions(args, o, error);
    if (reading != Reading::Ok) {
        code = reading == Reading::Unknown ? 2 : 1;
    } else if (!o.drive) {
        // With no drive and neither other option, code stays 0 and nothing is made, which is the
        // empty command line's answer.
        if (o.faults || o.trace) {
            error = "The options --virtual-faults and --virtual-trace need --virtual-drive.";
            code = 1;
        }
    } else {
        auto d = std::make_unique<VirtualDrive>();
        // Each step runs only when the one before succeeded, so `error` holds the first failure
        // and the partly set up drive is dropped with `d`.
        if (!d->load(*o.drive)) {
            error = "The simulated drive cannot use " + *o.drive + ":\n" + d->loadError() + ".\n" + kBlankDiskHint;
        } else if (o.faults && !d->loadFaults(*o.faults, &error)) {
            // `error` names the file, its line and the word.
        } else if (o.trace && !d->setTraceFile(*o.trace)) {
            error = "Cannot write the trace file " + *o.trace + ".";
        } else {
            made = std::move(d);
        }
        if (!made) code = 1;
    }
    if (exitCode) *exitCode = code;
    return made;
}

}  // namespace df
