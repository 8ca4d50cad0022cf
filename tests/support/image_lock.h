// The lock of an image file as another process holds it: flock on the lock
// file beside it (flock locks of two open files exclude each other as
// those of two processes do).
#pragma once

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/disks.h"

namespace df::test {

class HeldLock {
public:
    // `how`: LOCK_SH or LOCK_EX, taken at once.
    HeldLock(const std::string& img, int how) : fd_(::open((img + ".dflock").c_str(), O_RDWR | O_CREAT, 0666)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, how | LOCK_NB), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace df::test
