#include "system/Picture.hpp"

#ifdef __EMSCRIPTEN__
#include <stb/stb_image.h>
#else
#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include "system/OpenLibrary.hpp"
#endif

#include <climits>
#include <memory>

namespace wr {

namespace {

constexpr std::string_view pngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view jpegSignature{"\xff\xd8\xff", 3};

DecodedPicture refused(std::string why) {
  DecodedPicture d;
  d.error = std::move(why);
  return d;
}

// From the header the decoder read, before any pixel is allocated: it may lie about its size.
std::string tooLarge(uint64_t w, uint64_t h, int side, int64_t pixels) {
  if (w > 0 && h > 0 && w <= uint64_t(side) && h <= uint64_t(side) && w * h <= uint64_t(pixels)) return "";
  return "the picture is " + std::to_string(w) + "x" + std::to_string(h) + " pixels, more than the limit of " +
         std::to_string(side) + " a side and " + std::to_string(pixels) + " in all";
}

#ifndef __EMSCRIPTEN__

// The decoders are opened with the first picture rather than at start: most runs (--help, a
// scenario, a level played offline) never see one, and each library is one more to map and bind.
struct Png {
  decltype(&png_image_begin_read_from_memory) begin_read_from_memory;
  decltype(&png_image_finish_read) finish_read;
  decltype(&png_image_free) image_free;
};

struct Jpeg {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateDecompress) CreateDecompress;
  decltype(&jpeg_mem_src) mem_src;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start_decompress;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish_decompress;
  decltype(&jpeg_destroy_decompress) destroy_decompress;
};

// Null with the reason in `why` when the library is missing or lacks what is used.
template <class Api, class Bind>
const Api* openDecoder(const char* file, std::string& why, Bind bind) {
  static std::string failed;
  static const Api* loaded = [&]() -> const Api* {
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      failed = std::string(file) + " cannot be loaded: " + dlerror();
      return nullptr;
    }
    static Api api;
    if (!bind(lib, api)) {
      failed = std::string("this ") + file + " lacks what the game uses";
      return nullptr;
    }
    return &api;
  }();
  why = failed;
  return loaded;
}

const Png* png(std::string& why) {
  return openDecoder<Png>("libpng16.so.16", why, [](void* lib, Png& p) {
    return bindSymbols(lib, "png_image_begin_read_from_memory", p.begin_read_from_memory, "png_image_finish_read",
                       p.finish_read, "png_image_free", p.image_free);
  });
}

const Jpeg* jpeg(std::string& why) {
  return openDecoder<Jpeg>("libjpeg.so.62", why, [](void* lib, Jpeg& j) {
    return bindSymbols(lib, "jpeg_std_error", j.std_error, "jpeg_CreateDecompress", j.CreateDecompress, "jpeg_mem_src",
                       j.mem_src, "jpeg_read_header", j.read_header, "jpeg_start_decompress", j.start_decompress,
                       "jpeg_read_scanlines", j.read_scanlines, "jpeg_finish_decompress", j.finish_decompress,
                       "jpeg_destroy_decompress", j.destroy_decompress);
  });
}

DecodedPicture decodePng(std::string_view bytes, int side, int64_t pixels) {
  std::string missing;
  const Png* lib = png(missing);
  if (!lib) return refused("PNG pictures cannot be read: " + missing);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!lib->begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return refused(std::string("the PNG could not be read: ") + image.message);
  if (std::string why = tooLarge(image.width, image.height, side, pixels); !why.empty()) {
    lib->image_free(&image);
    return refused(why);
  }
  image.format = PNG_FORMAT_RGBA;
  DecodedPicture d;
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  // A body cut short or damaged past its header fails here, with libpng's own reason.
  if (!lib->finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) {
    std::string why = std::string("the PNG could not be decoded: ") + image.message;
    lib->image_free(&image);
    return refused(why);
  }
  d.width = int(image.width);
  d.height = int(image.height);
  return d;
}

// libjpeg reports errors by a call that must not return: it jumps back to the decoder.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX] = {};
  int warnings = 0;
};

void onJpegError(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->back, 1);
}

// Warnings are how libjpeg reports data that is damaged or ends early, and it carries on
// with made-up pixels: for a picture from outside they refuse it like errors.
void onJpegMessage(j_common_ptr c, int level) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  if (level < 0 && e->warnings++ == 0) (*c->err->format_message)(c, e->message);
}

DecodedPicture decodeJpeg(std::string_view bytes, int side, int64_t pixels) {
  std::string missing;
  const Jpeg* lib = jpeg(missing);
  if (!lib) return refused("JPEG pictures cannot be read: " + missing);
  if (bytes.size() > ULONG_MAX) return refused("the JPEG is too large");
  // Held through pointers that setjmp leaves alone: locals changed after it are not to be trusted after a jump.
  auto out = std::make_unique<DecodedPicture>();
  auto errors = std::make_unique<JpegErrors>();
  auto info = std::make_unique<jpeg_decompress_struct>();
  info->err = lib->std_error(&errors->manager);
  errors->manager.error_exit = onJpegError;
  errors->manager.emit_message = onJpegMessage;
  if (setjmp(errors->back)) {
    lib->destroy_decompress(info.get());
    return refused(std::string("the JPEG could not be decoded: ") + errors->message);
  }
  // What jpeg_create_decompress stands for: the library checks the caller's version and sizes.
  lib->CreateDecompress(info.get(), JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  lib->mem_src(info.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  lib->read_header(info.get(), TRUE);
  if (std::string why = tooLarge(info->image_width, info->image_height, side, pixels); !why.empty()) {
    lib->destroy_decompress(info.get());
    return refused(why);
  }
  info->out_color_space = JCS_EXT_RGBA;
  lib->start_decompress(info.get());
  const size_t stride = size_t(info->output_width) * 4;
  out->pixels.resize(stride * info->output_height);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out->pixels.data() + stride * info->output_scanline;
    lib->read_scanlines(info.get(), &row, 1);
  }
  lib->finish_decompress(info.get());
  out->width = int(info->output_width);
  out->height = int(info->output_height);
  lib->destroy_decompress(info.get());
  if (errors->warnings > 0) return refused(std::string("the JPEG is damaged or cut short: ") + errors->message);
  return std::move(*out);
}

#else  // the browser build has no libpng or libjpeg of its own: stb, for these two formats only

DecodedPicture decodeWithStb(std::string_view bytes, int side, int64_t pixels) {
  if (bytes.size() > size_t(INT_MAX)) return refused("the picture is too large");
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, int(bytes.size()), &w, &h, &channels))
    return refused("the picture could not be read");
  if (std::string why = tooLarge(uint64_t(std::max(w, 0)), uint64_t(std::max(h, 0)), side, pixels); !why.empty())
    return refused(why);
  DecodedPicture d;
  stbi_uc* rgba = stbi_load_from_memory(data, int(bytes.size()), &d.width, &d.height, &channels, 4);
  if (!rgba || d.width != w || d.height != h) {
    stbi_image_free(rgba);
    return refused("the picture could not be decoded");
  }
  d.pixels.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
  stbi_image_free(rgba);
  return d;
}

#endif

}  // namespace

DecodedPicture decodePicture(std::string_view bytes, int maxSide, int64_t maxPixels) {
  const bool png = bytes.starts_with(pngSignature), jpeg = bytes.starts_with(jpegSignature);
  if (!png && !jpeg) return refused("the answer is not a picture the game reads (PNG or JPEG)");
#ifdef __EMSCRIPTEN__
  return decodeWithStb(bytes, maxSide, maxPixels);
#else
  return png ? decodePng(bytes, maxSide, maxPixels) : decodeJpeg(bytes, maxSide, maxPixels);
#endif
}

}  // namespace wr
