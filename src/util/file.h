// A byte-mode file, closed when it goes out of scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace df {

// Test hook, off unless set: DF_TEST_STOP_AT_WRITE=N ends the process (_exit 99) before its Nth write (File::write, flush,
// renameReplacing); DF_TEST_FAIL_AT_WRITE=N fails that one as EIO; DF_TEST_COUNT_WRITES=FILE gets the count at exit.
class File {
public:
    // Write creates or truncates; ReadWrite needs the file; CreateNew creates
    // a file only where nothing has the name yet (never touching one there).
    enum Mode { Read, Write, ReadWrite, CreateNew };

    File() = default;
    File(const std::string& path, Mode mode) { open(path, mode); }
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
    File& operator=(File&& o) noexcept {
        if (this != &o) {
            close();
            f_ = o.f_;
            o.f_ = nullptr;
        }
        return *this;
    }

    bool open(const std::string& path, Mode mode);
    // No stream buffer: each read and write goes to the file as it is (for
    // callers that move whole sectors at known places).
    void unbuffered();
    bool isOpen() const { return f_ != nullptr; }
    explicit operator bool() const { return isOpen(); }
    void close();

    // Byte counts actually transferred.
    std::size_t read(void* buf, std::size_t n);
    std::size_t write(const void* buf, std::size_t n);
    bool write(const std::vector<std::uint8_t>& v) { return write(v.data(), v.size()) == v.size(); }
    bool write(const std::string& s) { return write(s.data(), s.size()) == s.size(); }
    bool seek(std::int64_t pos);
    std::int64_t tell();
    std::int64_t size();
    bool flush();
    // Flushes and has the system put the bytes on the disk (fsync,
    // FlushFileBuffers): a crash after this keeps them.
    bool sync();
    friend bool copyFileInto(const std::string& from, File& to);

private:
    std::FILE* f_ = nullptr;
};

// Paths are narrow strings in the ANSI code page on Windows (the A calls
// throughout), the bytes of the name elsewhere.

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path);
// Its first `limit` bytes at most (all of a shorter file).
std::optional<std::vector<std::uint8_t>> readFilePrefix(const std::string& path, std::size_t limit);

// Writes `bytes` to `path` through a temporary file in the same folder
// (a short name of the form ~dfN.tmp that no file has yet), renamed over the
// target only when everything was written, so that a failure never leaves a
// half-written file where the user expects a whole one.
bool writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The same with the bytes that `fill` writes into the open temporary file; a
// false from `fill` fails the whole and leaves nothing behind.
bool writeFileAtomic(const std::string& path, const std::function<bool(File&)>& fill);

// Copies the whole file at `from` into `to` at its position, in 64 KiB
// reads; false when a read or write fell short.
bool copyFileInto(const std::string& from, File& to);

// A temporary file created in the folder of `path` under a short name that
// no file has yet (~dfN.tmp), open in `f`. Its name, or nothing.
std::optional<std::string> createTempBeside(const std::string& path, File& f);

// A file that takes the place of `target` whole or not at all: written under
// a temporary name beside it (createTempBeside), synced and renamed over it
// by commit(), so that a file of that name stays as it was until then. What
// is not committed is removed. A device or folder of that name is opened as
// it is (a device is written into; a folder fails).
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { discard(); }
    // False when no temporary file can be made beside `target`.
    bool open(const std::string& target);
    File& file() { return file_; }
    // The bytes on the disk under the target's name; false (nothing left
    // behind, the target as it was) when they could not be.
    bool commit();
    // Removes what was written.
    void discard();

private:
    File file_;
    std::string target_, temp_;
    bool inPlace_ = false;  // a device, written into under its own name
};

// The operating system's reason why the last file call of this thread that
// failed did ("No space left on device", "Permission denied"), or "" when
// none failed since clearFileError (ReplacingFile and NewFile clear it as
// they open).
std::string lastFileError();
void clearFileError();

// The temporary files that exist now: createTempBeside's and the files
// NewFile makes under their own name until committed are noted, removeFile
// and renameReplacing forget them. removeLiveTemps removes them with calls
// a signal handler may make (for a program ended at once); at most 32
// names are kept.
void noteLiveTemp(const std::string& path);
void forgetLiveTemp(const std::string& path);
void removeLiveTemps();

// One writer or many readers of a file between processes: a lock on a lock
// file beside it (its name + ".dflock"), held while this object lives. The
// system releases it when a process ends, however it ends, so a lock file
// left behind holds nothing. The lock file stays (removing it would let a
// waiter lock a name another process has just made again).
class FileLock {
public:
    enum Kind { Shared, Exclusive };
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }
    // Waits up to `waitMs` for the lock; false when another process still
    // holds it then. True as well when no lock file can be made (a folder
    // that takes no new file: nothing can be written there either).
    bool take(const std::string& path, Kind kind, int waitMs);
    void release();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// A PC file written whole or not at all: a new name is created in place
// (CreateNew), a file already there, with `replace`, is written as a
// temporary file beside it and renamed over it by commit(), so that it stays
// whole until the new one is. What is not committed is removed.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { discard(); }
    // False when a file is there and not `replace`, a folder or other thing
    // has the name, or nothing can be created.
    bool open(const std::string& path, bool replace);
    File& file() { return file_; }
    // The bytes stored and the file under its name; false (nothing left
    // behind) when they could not be.
    bool commit();
    // Removes what was written.
    void discard();

private:
    File file_;
    std::string path_, written_;  // the target, and the file being written
};

// The file can be opened for reading.
bool fileExists(const std::string& path);

// The path of the file or folder that Windows finds under `path`, its last
// name as it is stored: names are compared without regard to the case of
// their letters (elsewhere too, so that GAME.st finds GAME.ST). Nothing when
// there is none.
std::optional<std::string> existingName(const std::string& path);
// Something, file or folder, has that name as Windows compares names.
bool pathExists(const std::string& path);

// The size of a regular file; nothing for a folder, a device or no file.
std::optional<std::uint64_t> regularFileSize(const std::string& path);

// Removing a file, or renaming it away, also forgets it as a live temporary file.
bool removeFile(const std::string& path);
// Renames `from` to `to`, replacing a file of that name.
bool renameReplacing(const std::string& from, const std::string& to);
// Creates one folder (its parent must exist).
bool makeFolder(const std::string& path);

}  // namespace df
