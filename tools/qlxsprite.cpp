// The sprite-file converter: PNG frames to a sprite file, with each frame's collision
// rectangles, and a sprite file back to PNG frames with its rectangles listed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/png_image.h"
#include "tools/qlx_formats.h"
#include "zeq/def_pal.h"  // the library's default palette, for frames that are not palette-based

namespace {

// Builds a sprite file from PNG frames and their collision rectangles, or unpacks one into PNG
// frames and prints the rectangles. main picks the direction by the first argument and the
// argument count. encode collects options first, checks names and frame numbers next, then loads
// the frames and writes the file once they have all converted. decode loads the sprite file and
// palette and checks its output names before writing the first frame. Helpers return an empty
// string on success or a message, which fail prints; the exit status is 1 for such failures and 2
// for a wrong command line.
const char kUsage[] =
    "usage: qlxsprite encode [--palette <palette.pal>] [--bounds] [--rect <frame>:<x1>,<y1>,<x2>,<y2>]...\n"
    "                        <sprites.qlx> <frame.png>...\n"
    "       qlxsprite decode <sprites.qlx> <palette.pal> <prefix>\n"
    "encode writes one frame per PNG, in the order given: a palette-based PNG gives\n"
    "its colour numbers, any other is matched exactly against the palette file (the\n"
    "library's default palette without --palette), and transparent pixels become\n"
    "colour 0. Frames are 1 to 255 pixels wide and 1 to 64 high.\n"
    "Collision rectangles, relative to a frame's top-left pixel: --bounds gives every\n"
    "frame the rectangle around its opaque pixels; --rect adds one to frame <frame>\n"
    "(0 is the first PNG) or to every frame (all). (x1, y1) is the rectangle's top-left\n"
    "pixel and (x2, y2) the pixel just past its bottom-right one: 0,0,16,16 covers a\n"
    "16 x 16 frame, and two rectangles meet when they share a pixel.\n"
    "decode writes <prefix>0.png, <prefix>1.png, ... with the palette's colours\n"
    "and lists each frame's collision rectangles.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "qlxsprite: %s\n", message.c_str());
  return 1;
}

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The size check guarantees 256 entries of three bytes, which the colour search in frame_from_png
// and the PNG writing in decode rely on when they index up to entry 255.
std::string read_palette(const std::string& path, qlx::Bytes& palette) {
  if (std::string e = qlx::read_file(path, palette); !e.empty()) return e;
  if (palette.size() != 768)
    return path + ": a palette file holds 768 bytes; this one " + std::to_string(palette.size());
  return {};
}

// The palette is used only for a PNG that is not palette-based. palette_name serves the error
// message alone, so that it can say which palette was searched.
std::string frame_from_png(const std::string& path, const qlx::Bytes& palette, const std::string& palette_name,
                           qlx::Frame& frame) {
  io::PngImage png;
  if (std::string e = io::read_png(path, png); !e.empty()) return e;
  if (png.width > 255 || png.height > 64)
    return path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
           " is larger than a frame's 255 x 64";
  frame.width = png.width;
  frame.height = png.height;
  // Filling with 0 makes the frame transparent at first; the loop below can then simply skip
  // transparent pixels.
  frame.pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
  if (png.indexed) {
    // The colour numbers are taken over as they are, so pixels numbered 0 become transparent in
    // the sprite whatever colour the PNG gives that entry.
    frame.pixels = png.pixels;
    return {};
  }
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint8_t* px = &png.pixels[i * png.channels];
    // Sprites have no partial transparency, so alpha is cut at the middle: 127 leaves the pixel 0,
    // 128 makes it opaque and its colour must be found.
    if (png.channels == 4 && px[3] < 128) continue;
    int index = -1;
    // The search starts at 1 because index 0 means transparent: an opaque pixel whose colour
    // stands only at entry 0 is reported as not in the palette. When a colour occurs more than
    // once, the lowest index from 1 up wins.
    for (int c = 1; c < 256 && index < 0; ++c)
      if (std::memcmp(&palette[3 * c], px, 3) == 0) index = c;
    if (index < 0) {
      char where[160];
      // Turns the running index back into a position: in a frame 16 wide, pixel 37 is at (5, 2).
      // The palette's name is appended outside the fixed buffer because a path can be long.
      std::snprintf(where, sizeof where, ": the colour %d, %d, %d at (%zu, %zu) is not in ", px[0], px[1], px[2],
                    i % png.width, i / png.width);
      return path + where + palette_name;
    }
    frame.pixels[i] = static_cast<uint8_t>(index);
  }
  return {};
}

// One --rect: the frame it is for (-1 for every frame) and the rectangle.
struct RectOption {
  // Counts from 0 in the order of the PNG arguments. encode checks the upper end, since the number
  // of frames is not known while options are parsed.
  long frame;
  qlx::Rect rect;
  // The argument as typed, kept so that encode can quote it if the frame number turns out too
  // high.
  std::string text;
};

std::string parse_rect_option(const std::string& text, RectOption& option) {
  const size_t colon = text.find(':');
  // Without a colon substr returns the whole text, which is harmless because the next test rejects
  // that case before colon + 1 is used.
  const std::string which = text.substr(0, colon);
  if (colon == std::string::npos || which.empty())
    return "--rect " + text + ": give the frame first, as in --rect 0:0,0,16,16 or --rect all:0,0,16,16";
  if (which == "all") {
    option.frame = -1;
  } else if (which.size() <= 5 && which.find_first_not_of("0123456789") == std::string::npos) {
    option.frame = std::stol(which);
  } else {
    return "--rect " + text + ": the frame is a number (0 is the first PNG) or all";
  }
  option.text = text;
  if (std::string e = qlx::parse_rect(text.substr(colon + 1), option.rect); !e.empty()) return "--rect " + text + ": " + e;
  return {};
}

int encode(const std::vector<std::string>& args) {
  // Index 0 is the command itself; next moves over the options and then stands at the output name.
  size_t next = 1;
  qlx::Bytes palette(__zeq_pal, __zeq_pal + 768);
  std::string palette_name = "the default palette (or give one with --palette)";
  std::vector<std::string> palette_files;
  bool bounds = false;
  std::vector<RectOption> rects;
  // Options end at the first argument that does not begin with two dashes, so they must come
  // before the sprite file's name. An unknown option, or one lacking its value, ends in the usage
  // text.
  while (next < args.size() && args[next].rfind("--", 0) == 0) {
    const std::string& option = args[next];
    if (option == "--bounds") {
      bounds = true;
      ++next;
    } else if ((option == "--palette" || option == "--rect") && next + 1 < args.size()) {
      const std::string& value = args[next + 1];
      if (option == "--palette") {
        if (std::string e = read_palette(value, palette); !e.empty()) return fail(e);
        palette_name = value;
        // With --palette repeated, the last one supplies the colours, but the earlier files stay
        // listed too so that the output cannot overwrite them.
        palette_files.push_back(value);
      } else {
        RectOption r;
        if (std::string e = parse_rect_option(value, r); !e.empty()) return fail(e);
        rects.push_back(r);
      }
      next += 2;
    } else {
      return usage();
    }
  }
  // Needs the output name and at least one frame. next never passes args.size(), so the unsigned
  // subtraction cannot wrap.
  if (args.size() - next < 2) return usage();
  const std::string out = args[next++];
  std::vector<std::string> inputs(args.begin() + next, args.end());
  // Counted before the palette files join the list, which from then on serves only the comparison
  // with the output name.
  const size_t frame_count = inputs.size();
  inputs.insert(inputs.end(), palette_files.begin(), palette_files.end());
  if (std::string e = qlx::check_output_is_no_input(out, inputs); !e.empty()) return fail(e);
  if (std::string e = qlx::check_output_is_no_png(out, "a sprite file"); !e.empty())
    return fail(e + " (the sprite file's name comes first, then the frames)");
  // Rejects a frame number that is too high before a PNG is read: with 3 frames, 2 is the last
  // valid number. The -1 for every frame passes.
  for (const RectOption& r : rects)
    if (r.frame >= static_cast<long>(frame_count))
      return fail("--rect " + r.text + ": " +
                  (frame_count == 1 ? std::string("there is one frame, 0")
                                    : "there are " + std::to_string(frame_count) + " frames, 0 to " +
                                          std::to_string(frame_count - 1)));

  std::vector<qlx::Frame> frames;
  for (; next < args.size(); ++next) {
    qlx::Frame frame;
    if (std::string e = frame_from_png(args[next], palette, palette_name, frame); !e.empty()) return fail(e);
    qlx::Rect around;
    // A fully transparent frame gets no rectangle from --bounds. Being added here, the surrounding
    // rectangle comes before those given with --rect.
    if (bounds && qlx::opaque_bounds(frame, around)) frame.rects.push_back(around);
    frames.push_back(std::move(frame));
  }
  // Options are applied in command-line order, so a frame's rectangles keep that order too, and a
  // repeated option adds its rectangle again.
  for (const RectOption& r : rects)
    for (size_t f = 0; f < frames.size(); ++f)
      if (r.frame < 0 || static_cast<size_t>(r.frame) == f) frames[f].rects.push_back(r.rect);
  qlx::Bytes file;
  if (std::string e = qlx::encode_sprite_file(frames, file); !e.empty()) return fail(e);
  if (std::string e = qlx::write_file(out, file); !e.empty()) return fail(e);
  return 0;
}

int decode(const std::vector<std::string>& args) {
  qlx::Bytes file, palette;
  std::vector<qlx::Frame> frames;
  if (std::string e = qlx::read_file(args[1], file); !e.empty()) return fail(e);
  if (std::string e = qlx::decode_sprite_file(file, frames); !e.empty()) return fail(args[1] + ": " + e);
  if (std::string e = read_palette(args[2], palette); !e.empty()) return fail(e);
  // A separate pass over the names, so that a clash at frame 7 is found before frames 0 to 6 are
  // written.
  for (size_t i = 0; i < frames.size(); ++i)
    if (std::string e = qlx::check_output_is_no_input(args[3] + std::to_string(i) + ".png", {args[1], args[2]});
        !e.empty())
      return fail(e);
  // Frames are written one by one, so an error here leaves the earlier PNG files in place. A
  // frame's line is printed only after its file was written.
  for (size_t i = 0; i < frames.size(); ++i) {
    const qlx::Frame& f = frames[i];
    const std::string path = args[3] + std::to_string(i) + ".png";
    if (std::string e = io::write_png_indexed(path, f.width, f.height, f.pixels.data(), palette.data()); !e.empty())
      return fail(e);
    std::printf("frame %zu: %d x %d, %zu collision rectangle%s", i, f.width, f.height, f.rects.size(),
                f.rects.size() == 1 ? "" : "s");
    for (const qlx::Rect& r : f.rects) std::printf(" (%d, %d)-(%d, %d)", r.x1, r.y1, r.x2, r.y2);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Three arguments are only the minimum, since options take up places too; encode counts again
  // once it has passed them. decode has no options and needs exactly four.
  if (args.size() >= 3 && args[0] == "encode") return encode(args);
  if (args.size() == 4 && args[0] == "decode") return decode(args);
  return usage();
}
