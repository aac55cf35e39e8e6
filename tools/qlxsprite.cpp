// The sprite-file converter: PNG frames to a sprite file and a sprite file back to
// PNG frames.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/png_image.h"
#include "tools/qlx_formats.h"

namespace {

// Encoding gathers all frames in memory in argument order and writes the sprite file once at the
// end, so a bad PNG stops the run before any output. Decoding loads the sprite file and the
// palette, checks each output name, then writes and lists the frames one by one. Errors travel as
// non-empty strings to main, which exits with 1 through fail, or with 2 after the usage text.
const char kUsage[] =
    "usage: qlxsprite encode [--palette <palette.pal>] <sprites.qlx> <frame.png>...\n"
    "       qlxsprite decode <sprites.qlx> <palette.pal> <prefix>\n"
    "encode writes one frame per PNG, in the order given: a palette-based PNG gives\n"
    "its colour numbers, any other is matched exactly against the palette file, and\n"
    "transparent pixels become colour 0. Frames are 1 to 255 pixels wide and 1 to 64\n"
    "high. decode writes <prefix>0.png, <prefix>1.png, ... with the palette's colours\n"
    "and lists each frame's collision rectangles.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "qlxsprite: %s\n", message.c_str());
  return 1;
}

std::string read_palette(const std::string& path, qlx::Bytes& palette) {
  if (std::string e = qlx::read_file(path, palette); !e.empty()) return e;
  // 256 entries of three bytes; the colour search in frame_from_png reads up to entry 255 and
  // relies on this size.
  if (palette.size() != 768)
    return path + ": a palette file holds 768 bytes; this one " + std::to_string(palette.size());
  return {};
}

// The palette may be null, which matters only for a PNG that is not palette-based; an indexed one
// never looks at it.
std::string frame_from_png(const std::string& path, const qlx::Bytes* palette, qlx::Frame& frame) {
  io::PngImage png;
  if (std::string e = io::read_png(path, png); !e.empty()) return e;
  if (png.width > 255 || png.height > 64)
    return path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
           " is larger than a frame's 255 x 64";
  frame.width = png.width;
  frame.height = png.height;
  // Filled with 0 so that the transparent pixels skipped below are already colour 0.
  frame.pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
  if (png.indexed) {
    frame.pixels = png.pixels;
    return {};
  }
  if (!palette) return path + ": not palette-based; give the palette with --palette";
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint8_t* px = &png.pixels[i * png.channels];
    // Alpha 127 and below is transparent; 128 and above is matched as a solid colour.
    if (png.channels == 4 && px[3] < 128) continue;
    int index = -1;
    // The search starts at 1 because 0 stands for transparent: a solid pixel whose colour is only
    // in entry 0 is refused. Of equal entries the lowest number wins.
    for (int c = 1; c < 256 && index < 0; ++c)
      if (std::memcmp(&(*palette)[3 * c], px, 3) == 0) index = c;
    if (index < 0) {
      char where[128];
      // The position is column, then row, from 0: in a frame 100 wide, pixel 250 is (50, 2).
      std::snprintf(where, sizeof where, ": the colour %d, %d, %d at (%zu, %zu) is not in the palette", px[0],
                    px[1], px[2], i % png.width, i / png.width);
      return path + where;
    }
    frame.pixels[i] = static_cast<uint8_t>(index);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "encode") {
    size_t next = 1;
    qlx::Bytes palette;
    bool have_palette = false;
    if (args[1] == "--palette") {
      // With the option, five arguments are the least: encode, --palette, the palette, the output
      // and one frame.
      if (args.size() < 5) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      if (std::string e = read_palette(args[2], palette); !e.empty()) return fail(e);
      have_palette = true;
      next = 3;
    }
    // From here next points at the first frame, which both the input list and the loop below start
    // from.
    const std::string out = args[next++];
    std::vector<std::string> inputs(args.begin() + next, args.end());
    // The palette counts as an input too, so the output can't overwrite it.
    if (have_palette) inputs.push_back(args[2]);
    if (std::string e = qlx::check_output_is_no_input(out, inputs); !e.empty()) return fail(e);
    // Catches a forgotten sprite file name, where the first frame would be taken as the output.
    if (std::string e = qlx::check_output_is_no_png(out, "a sprite file"); !e.empty())
      return fail(e + " (the sprite file's name comes first, then the frames)");
    std::vector<qlx::Frame> frames;
    for (; next < args.size(); ++next) {
      qlx::Frame frame;
      if (std::string e = frame_from_png(args[next], have_palette ? &palette : nullptr, frame); !e.empty())
        return fail(e);
      frames.push_back(std::move(frame));
    }
    qlx::Bytes file;
    if (std::string e = qlx::encode_sprite_file(frames, file); !e.empty()) return fail(e);
    if (std::string e = qlx::write_file(out, file); !e.empty()) return fail(e);
    return 0;
  }
  if (args.size() == 4 && args[0] == "decode") {
    qlx::Bytes file, palette;
    std::vector<qlx::Frame> frames;
    if (std::string e = qlx::read_file(args[1], file); !e.empty()) return fail(e);
    if (std::string e = qlx::decode_sprite_file(file, frames); !e.empty()) return fail(args[1] + ": " + e);
    if (std::string e = read_palette(args[2], palette); !e.empty()) return fail(e);
    // A separate pass before the writing loop, so that a clash at a later frame is found before
    // the first PNG is written.
    for (size_t i = 0; i < frames.size(); ++i)
      if (std::string e = qlx::check_output_is_no_input(args[3] + std::to_string(i) + ".png", {args[1], args[2]});
          !e.empty())
        return fail(e);
    for (size_t i = 0; i < frames.size(); ++i) {
      const qlx::Frame& f = frames[i];
      const std::string path = args[3] + std::to_string(i) + ".png";
      // A failure here leaves the PNGs of the earlier frames in place.
      if (std::string e = io::write_png_indexed(path, f.width, f.height, f.pixels.data(), palette.data()); !e.empty())
        return fail(e);
      std::printf("frame %zu: %d x %d, %zu collision rectangles", i, f.width, f.height, f.rects.size());
      for (const qlx::Rect& r : f.rects) std::printf(" (%d, %d)-(%d, %d)", r.x1, r.y1, r.x2, r.y2);
      std::printf("\n");
    }
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
