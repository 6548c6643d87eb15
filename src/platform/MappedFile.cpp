#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The block's length: the file and at least one byte after it, in whole pages.
size_t MappedSpan(size_t length) { return (length + 1 + PageSize() - 1) / PageSize() * PageSize(); }

uintptr_t s_ownedFirst = 0, s_ownedEnd = 0;

}  // namespace

char* MapWholeFile(const char* resolvedName, uint32_t* size) {
    if (size) *size = 0;
    if (!resolvedName || !*resolvedName) return nullptr;
    const int fd = open(resolvedName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // The size travels as 32 bits; a larger file cannot be described to the caller.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || uint64_t(st.st_size) >= UINT32_MAX) {
        close(fd);
        return nullptr;
    }
    const size_t length = size_t(st.st_size);
    const size_t span = MappedSpan(length);
    // Anonymous zero pages first, the file over their start: the byte after the file is 0 even
    // when the file ends on a page boundary (the file's last page reads as 0 past its end).
    void* block = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block != MAP_FAILED && length > 0 &&
        mmap(block, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        munmap(block, span);
        block = MAP_FAILED;
    }
    close(fd);
    if (block == MAP_FAILED) return nullptr;
    if (size) *size = uint32_t(length);
    return static_cast<char*>(block);
}

void UnmapWholeFile(char* block, uint32_t size) {
    if (!block) return;
    const auto first = uintptr_t(block), end = first + MappedSpan(size);
    if (s_ownedFirst < end && s_ownedEnd > first) s_ownedFirst = s_ownedEnd = 0;
    munmap(block, MappedSpan(size));
}

void OwnMappedPages(const void* at, size_t size) {
    if (!at || size == 0) return;
    const uintptr_t page = PageSize();
    const uintptr_t first = uintptr_t(at) & ~(page - 1);
    if (size > UINTPTR_MAX - uintptr_t(at) - page) return;
    const uintptr_t last = (uintptr_t(at) + size + page - 1) & ~(page - 1);
    if (first >= s_ownedFirst && last <= s_ownedEnd) return;
    // Only a way to read less: where the system cannot do it (or the range is no mapped file)
    // the record reads as it would anyway.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    s_ownedFirst = first;
    s_ownedEnd = last;
}
