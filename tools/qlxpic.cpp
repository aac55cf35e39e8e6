// The picture converter: PNG pictures to packed GRAVENIX 6.0 pictures and back, the
// 768-byte palette file of either, the library's default palette as such a file, and a
// swatch of any palette: a PNG picture a paint program picks the palette's colours from.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "io/png_image.h"
#include "tools/qlx_formats.h"
#include "zeq/def_pal.h"  // the library's default palette

namespace {

// Converts between PNG pictures and packed pictures and extracts, writes or displays palettes, one
// command per run. main checks the output name first, then reads the input into a Picture, or into
// a bare palette for a swatch, and writes the result last, so an input that fails to read leaves
// the output untouched. The helpers return an empty string on success and a message otherwise,
// which main hands to fail. The exit status is 0 on success, 1 for a reported failure and 2 for a
// wrong command line.
const char kUsage[] =
    "usage: qlxpic encode [--no-menu-check] <picture.png> <picture.qlx>\n"
    "       qlxpic decode <picture.qlx> <picture.png>\n"
    "       qlxpic palette <picture.png|picture.qlx> <palette.pal>\n"
    "       qlxpic default-palette <palette.pal>\n"
    "       qlxpic swatch <palette.pal|picture.png|picture.qlx> <swatch.png>\n"
    "encode packs a picture of at most 256 colours and 4096 x 4096 pixels; a\n"
    "palette-based PNG keeps its colour numbers, and a warning names each pair of the\n"
    "game's title menu's colours whose contrast is below 3:1 (none with --no-menu-check,\n"
    "for a picture that is not the game's title). decode writes a palette-based PNG\n"
    "with the picture's palette. palette writes the 768-byte palette file.\n"
    "default-palette writes the library's default palette (pal_get_default) as one.\n"
    "swatch writes a palette-based 256 x 256 PNG of the palette's 256 colours, 16 a\n"
    "row, each a 16 x 16 square (colour n at column n % 16, row n / 16): a paint\n"
    "program picks colours from it, and pictures painted with its palette keep\n"
    "their colour numbers.\n";

// Returns 1, the exit status for a failure, so main can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "qlxpic: %s\n", message.c_str());
  return 1;
}

// A PNG as palette indexes: a palette-based file as it is, any other by giving each
// distinct colour the next free index in order of appearance.
std::string picture_from_png(const std::string& path, qlx::Picture& picture) {
  // Expects a Picture fresh from its constructor: for a PNG that is not palette-based, palette
  // entries past the last colour found are not written and keep their initial 0.
  io::PngImage png;
  if (std::string e = io::read_png(path, png); !e.empty()) return e;
  if (png.width > 4096 || png.height > 4096)
    return path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
           " is larger than a packed picture's 4096 x 4096";
  picture.width = png.width;
  picture.height = png.height;
  // Palette-based pixels are copied without renumbering, since the game draws with fixed colour
  // numbers and a new order would change which colour each number shows.
  if (png.indexed) {
    picture.pixels = png.pixels;
    picture.palette = png.palette;
    return {};
  }
  const std::vector<uint8_t> rgb = io::png_rgb_pixels(png);
  std::map<uint32_t, uint8_t> index_of;
  picture.pixels.resize(static_cast<size_t>(png.width) * png.height);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    // Packs the three components into one map key: 255, 128, 0 becomes 0xFF8000. Equal keys
    // therefore mean exactly equal colours; near ones are not merged.
    const uint32_t key = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    auto found = index_of.find(key);
    if (found == index_of.end()) {
      // Tested before the new index is made, so indexes run from 0 to 255 and the cast to uint8_t
      // cannot wrap. A picture with exactly 256 colours passes; the 257th distinct colour ends the
      // conversion.
      if (index_of.size() == 256) return path + ": more than 256 colours; a packed picture holds 256";
      const uint8_t index = static_cast<uint8_t>(index_of.size());
      found = index_of.emplace(key, index).first;
      // The palette holds three bytes per entry, so index 5 fills bytes 15 to 17.
      std::memcpy(&picture.palette[3 * index], &rgb[3 * i], 3);
    }
    picture.pixels[i] = found->second;
  }
  return {};
}

std::string picture_from_qlx(const std::string& path, qlx::Picture& picture) {
  qlx::Bytes file;
  if (std::string e = qlx::read_file(path, file); !e.empty()) return e;
  // decode_picture sees only bytes, so the path is put in front of its message here.
  if (std::string e = qlx::decode_picture(file, picture); !e.empty()) return path + ": " + e;
  return {};
}

// The swatch: colour n fills the 16 x 16 square at column n % 16, row n / 16.
constexpr int kSwatchCell = 16;
// 16 squares of 16 pixels make a side of 256, and 16 x 16 squares give one for each of the 256
// palette entries.
constexpr int kSwatchSide = 16 * kSwatchCell;

// Decides by content, not by file name, and compares just the first four bytes of the PNG
// signature. An unreadable file also gives false; the caller then goes on to picture_from_qlx,
// whose own read reports the error.
bool looks_like_png(const std::string& path) {
  qlx::Bytes head;
  if (!qlx::read_file(path, head, 64u << 20).empty() || head.size() < 8) return false;
  return std::memcmp(head.data(), "\x89PNG", 4) == 0;
}

// A palette from a palette file (exactly 768 bytes), a PNG picture or a packed picture.
std::string palette_from_any(const std::string& path, qlx::Bytes& palette) {
  qlx::Bytes file;
  if (std::string e = qlx::read_file(path, file); !e.empty()) return e;
  // The size alone decides, before the content is looked at: whatever file holds exactly 768 bytes
  // is taken as a palette. Other sizes must decode as a picture.
  if (file.size() == 768) {
    palette = file;
    return {};
  }
  qlx::Picture picture;
  std::string e = looks_like_png(path) ? picture_from_png(path, picture) : picture_from_qlx(path, picture);
  if (!e.empty()) return e + " (nor is it a 768-byte palette file)";
  palette = picture.palette;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only a picture that becomes the game's title needs its menu's colours checked.
  bool menu_check = true;
  // Removing the option leaves the same three arguments as a plain encode, so the count check and
  // the positions below hold for both forms. It is recognised only directly after the command.
  if (args.size() == 4 && args[0] == "encode" && args[1] == "--no-menu-check") {
    menu_check = false;
    args.erase(args.begin() + 1);
  }
  // Handled before the count check because this command has an output but no input, which is also
  // why there is no comparison with an input.
  if (args.size() == 2 && args[0] == "default-palette") {
    const std::string& out = args[1];
    if (std::string e = qlx::check_output_is_no_png(out, "a palette file"); !e.empty()) return fail(e);
    if (std::string e = qlx::write_file(out, qlx::Bytes(__zeq_pal, __zeq_pal + 768)); !e.empty()) return fail(e);
    return 0;
  }
  if (args.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = args[0], in = args[1], out = args[2];
  // Done before the input is read, so a repeated name is refused while the input is still whole.
  if (std::string e = qlx::check_output_is_no_input(out, {in}); !e.empty()) return fail(e);
  // Only these two commands write something other than a PNG; decode and swatch are meant to write
  // one, so the check would refuse their normal output names.
  if (command == "encode" || command == "palette") {
    const char* what = command == "encode" ? "a packed picture" : "a palette file";
    if (std::string e = qlx::check_output_is_no_png(out, what); !e.empty()) return fail(e);
  }
  qlx::Picture picture;
  if (command == "encode") {
    if (std::string e = picture_from_png(in, picture); !e.empty()) return fail(e);
    // The picture is written before the contrast check. Warnings go to stderr and leave the exit
    // status at 0, so a low contrast does not stop a conversion.
    if (std::string e = qlx::write_file(out, qlx::encode_picture(picture)); !e.empty()) return fail(e);
    // As a title picture its palette colours the menu and the quit dialog.
    if (menu_check)
      for (const std::string& w : qlx::menu_contrast_warnings(picture))
        std::fprintf(stderr, "qlxpic: warning: %s: as the title, %s\n", out.c_str(), w.c_str());
    return 0;
  }
  if (command == "decode") {
    if (std::string e = picture_from_qlx(in, picture); !e.empty()) return fail(e);
    if (std::string e = io::write_png_indexed(out, picture.width, picture.height, picture.pixels.data(),
                                              picture.palette.data());
        !e.empty())
      return fail(e);
    return 0;
  }
  if (command == "palette") {
    // Unlike swatch, this takes only pictures: a 768-byte palette file gets no special treatment
    // here.
    std::string e = looks_like_png(in) ? picture_from_png(in, picture) : picture_from_qlx(in, picture);
    if (!e.empty()) return fail(e);
    if (std::string w = qlx::write_file(out, picture.palette); !w.empty()) return fail(w);
    return 0;
  }
  if (command == "swatch") {
    qlx::Bytes palette;
    if (std::string e = palette_from_any(in, palette); !e.empty()) return fail(e);
    qlx::Bytes pixels(kSwatchSide * kSwatchSide);
    for (int y = 0; y < kSwatchSide; ++y)
      for (int x = 0; x < kSwatchSide; ++x)
        pixels[y * kSwatchSide + x] = static_cast<uint8_t>(y / kSwatchCell * 16 + x / kSwatchCell);
    if (std::string e = io::write_png_indexed(out, kSwatchSide, kSwatchSide, pixels.data(), palette.data()); !e.empty())
      return fail(e);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
