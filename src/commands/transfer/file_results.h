// What every file transfer (extract, add, new folder, ZX save, import and
// erase, SAM extract) shares: one result per file, and the small callbacks
// through which it reports and asks while it runs. A window answers the
// callbacks with its boxes and dialogs; the command line from its options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace df {

enum class FileStatus { Done, Skipped, Failed };

// "done", "skipped", "failed".
const char* statusName(FileStatus s);

// What a transfer did with one file or folder.
struct FileResult {
    std::string path;  // the name on the disk ("GAMES/X.PRG"), or the PC file a put took
    FileStatus status = FileStatus::Done;
    std::string reason;  // why it was skipped or failed; empty when done
    std::uint64_t bytes = 0;  // the bytes moved
    // The command's own code for the reason (0 when done), so that a window
    // can show its box for it.
    int code = 0;
    bool operator==(const FileResult&) const = default;
};

// The reports and questions of a running transfer. Each may be left empty:
// then nothing is reported, nothing aborts, no PC file is replaced and a
// refused name gets no other.
struct TransferCallbacks {
    // The file or folder in work (its name as the disk has it).
    std::function<void(const std::string& name)> line;
    // One step of progress.
    std::function<void()> step;
    // Asked between files: true ends the command.
    std::function<bool()> abort;
    // A PC file of that path exists: replace it?
    std::function<bool(const std::string& pcPath)> replacePcFile;
    // The PC refuses this name: which name instead (nothing: give up on the file)?
    std::function<std::optional<std::string>(const std::string& name)> renameRefused;
    // Each result as soon as it is made.
    std::function<void(const FileResult& result)> fileDone;

    void report(const std::string& name) const {
        if (line) line(name);
    }
    void stepDone() const {
        if (step) step();
    }
    bool aborted() const { return abort && abort(); }
    bool mayReplace(const std::string& pcPath) const { return replacePcFile && replacePcFile(pcPath); }
    std::optional<std::string> otherName(const std::string& name) const {
        return renameRefused ? renameRefused(name) : std::nullopt;
    }
    // Records `r` in `results` and reports it.
    void add(std::vector<FileResult>& results, FileResult r) const;
};

// The row of `code` in a command's table of reasons (rows with a `code`
// member); the first row, the table's "done" row, for a code it lacks.
template <class Row, std::size_t N, class Code>
const Row& reasonRow(const Row (&table)[N], Code code) {
    for (const Row& r : table)
        if (r.code == code) return r;
    return table[0];
}

// How many results have each status.
struct ResultCounts {
    int done = 0, skipped = 0, failed = 0;
};
ResultCounts countResults(const std::vector<FileResult>& results);

}  // namespace df
