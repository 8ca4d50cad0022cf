#include "util/big_buffer.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace df {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void BigBufferFree::operator()(std::uint8_t* p) const { std::free(p); }

BigBuffer bigBuffer(std::size_t n, [[maybe_unused]] bool hugePages) {
    if (n == 0) return BigBuffer(nullptr);
#if defined(__linux__)
    // From 1 MiB on, whole huge pages the kernel may back lazily (advice only:
    // without it the buffer is an ordinary one).
    if (hugePages && n >= kHugePage / 2) {
        const std::size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return BigBuffer(static_cast<std::uint8_t*>(p));
    }
#endif
    void* p = std::malloc(n);
    if (!p) throw std::bad_alloc();
    return BigBuffer(static_cast<std::uint8_t*>(p));
}

}  // namespace df
