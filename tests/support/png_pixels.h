// Screenshots read back: a PNG the layer wrote (8-bit RGB) as pixels in the layer's own
// form (0x00BBGGRR, rows from the top), so that a test checks what a picture shows,
// not only that it was taken.
#pragma once
#include <png.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace zytest {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[(size_t)y * (size_t)width + (size_t)x]; }
    bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// False when the file cannot be read as a PNG.
inline bool ReadPicture(const std::string &path, Picture *out) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(f);
        return false;
    }
    volatile bool ok = false;   // set after the setjmp, read after a longjmp
    std::vector<unsigned char> row;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        out->width = (int)png_get_image_width(png, info);
        out->height = (int)png_get_image_height(png, info);
        out->px.assign((size_t)out->width * (size_t)out->height, 0);
        row.resize(png_get_rowbytes(png, info));
        for (int y = 0; y < out->height; y++) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < out->width; x++)
                out->px[(size_t)y * (size_t)out->width + (size_t)x] =
                    (uint32_t)row[(size_t)x * 3] | (uint32_t)row[(size_t)x * 3 + 1] << 8 |
                    (uint32_t)row[(size_t)x * 3 + 2] << 16;
        }
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return ok;
}

}  // namespace zytest
