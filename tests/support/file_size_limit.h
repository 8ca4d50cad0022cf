// A full disk as a test meets it: a limit on the size of the files this
// process writes.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace df::test {

// While it lives, no file may grow past `bytes` (writes beyond fail with
// EFBIG even for root, as on a full disk); the signal that would end the
// process is ignored.
struct FileSizeLimit {
    rlimit was{};
    void (*handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &was);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit now{bytes, was.rlim_max};
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, handler);
    }
};

}  // namespace df::test
