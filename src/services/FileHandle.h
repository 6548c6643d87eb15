// Files as games see them: never a stream on the disk, but the whole file read into a grow
// buffer when it is opened; reads, writes and seeks work on that buffer, and a handle opened for
// writing puts its bytes into the save area when it is closed. The mode's letters are the C
// library's (t r w a +), tested wherever they stand:
//   r or a  the file is read whole, from the bundle area, else from the save area;
//   w, a, + the handle is saved at close, up to the highest position written ("a" starts at
//           the end, so the whole file is kept; "w" alone starts empty even when the file exists);
//   t       a UTF-8 byte-order mark at the start is skipped.
// A file read from the bundle area and written is saved into the save area. A handle that read
// an existing file and was never written is not saved, so the file keeps its bytes.
// The data's length is the handle's own: the buffer grows by doubling, so writing a byte at a
// time stays linear. Single owner; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

struct FileHandle {
    IBuffer* buffer;  // grow kind, alignment 1, owned; its size is the capacity
    int32_t length;    // bytes of data
    int32_t position;  // may lie past the data
    int32_t used;      // the highest position written (at most the length)
    uint8_t text;
    uint8_t saveAtClose;
    uint8_t readExisting;  // the bytes came from a file
    uint8_t written;
    char* path;  // where to save; null for a handle that only reads
};

// Null when a reading mode finds the file in neither area (and the mode writes nothing), or
// when the file is there but cannot be held in a buffer (2 GB and more).
FileHandle* OpenFileHandle(const char* name, const char* mode);
// A handle over a copy of the bytes, with no path: it reads and is never saved.
FileHandle* OpenFileHandleOnBytes(const void* bytes, size_t count, bool text);
// Saves when the handle wrote (see above), then frees everything. A save that fails is reported
// on the debug console with the file's name; the result tells whether nothing was lost.
bool CloseFileHandle(FileHandle* handle);

// Up to size x count bytes at the position, never past the data; advances. The bytes read.
int32_t FileHandleRead(void* destination, int32_t elementSize, int32_t count, FileHandle* handle);
// size x count bytes at the position, growing the data (a gap left by a seek reads as zeros).
int32_t FileHandleWrite(const void* source, int32_t elementSize, int32_t count, FileHandle* handle);
// Writes the text, each LF that does not follow a CR as CR LF (an LF at the start counts as not
// following one); the bytes written after that change.
int32_t FileHandleWriteText(FileHandle* handle, const char* text);
// The byte at the position, advancing; at or past the end the position still moves on and the
// answer is 0xFF.
int32_t FileHandleGetByte(FileHandle* handle);
// Skips white space, then converts the longest number at the position that lies inside the data,
// in the "C" locale whatever the process's locale (hexadecimal, infinity and NaN forms too), and
// moves past it; the characters used, 0 with `value` 0 when there is no number.
int32_t FileHandleReadReal(FileHandle* handle, double* value);
// Origin 0 from the start, 1 from the position, 2 back from the end; another origin leaves the
// position. A position below 0 becomes 0. The new position.
int32_t FileHandleSeek(FileHandle* handle, int32_t offset, int32_t origin);
int32_t FileHandleTell(const FileHandle* handle);
int32_t FileHandleSize(const FileHandle* handle);
bool FileHandleAtEnd(const FileHandle* handle);
// At the end, or before a CR or LF; the position does not move.
bool FileHandleAtLineEnd(const FileHandle* handle);
