/*
 * Saves an RGBA buffer as a PNG file with libpng and reports any failure as false. pngSave checks
 * its input, opens the file and creates the libpng structures in a WriteState, whose destructor
 * frees whatever was made on every return path. encodeFrom makes the libpng calls under setjmp, so
 * that a libpng error jumps back and becomes false.
 */
#include "PngWriter.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace
{

// libpng warnings are dropped.
void quietWarning(png_structp, png_const_charp) {}

// A failed write is reported by pngSave's result, not on the standard error stream.
void quietError(png_structp png, png_const_charp)
{
    // Jumps back to the setjmp in encodeFrom, because a libpng error handler must not return.
    png_longjmp(png, 1);
}

struct WriteState
{
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    // The info struct is freed along with png when it was made. The file is closed here only when
    // pngSave has not already closed it.
    ~WriteState()
    {
        if (png != nullptr)
        {
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        }
        if (file != nullptr)
        {
            std::fclose(file);
        }
    }
};

bool encodeFrom(WriteState& s, std::vector<png_bytep>& rows, unsigned int width, unsigned int height)
{
    // setjmp returns nonzero when quietError jumps back from any of the libpng calls below. The
    // write is then abandoned and the result is false.
    if (setjmp(png_jmpbuf(s.png)))
    {
        return false;
    }
    png_init_io(s.png, s.file);
    png_set_IHDR(s.png, s.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    png_write_image(s.png, rows.data());
    png_write_end(s.png, nullptr);
    return true;
}

} // namespace

bool pngSave(const std::string& file, const uint8_t* rgba, unsigned int width, unsigned int height)
{
    if (rgba == nullptr || width == 0 || height == 0)
    {
        return false;
    }
    WriteState s;
    s.file = std::fopen(file.c_str(), "wb");
    if (s.file == nullptr)
    {
        return false;
    }
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (s.png == nullptr)
    {
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr)
    {
        return false;
    }
    // Row y starts y * width * 4 bytes into the buffer, so with width 3, row 2 starts at byte 24.
    // The size_t cast keeps the product from overflowing unsigned int, and libpng takes non-const
    // row pointers.
    std::vector<png_bytep> rows(height);
    for (unsigned int y = 0; y < height; ++y)
    {
        rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
    }
    const bool written = encodeFrom(s, rows, width, height);
    // fclose is checked too, because buffered bytes are only written out there. s.file is cleared
    // either way so the destructor does not close it a second time.
    if (std::fclose(s.file) != 0)
    {
        s.file = nullptr;
        return false;
    }
    s.file = nullptr;
    return written;
}
