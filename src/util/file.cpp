// Every file call of the program goes through here, with one path encoding:
// a path is a narrow string in the system's ANSI code page, as the A file
// dialogs and the command line give it. On Windows the calls are the A calls
// of the system (fopen of the C runtime takes the ANSI code page too), so a
// name is never converted a second way; elsewhere a path is the bytes of the
// name.
#include "util/file.h"

#include <cstdint>
#include "util/text.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace df {

namespace {

// The system's code for the last file call here that failed: errno, or on
// Windows GetLastError for the calls that set only that.
struct FileError {
    int errnoValue = 0;
    unsigned long systemValue = 0;
};
thread_local FileError lastError;

// Notes errno; false, for `return noteErrno();` after a failed call.
bool noteErrno() {
    lastError = {errno, 0};
    return false;
}

#ifdef _WIN32
bool noteSystemError() {
    lastError = {0, GetLastError()};
    return false;
}

// The system's text of a GetLastError code, without its line end and full stop.
std::string systemErrorText(unsigned long code) {
    char buf[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                                   sizeof buf, nullptr);
    std::string text(buf, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text;
}
#endif

// A new file opened for writing, or null when anything has the name.
std::FILE* createNew(const std::string& path) {
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return noteSystemError(), nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return noteErrno(), nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
#endif
}

// ---- Test hook: the writes of the process counted, one stopped or failed ----

long envNumber(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atol(v) : 0;
}

struct WriteHook {
    long stopAt = envNumber("DF_TEST_STOP_AT_WRITE");
    long failAt = envNumber("DF_TEST_FAIL_AT_WRITE");
    const char* countFile = std::getenv("DF_TEST_COUNT_WRITES");
    long count = 0;
};

WriteHook writeHook;

void tellWriteCount() {
    if (std::FILE* f = std::fopen(writeHook.countFile, "w")) {
        std::fprintf(f, "%ld\n", writeHook.count);
        std::fclose(f);
    }
}

// Read once, as the program starts.
bool armWriteHook() {
    if (writeHook.countFile) std::atexit(tellWriteCount);
    return writeHook.stopAt > 0 || writeHook.failAt > 0 || writeHook.countFile;
}

const bool writeHookOn = armWriteHook();

// False when the hook fails this write (EIO); the process ends here when it
// stops at it, before the bytes are written and without any cleanup.
bool hookLetsWrite() {
    const long n = ++writeHook.count;
    if (n == writeHook.stopAt) std::_Exit(99);
    if (n != writeHook.failAt) return true;
    errno = EIO;
    return false;
}

// One branch when the hook is off.
inline bool writeGoesOn() { return !writeHookOn || hookLetsWrite(); }

}  // namespace

std::string lastFileError() {
#ifdef _WIN32
    if (lastError.systemValue) return systemErrorText(lastError.systemValue);
#endif
    return lastError.errnoValue ? std::strerror(lastError.errnoValue) : "";
}

void clearFileError() { lastError = {}; }

bool File::open(const std::string& path, Mode mode) {
    close();
    if (mode == CreateNew) {
        f_ = createNew(path);
        return f_ != nullptr;
    }
    const char* m = mode == Read ? "rb" : mode == Write ? "wb" : "r+b";
    f_ = std::fopen(path.c_str(), m);
    return f_ != nullptr || noteErrno();
}

void File::unbuffered() {
    if (f_) std::setvbuf(f_, nullptr, _IONBF, 0);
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
    if (!writeGoesOn()) return noteErrno(), 0;
    const std::size_t written = std::fwrite(buf, 1, n, f_);
    if (written < n) noteErrno();
    return written;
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

bool File::flush() { return f_ && ((writeGoesOn() && std::fflush(f_) == 0) || noteErrno()); }

bool File::sync() {
    if (!flush()) return false;
#ifdef _WIN32
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f_)))) != 0 || noteSystemError();
#else
    return ::fsync(::fileno(f_)) == 0 || noteErrno();
#endif
}

bool copyFileInto(const std::string& from, File& to) {
    File in(from, File::Read);
    if (!in) return false;
    in.unbuffered();
#ifndef _WIN32
    // The copy takes the file's permissions (a new file has the umask's).
    struct stat st;
    if (::fstat(::fileno(in.f_), &st) == 0) ::fchmod(::fileno(to.f_), st.st_mode & 07777);
#endif
    std::vector<std::uint8_t> buf(64u << 10);
    for (;;) {
        const std::size_t n = in.read(buf.data(), buf.size());
        if (n > 0 && to.write(buf.data(), n) != n) return false;
        if (n < buf.size()) return true;
    }
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    return readFilePrefix(path, SIZE_MAX);
}

std::optional<std::vector<std::uint8_t>> readFilePrefix(const std::string& path, std::size_t limit) {
    File f(path, File::Read);
    if (!f) return std::nullopt;
    // One read of the size the file has; the loop is for a file that tells
    // no size.
    const std::int64_t size = f.size();
    std::vector<std::uint8_t> out(std::min<std::size_t>(limit, size > 0 ? static_cast<std::size_t>(size) : 0));
    out.resize(f.read(out.data(), out.size()));
    if (size > 0) return out;
    std::uint8_t buf[65536];
    while (out.size() < limit) {
        const std::size_t want = std::min(sizeof buf, limit - out.size());
        const std::size_t n = f.read(buf, want);
        out.insert(out.end(), buf, buf + n);
        if (n < want) break;
    }
    return out;
}

namespace {

// The folder part of a path, with its last separator ("" for a bare name;
// "C:" for a name on a drive's current folder).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos) return path.substr(0, slash + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

#ifndef _WIN32
bool sameIgnoringCase(const std::string& a, const std::string& b) { return equalIgnoringAsciiCase(a, b); }

// The name of the entry of `folder` that Windows would take for `name`: the
// name itself when it is there, else one that differs only in the case of
// its letters.
std::optional<std::string> entryNamed(const std::string& folder, const std::string& name) {
    struct stat st;
    if (::stat((folder + name).c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry != "." && entry != ".." && sameIgnoringCase(entry, name)) {
            found = entry;
            break;
        }
    }
    ::closedir(dir);
    return found;
}
#endif

}  // namespace

bool fileExists(const std::string& path) {
    File f(path, File::Read);
    return f.isOpen();
}

std::optional<std::string> existingName(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.empty()) return std::nullopt;
#ifdef _WIN32
    // Windows compares names without regard to case; the entry found tells
    // the name as it is stored.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(h);
    return folderOf(path) + found.cFileName;
#else
    const std::optional<std::string> entry = entryNamed(folderOf(path), name);
    if (!entry) return std::nullopt;
    return folderOf(path) + *entry;
#endif
}

bool pathExists(const std::string& path) { return existingName(path).has_value(); }

std::optional<std::uint64_t> regularFileSize(const std::string& path) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return static_cast<std::uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
#else
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
#endif
}

namespace {

// The temporary files that exist now, as fixed buffers that a signal
// handler can walk: a slot's name is complete before `used` says so.
struct LiveTemp {
    volatile std::sig_atomic_t used = 0;
    char name[1024] = {};
};
LiveTemp liveTemps[32];

bool unlinkName(const char* path) {
#ifdef _WIN32
    return DeleteFileA(path) != 0;
#else
    return ::unlink(path) == 0;
#endif
}

}  // namespace

void noteLiveTemp(const std::string& path) {
    if (path.size() >= sizeof(LiveTemp::name)) return;
    for (LiveTemp& t : liveTemps) {
        if (t.used) continue;
        std::memcpy(t.name, path.c_str(), path.size() + 1);
        t.used = 1;
        return;
    }
}

void forgetLiveTemp(const std::string& path) {
    for (LiveTemp& t : liveTemps)
        if (t.used && path == t.name) t.used = 0;
}

void removeLiveTemps() {
    for (LiveTemp& t : liveTemps) {
        if (!t.used) continue;
        unlinkName(t.name);
        t.used = 0;
    }
}

bool removeFile(const std::string& path) {
    forgetLiveTemp(path);
    return unlinkName(path.c_str());
}

bool renameReplacing(const std::string& from, const std::string& to) {
    if (!writeGoesOn()) return noteErrno();
#ifdef _WIN32
    const bool moved =
        MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 || noteSystemError();
#else
    const bool moved = std::rename(from.c_str(), to.c_str()) == 0 || noteErrno();
#endif
    if (moved) forgetLiveTemp(from);
    return moved;
}

bool makeFolder(const std::string& path) {
#ifdef _WIN32
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
#else
    return ::mkdir(path.c_str(), 0777) == 0;
#endif
}

bool writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileAtomic(path, [&bytes](File& f) { return f.write(bytes); });
}

// Nothing of the user's is overwritten on the way, and a target name near
// the length limit still leaves room for the short name.
std::optional<std::string> createTempBeside(const std::string& path, File& f) {
    const std::string folder = folderOf(path);
    for (int i = 0; i < 1000; ++i) {
        const std::string tmp = folder + "~df" + std::to_string(i) + ".tmp";
        if (!pathExists(tmp) && f.open(tmp, File::CreateNew)) {
            noteLiveTemp(tmp);
            return tmp;
        }
    }
    return std::nullopt;
}

namespace {

// The folder's entries on the disk (Linux: a rename is kept only once its
// folder is synced; Windows' MOVEFILE_WRITE_THROUGH does this already).
void syncFolderOf(const std::string& path) {
#ifndef _WIN32
    const std::string folder = folderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)path;
#endif
}

bool isFolderOrDevice(const std::string& path) {
    return pathExists(path) && !regularFileSize(path);
}

}  // namespace

bool NewFile::open(const std::string& path, bool replace) {
    discard();
    clearFileError();
    path_ = path;
    if (file_.open(path, File::CreateNew)) {
        written_ = path;
        noteLiveTemp(path);
        return true;
    }
    if (!replace || !pathExists(path) || isFolderOrDevice(path)) return false;
    const std::optional<std::string> tmp = createTempBeside(path, file_);
    if (tmp) written_ = *tmp;
    return tmp.has_value();
}

bool NewFile::commit() {
    const bool stored = file_.flush();
    file_.close();
    if (!stored || (written_ != path_ && !renameReplacing(written_, path_))) {
        discard();
        return false;
    }
    forgetLiveTemp(written_);
    written_.clear();
    return true;
}

void NewFile::discard() {
    file_.close();
    if (!written_.empty()) removeFile(written_);
    written_.clear();
}

bool ReplacingFile::open(const std::string& target) {
    discard();
    clearFileError();
    // A device (/dev/null, a serial port) is written into: a file renamed
    // over its name would take the place of the device.
    inPlace_ = isFolderOrDevice(target);
    if (inPlace_) return file_.open(target, File::Write);
    const std::optional<std::string> tmp = createTempBeside(target, file_);
    if (!tmp) return false;
    target_ = target;
    temp_ = *tmp;
    return true;
}

bool ReplacingFile::commit() {
    if (inPlace_) {
        const bool flushed = file_.flush();
        file_.close();
        return flushed;
    }
    const bool synced = file_.sync();
    file_.close();
    if (!synced || !renameReplacing(temp_, target_)) {
        discard();
        return false;
    }
    temp_.clear();
    syncFolderOf(target_);
    return true;
}

void ReplacingFile::discard() {
    file_.close();
    if (!temp_.empty()) removeFile(temp_);
    temp_.clear();
}

bool writeFileAtomic(const std::string& path, const std::function<bool(File&)>& fill) {
    ReplacingFile out;
    return out.open(path) && fill(out.file()) && out.commit();
}

// ---- FileLock ----------------------------------------------------------------

namespace {

#ifdef _WIN32
bool tryLock(void* h, FileLock::Kind kind) {
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == FileLock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(static_cast<HANDLE>(h), flags, 0, 1, 0, &at) != 0;
}
#else
bool tryLock(int fd, FileLock::Kind kind) { return ::flock(fd, (kind == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0; }
#endif

}  // namespace

bool FileLock::take(const std::string& path, Kind kind, int waitMs) {
    release();
    const std::string name = path + ".dflock";
#ifdef _WIN32
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;
    handle_ = h;
    const auto locked = [&] { return tryLock(handle_, kind); };
#else
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return true;
    const auto locked = [&] { return tryLock(fd_, kind); };
#endif
    // Polled: the wait has an end on every system.
    for (int waited = 0;; waited += 50) {
        if (locked()) return true;
        if (waited >= waitMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    release();
    return false;
}

void FileLock::release() {
#ifdef _WIN32
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

}  // namespace df
