// zelbrin-peer-stb: a peer of the conversion benchmark. stb_image reads a PSD file's composite
// (RGB documents only) and stb_image_write writes it as a PNG, as a whole process.
//
//   zelbrin-peer-stb IN.psd OUT.png
//
// Exit status: 0 converted; 1 the file was refused or the PNG not written; 2 usage.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelbrin-peer-stb IN.psd OUT.png\n");
    return 2;
  }
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels, 0);
  if (pixels == nullptr) {
    std::fprintf(stderr, "zelbrin-peer-stb: %s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  const int written = stbi_write_png(argv[2], width, height, channels, pixels, width * channels);
  stbi_image_free(pixels);
  if (written == 0) {
    std::fprintf(stderr, "zelbrin-peer-stb: %s: not written\n", argv[2]);
    return 1;
  }
  return 0;
}
