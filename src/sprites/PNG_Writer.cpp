/*
 * Encodes RGBA pixels into a temporary file and moves it onto the resolved save path once both the
 * encoding and the close have succeeded. write_png_file owns the path, the stream and the row
 * table, while Encode owns the libpng structures. Encode runs in numbered stages, so a long jump
 * out of libpng lands in one handler that still knows which message to print. Both functions share
 * that stage number, with -1 for success.
 */
#include "sprites/PNG_Writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Console.h"
#include "platform/FileAreas.h"

namespace {

constexpr size_t kPathCapacity = 2048;

enum WriteStage { kCreateWrite, kCreateInfo, kInitIo, kHeader, kRows, kEnd };
// Indexed by WriteStage, so the two lists must keep the same order.
constexpr const char* kStageErrors[] = {
    "[write_png_file] png_create_write_struct failed\n",
    "[write_png_file] png_create_info_struct failed\n",
    "[write_png_file] Error during init_io\n",
    "[write_png_file] Error during writing header\n",
    "[write_png_file] Error during writing bytes",
    "[write_png_file] Error during end of write",
};

// libpng does not allow its error callback to return; this one jumps to the setjmp in Encode.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep bytes, png_size_t length) {
    auto* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (std::fwrite(bytes, 1, length, file) != length) png_error(png, "write failed");
}
// Nothing to do here: the stream's buffer goes out at fclose, whose result write_png_file checks.
void PngFlush(png_structp) {}

// Encodes into the open file; the stage that failed (its line written), or -1.
int Encode(FILE* file, const void* pixels, int32_t width, int32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        g_DebugConsole->Output("%s", kStageErrors[kCreateWrite]);
        return kCreateWrite;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        g_DebugConsole->Output("%s", kStageErrors[kCreateInfo]);
        return kCreateInfo;
    }
    // Changed after setjmp and read after the jump back; without volatile its value there would be
    // indeterminate.
    volatile int stage = kInitIo;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        g_DebugConsole->Output("%s", kStageErrors[stage]);
        return stage;
    }
    png_set_write_fn(png, file, PngWrite, PngFlush);
    stage = kHeader;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = kRows;
    const size_t stride = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(static_cast<const uint8_t*>(pixels) + size_t(y) * stride);
    }
    png_write_image(png, rows);
    stage = kEnd;
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return -1;
}

}  // namespace

bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height) {
    char path[kPathCapacity];
    ResolveSavePath(path, sizeof path, fileName);
    if (!path[0] || !pixels) return false;
    CreateParentDirectory(path);

    // A unique name beside the target, so the rename stays on one file system.
    static std::atomic<uint32_t> counter{0};
    char temp[kPathCapacity + 32];
    std::snprintf(temp, sizeof temp, "%s.~%d-%u", path, int(getpid()), counter.fetch_add(1));
    // O_EXCL makes the open fail if the temporary name already exists, instead of writing into
    // that file.
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temp);
        return false;
    }
    // At least one slot is requested, because malloc(0) may return null and would pass for a lack
    // of memory.
    auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height > 0 ? height : 1)));
    int failed = rows ? Encode(file, pixels, width, height, rows) : int(kRows);
    if (!rows) g_DebugConsole->Output("%s", kStageErrors[kRows]);
    std::free(rows);
    // Buffered bytes may reach the disk only here, so a full disk can show up this late. The
    // second test keeps an encoder failure from being reported twice.
    if (std::fclose(file) != 0 && failed < 0) {
        g_DebugConsole->Output("%s", kStageErrors[kEnd]);
        failed = kEnd;
    }
    if (failed >= 0 || std::rename(temp, path) != 0) {
        unlink(temp);
        return false;
    }
    return true;
}
