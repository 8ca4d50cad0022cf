/*
 * Turns the command-line arguments into a loaded VirtualDrive. readOptions collects the three
 * option values in one pass over the arguments. makeVirtualDriveFromOptions then loads the drive's
 * image, then the faults, then opens the trace file, and stops with `error` set at the first
 * failure.
 */
#include "floppy/virtual_options.h"

#include <optional>
#include <utility>

#include "floppy/virtual_drive.h"

namespace df {

namespace {

// Each field stays empty until its option is seen; a later occurrence of the same option
// overwrites an earlier one.
struct VirtualOptions {
    std::optional<std::string> drive, faults, trace;
};

// The values of the options in `args`; false, with `error` set, when one lacks its value.
bool readOptions(const std::vector<std::string>& args, VirtualOptions& o, std::string& error) {
    const std::pair<std::string, std::optional<std::string>*> options[] = {
        {"--virtual-drive", &o.drive}, {"--virtual-faults", &o.faults}, {"--virtual-trace", &o.trace}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (const auto& [name, value] : options) {
            if (args[i] == name) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return false;
                }
                *value = args[++i];
            } else if (args[i].rfind(name + "=", 0) == 0) {
                *value = args[i].substr(name.size() + 1);
            } else {
                continue;
            }
            // Catches both "--virtual-drive=" and an empty following argument.
            if ((*value)->empty()) {
                error = name + " needs a value";
                return false;
            }
            // One argument matches at most one option.
            break;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<VirtualDrive> makeVirtualDriveFromOptions(const std::vector<std::string>& args,
                                                          std::string& error) {
    // Cleared so that an absent drive returns nothing with `error` empty.
    error.clear();
    VirtualOptions o;
    if (!readOptions(args, o, error)) return nullptr;
    if (!o.drive) {
        if (o.faults || o.trace) error = "--virtual-faults and --virtual-trace need --virtual-drive";
        return nullptr;
    }
    auto d = std::make_unique<VirtualDrive>();
    if (!d->load(*o.drive)) {
        error = d->loadError();
        return nullptr;
    }
    // loadFaults sets `error` itself on failure.
    if (o.faults && !d->loadFaults(*o.faults, &error)) return nullptr;
    if (o.trace && !d->setTraceFile(*o.trace)) {
        error = "cannot write trace file " + *o.trace;
        return nullptr;
    }
    return d;
}

}  // namespace df
