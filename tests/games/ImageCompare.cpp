// Compares a game's saved PNG with the expected image kept beside its test: same size, and every
// channel of every pixel (as 8-bit RGBA) within the tolerance (0: exact). Read with libpng, not
// with the player's own decoder, so a fault shared by the player's writer and reader cannot hide.
// Usage: image_compare ACTUAL EXPECTED TOLERANCE. Exit 0 when they match, 1 with the size or the
// differing pixels (count, the first few and the largest difference) on standard output, 2 when a
// file cannot be read.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Image {
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgba;
};

bool Read(const char* path, Image* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::printf("%s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out->width = image.width;
    out->height = image.height;
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        std::printf("%s: %s\n", path, image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: image_compare ACTUAL EXPECTED TOLERANCE\n");
        return 2;
    }
    Image actual, expected;
    if (!Read(argv[1], &actual) || !Read(argv[2], &expected)) return 2;
    const int tolerance = std::atoi(argv[3]);
    if (actual.width != expected.width || actual.height != expected.height) {
        std::printf("size %ux%u, expected %ux%u\n", actual.width, actual.height, expected.width,
                    expected.height);
        return 1;
    }
    long differing = 0;
    int largest = 0;
    for (png_uint_32 y = 0; y < actual.height; ++y)
        for (png_uint_32 x = 0; x < actual.width; ++x) {
            const png_byte* a = &actual.rgba[(size_t(y) * actual.width + x) * 4];
            const png_byte* e = &expected.rgba[(size_t(y) * actual.width + x) * 4];
            int worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(e[c])));
            if (worst <= tolerance) continue;
            if (differing < 5)
                std::printf("(%u, %u): %02x%02x%02x%02x, expected %02x%02x%02x%02x\n", x, y, a[0], a[1], a[2],
                            a[3], e[0], e[1], e[2], e[3]);
            ++differing;
            largest = std::max(largest, worst);
        }
    if (differing == 0) return 0;
    std::printf("%ld pixels differ by more than %d (at most %d)\n", differing, tolerance, largest);
    return 1;
}
