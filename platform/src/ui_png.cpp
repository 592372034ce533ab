// Screenshots: the screen's pixels (as the real window shows them, when there is one) written as an 8-bit RGB PNG with libpng.
#include "ui_backend.h"
#include "ui_internal.h"
#include "zp_backend.h"

#include <png.h>
#include <stdio.h>

#include <vector>

bool SaveScreenshot(const char *pngPath) {
    if (!pngPath || !*pngPath) return false;
    int16_t w, h;
    const uint32_t *px = ScreenPixels(&w, &h);
    // A backend with a real window shows its own picture of the screen.
    std::vector<uint32_t> shown;
    const ZpBackend *b = zpui::CurrentBackend();
    if (px && b && b->readback) {
        shown.resize((size_t)w * h);
        if (b->readback(shown.data(), w, h)) px = shown.data();
    }
    if (!px) return false;
    FILE *f = fopen(pngPath, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        fclose(f);
        return false;
    }
    std::vector<unsigned char> row((size_t)w * 3);
    volatile bool ok = false;   // set after the setjmp, read after a longjmp
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                uint32_t p = px[(size_t)y * w + x];
                row[x * 3] = p & 0xFF;
                row[x * 3 + 1] = (p >> 8) & 0xFF;
                row[x * 3 + 2] = (p >> 16) & 0xFF;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (fclose(f) != 0) ok = false;
    if (!ok) remove(pngPath);
    return ok;
}
