// Small image files made on the spot with the same libraries the decoders use, so the tests
// state every sample they expect and no sample image is kept in the tree.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace imagefiles {

using Bytes = std::vector<uint8_t>;

// ---- PNG ----

struct PngLayout {
    // EncodePng reads height times the packed row size from rows without checking, so the buffer
    // must match width, type and depth. Four 2-bit pixels need 1 byte per row, two 8-bit RGBA
    // pixels need 8. Filter bytes are not part of it.
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlace = false;
    Bytes rows;                        // the file's packed samples, rows one after another
    std::vector<png_color> palette;    // palette images
    Bytes paletteAlpha;                // tRNS of a palette image
    // Ignored when paletteAlpha is filled, since both end up in the same chunk and the palette
    // form is tried first.
    bool colourKey = false;            // tRNS of a grey or RGB image
    png_color_16 key{};
};

// libpng does not allow an error handler to return. Aborting means that EncodePng needs no setjmp,
// and an impossible layout stops the test program instead of yielding a broken file.
inline void PngAbort(png_structp, png_const_charp message) {
    std::fprintf(stderr, "test PNG encoder: %s\n", message);
    std::abort();
}

inline Bytes EncodePng(const PngLayout& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngAbort, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands back &out as the io pointer, and the first callback appends to it. The second
    // is the flush callback, with nothing to do for memory.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty()) {
        // May hold fewer entries than the palette; just those given are written.
        png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    } else if (s.colourKey) {
        png_color_16 key = s.key;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Asked of libpng after the header is set, so sub-byte depths round up to whole bytes: 3
    // pixels of 1 bit take 1 byte.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(size_t(s.height));
    for (int y = 0; y < s.height; ++y) rows[size_t(y)] = const_cast<png_bytep>(s.rows.data() + size_t(y) * rowBytes);
    // Takes the full rows top to bottom even for an interlaced file, because png_write_image makes
    // the Adam7 passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// 8-bit RGBA pixels of a w x h image whose pixel (x, y) is {x * 40 + y, y * 50 + x, x ^ y * 7, 255 - x - y}.
inline Bytes Gradient(int w, int h) {
    Bytes px;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The casts wrap modulo 256: at x = 7, y = 0 the value 280 becomes 24. Pixel (1, 2) is
            // {42, 101, 15, 252}.
            px.push_back(uint8_t(x * 40 + y));
            px.push_back(uint8_t(y * 50 + x));
            px.push_back(uint8_t(x ^ (y * 7)));
            px.push_back(uint8_t(255 - x - y));
        }
    }
    return px;
}

// rgba must hold w * h * 4 bytes, as Gradient returns for the same size.
inline Bytes RgbaPng(int w, int h, const Bytes& rgba, bool interlace = false) {
    PngLayout s;
    s.width = w;
    s.height = h;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.interlace = interlace;
    s.rows = rgba;
    return EncodePng(s);
}

// ---- JPEG ----

// components 1 (grey), 3 (RGB) or 4 (CMYK, stored as given).
inline Bytes EncodeJpeg(int w, int h, int components, const Bytes& samples, int quality = 95, bool progressive = false) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be set before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Null and 0 make jpeg_mem_dest allocate the output itself and enlarge it as needed, hence the
    // std::free at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    // Must be set before jpeg_set_defaults, which picks the file's colour space from it.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // Drops the chroma subsampling that the defaults use for colour images, so neighbouring pixels
    // do not share colour and the decoded values stay near the input. It has to follow
    // jpeg_set_defaults, which fills comp_info.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The library advances next_scanline. For 16 RGB pixels per row, row 2 starts at byte 2 *
        // 16 * 3 = 96.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * size_t(w) * size_t(components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Valid after jpeg_finish_compress, which writes the last bytes and sets buffer and size.
    // Destroying the compressor leaves the buffer to the caller.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ---- GIF ----

struct GifFrame {
    // The tests fill these by position, so the order of the fields matters. indices must hold
    // width * height entries, and the frame may reach beyond the screen.
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<GifColorType> localColours;  // empty: none
    int transparent = -1;                    // a graphic control extension when not -1
    bool interlace = false;
    Bytes indices;                           // rows top first
    int disposal = 0;                        // with a graphic control extension when not 0
};

struct GifLayout {
    int width = 1, height = 1;
    std::vector<GifColorType> globalColours;  // empty: none
    std::vector<GifFrame> frames;
};

inline Bytes EncodeGif(const GifLayout& s) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            auto* o = static_cast<Bytes*>(g->UserData);
            o->insert(o->end(), data, data + n);
            // giflib takes any other count than n as a failed write.
            return n;
        },
        &error);
    // Must come before the screen descriptor, which writes the signature. True selects GIF89a, the
    // version that has graphic control extensions.
    EGifSetGifVersion(gif, true);
    auto map = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
        if (colours.empty()) return nullptr;
        // GifMakeMapObject accepts just powers of two, so five colours become eight, the last
        // three black. An empty list gives null, meaning no table.
        int size = 2;
        while (size < int(colours.size())) size *= 2;
        std::vector<GifColorType> padded(colours);
        padded.resize(size_t(size), GifColorType{0, 0, 0});
        return GifMakeMapObject(size, padded.data());
    };
    ColorMapObject* global = map(s.globalColours);
    EGifPutScreenDesc(gif, s.width, s.height, 8, 0, global);
    for (const GifFrame& f : s.frames) {
        if (f.transparent >= 0 || f.disposal != 0) {
            // Disposal sits from bit 2 up and bit 0 says that the index is valid: disposal 3 alone
            // gives 12, a transparent index alone gives 1.
            const GifByteType flags = GifByteType((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0));
            const GifByteType gce[4] = {flags, 0, 0, GifByteType(f.transparent >= 0 ? f.transparent : 0)};
            // Applies to the image that follows, so it is written before the image descriptor.
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        ColorMapObject* local = map(f.localColours);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        std::vector<int> order;
        if (f.interlace) {
            for (int pass = 0; pass < 4; ++pass) {
                // A height of 10 gives the order 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
                // giflib just sets the interlace flag, so the rows must be sent in this order
                // here.
                static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
            }
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width)), f.width);
        }
        // giflib keeps its own copy of the table, so this one is released after each frame; null
        // is accepted.
        GifFreeMapObject(local);
    }
    GifFreeMapObject(global);
    // Writes the trailer byte, so out is complete after this call and not before.
    EGifCloseFile(gif, &error);
    return out;
}

}  // namespace imagefiles
