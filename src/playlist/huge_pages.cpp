#include "playlist/huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <new>

namespace velto::huge_pages {

void advise([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    // Only a hint: where the system refuses (no large pages configured), the memory works as before.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void* allocate(std::size_t bytes) {
    void* data = ::operator new(bytes, std::align_val_t(page));
    advise(data, bytes);
    return data;
}

void release(void* data, std::size_t bytes) noexcept { ::operator delete(data, bytes, std::align_val_t(page)); }

}  // namespace velto::huge_pages
