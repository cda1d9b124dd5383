#pragma once
// The most memory a test program's operator new held at once since a mark, for the tests that
// check a long text is not copied on its way from a file to the screen: each copy of a text of
// a megabyte shows as a megabyte more at the peak.
//
// Include it in one source of a test program only: it replaces the global allocation
// functions (every form but the aligned ones, which stay paired with their own frees) with
// counting ones over malloc. What Qt and the C library allocate with malloc is not counted.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zt::test {

namespace heap_peak {
inline std::atomic<size_t> live{0}, peak{0}, mark{0};

inline void* Allocate(size_t size) noexcept {
    void* block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr)
        return nullptr;
    const size_t now = live += malloc_usable_size(block);
    for (size_t seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    return block;
}

inline void Free(void* block) noexcept {
    if (block == nullptr)
        return;
    live.fetch_sub(malloc_usable_size(block));
    std::free(block);
}
} // namespace heap_peak

// From here on the peak counts from what is held now.
inline void MarkHeapPeak() {
    heap_peak::mark = heap_peak::live.load();
    heap_peak::peak = heap_peak::mark.load();
}

// The most bytes held at once since the mark, above what was held at it.
inline size_t HeapPeakAboveMark() { return heap_peak::peak.load() - heap_peak::mark.load(); }

} // namespace zt::test

void* operator new(size_t size) {
    if (void* block = zt::test::heap_peak::Allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return zt::test::heap_peak::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return zt::test::heap_peak::Allocate(size); }
void operator delete(void* block) noexcept { zt::test::heap_peak::Free(block); }
void operator delete[](void* block) noexcept { zt::test::heap_peak::Free(block); }
void operator delete(void* block, size_t) noexcept { zt::test::heap_peak::Free(block); }
void operator delete[](void* block, size_t) noexcept { zt::test::heap_peak::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { zt::test::heap_peak::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { zt::test::heap_peak::Free(block); }
