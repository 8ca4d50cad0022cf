// The per-file results of a transfer verb on the command line: one JSON
// shape for every verb's --json, and the exit code they make.
#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/verb.h"
#include "commands/transfer/file_results.h"

namespace df::cli {

// {"image": IMAGE, "files": [{"path": "GAMES/X.PRG", "status": "done",
// "reason": null, "bytes": 2304}, ...]}: one object per file, status done,
// skipped or failed, reason null when done.
void writeResultsJson(std::ostream& out, const std::string& image, const std::vector<FileResult>& results);

// The help text that describes that shape.
extern const char* const kResultsJsonHelp;

// After a get whose files could not be moved into DIR (something there was
// in the way): what was extracted is not there either, so a done result
// becomes failed, "not moved into DIR".
void markNotMoved(std::vector<FileResult>& results);

// The end of a verb that changes things, on stderr: with -v a line for
// each file done ("put: GAMES/X.PRG done (2304 bytes)"), then unless -q the
// counts ("put: 3 done, 1 skipped, 2 failed"; skipped and failed only when
// there are some).
void reportResults(const Ctx& ctx, const std::vector<FileResult>& results);
// The same for a verb that does not deal in files: "VERB: " + what it did,
// unless -q; with --json also the object {"verb": VERB, FIELD: value, ...}
// on stdout.
struct ResultField {
    const char* key;
    std::variant<std::string, std::int64_t> value;
};
void reportDone(const Ctx& ctx, const std::string& what, const std::vector<ResultField>& json = {});

// 0 when every file was done, 1 when some were done and others skipped or
// failed, 2 when files were skipped or failed and none was done.
int exitCodeOf(const std::vector<FileResult>& results);

}  // namespace df::cli
