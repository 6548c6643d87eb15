// Whole files mapped copy-on-write. The block reads as the file, with a 0 byte after it, and
// takes writes, which stay the process's own: the file never changes. A page is read in when
// first touched, so what the process never reads takes none of its memory, and a page it writes
// becomes its own copy. The file must not shrink while it is mapped (pages past its new end could
// not be read).
#pragma once

#include <cstddef>
#include <cstdint>

// The file by resolved name (as the file areas give it); null when it does not open or map, is
// not a regular file or does not fit a 32-bit size. Freed with UnmapWholeFile (block, size).
char* MapWholeFile(const char* resolvedName, uint32_t* size);
void UnmapWholeFile(char* block, uint32_t size);

// Makes the pages under [at, at + size) of such a block the process's own copies before a small
// record among large blobs is read (a sprite's collision masks follow its record), or before a
// range is patched throughout. Reading one page of a mapped file maps the pages around it too,
// which would bring the blobs into memory with every record, and a page read first and written
// after is copied one page and one system call at a time; a page made one's own at once brings
// only itself. Memory that is no mapped file is left as it is. The pages taken last are
// remembered, so records side by side ask once. The loading thread only.
void OwnMappedPages(const void* at, size_t size);
