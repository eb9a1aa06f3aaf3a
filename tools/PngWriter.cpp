#include "tools/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "canvas/ColorRef.h"

namespace tools {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string WritePng(const canvas::Surface& surface, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  const int32_t width = surface.Width();
  const int32_t height = surface.Height();
  // Found here rather than thrown: the picture may have taken all the memory there was.
  const std::unique_ptr<canvas::ColorRef[]> colours(
      new (std::nothrow) canvas::ColorRef[static_cast<size_t>(width)]);
  const std::unique_ptr<png_byte[]> row(new (std::nothrow)
                                            png_byte[static_cast<size_t>(width) * 3]);
  if (colours == nullptr || row == nullptr) {
    png_destroy_write_struct(&png, &info);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "the PNG could not be written";
  }
  png_init_io(png, file.get());
  // The pictures are large and written often: speed over size.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    surface.CopyRow(y, 0, width, colours.get());
    for (int32_t x = 0; x < width; ++x) {
      row[3 * x] = canvas::RedOf(colours[x]);
      row[3 * x + 1] = canvas::GreenOf(colours[x]);
      row[3 * x + 2] = canvas::BlueOf(colours[x]);
    }
    png_write_row(png, row.get());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return std::strerror(errno);
  return {};
}

}  // namespace tools
