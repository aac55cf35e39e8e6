// The game's data formats as the tools read and write them: packed pictures, sprite
// files, font files, PSF console fonts and the project's glyph text. Every reader
// checks what it is given and reports a damaged file by a message (empty on success);
// none trusts a length it has not checked against the bytes it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qlx {

using Bytes = std::vector<uint8_t>;

// ---- Files --------------------------------------------------------------------------------
std::string read_file(const std::string& path, Bytes& bytes, size_t limit = 64u << 20);
// Through a temporary file renamed into place: a failed write leaves the old file.
std::string write_file(const std::string& path, const Bytes& bytes);
// The command lines' checks before anything is written: "" or a message naming the output.
// An output that is one of the inputs (the same device and inode when it exists, else the
// same name) is refused.
std::string check_output_is_no_input(const std::string& output, const std::vector<std::string>& inputs);
// A file that is not a PNG picture is never written under a .png name or over a PNG
// picture: that is an input whose place a forgotten output name took.
std::string check_output_is_no_png(const std::string& output, const std::string& what);
// gzip data is inflated, anything else handed back as it is.
std::string gunzip_if_compressed(const Bytes& in, Bytes& out, size_t limit = 64u << 20);

// ---- Packed pictures (GRAVENIX 6.0) -------------------------------------------------------
struct Picture {
  int width = 0, height = 0;     // 1 to 4096 each
  Bytes pixels;                  // width x height palette indexes, rows top to bottom
  Bytes palette = Bytes(768);    // 256 entries of red, green, blue
};
Bytes encode_picture(const Picture& picture);  // width and height must be 1 to 4096
// Pixels the data does not reach stay 0; pixels past the picture are dropped.
std::string decode_picture(const Bytes& file, Picture& picture);

// ---- The title menu's colours ---------------------------------------------------------------
// The title menu and the quit dialog draw with the title picture's palette: text in 32
// (menu entries), 9 (dialog lines, "F1 HELP") and 150 (answers), on 7 (the boxes' fill)
// or 0 (the highlight), and the caption "F1 HELP" in 9 straight on the picture at
// (13, 190)-(68, 197); the boxes' bevels are 27 (inner) to 31 (outer). A pair of text
// and background whose contrast ratio, as the display shows them, is below this is
// hard to read: one warning each.
constexpr double kMenuMinContrast = 3.0;
// The WCAG contrast ratio of two palette entries as the display shows them (each
// component shifted right by 2): 1 (the same) to 21 (black and white).
double displayed_contrast(const Bytes& palette, int a, int b);
std::vector<std::string> menu_contrast_warnings(const Picture& picture);

// ---- Sprite files ---------------------------------------------------------------------------
// A collision rectangle, relative to the frame's top-left pixel. Two rectangles meet when
// they overlap with a positive width and height, so (0, 0, w, h) covers exactly the
// pixels of a w x h frame: (x1, y1) is its top-left pixel, (x2, y2) the pixel just past
// its bottom-right one.
struct Rect {
  uint8_t x1, y1, x2, y2;
  bool operator==(const Rect&) const = default;
};
struct Frame {
  int width = 0, height = 0;  // 1 to 255 wide, 1 to 64 high
  Bytes pixels;               // width x height palette indexes, 0 transparent
  std::vector<Rect> rects;    // collision rectangles, relative to the top-left pixel
};
std::string encode_sprite_file(const std::vector<Frame>& frames, Bytes& file);
// The rectangle around a frame's opaque pixels, as above; false for a frame with none.
bool opaque_bounds(const Frame& frame, Rect& bounds);
// A rectangle as a command line gives it, "x1,y1,x2,y2", each 0 to 255, with x1 < x2 and
// y1 < y2: "" or a message saying what is wrong with it.
std::string parse_rect(const std::string& text, Rect& rect);
std::string decode_sprite_file(const Bytes& file, std::vector<Frame>& frames);

// ---- Fonts: 256 characters of 16 row bytes, bit 7 leftmost ----------------------------------
constexpr size_t kFontSize = 4096;
// A PSF1 or PSF2 font (already inflated), mapped to character codes through its
// Unicode table when it has one (code c is the character U+00c, as in ISO 8859-1),
// else glyph c is code c. Only fonts 8 or fewer pixels wide fit; rows past 16 are cut.
std::string font_from_psf(const Bytes& psf, Bytes& font, std::string& note);
// A character code: decimal (leading zeros too: "0101" is 101) or 0x hexadecimal; -1 if neither.
long parse_code(const std::string& text);
std::string font_from_glyph_text(const std::string& text, Bytes& font);
std::string glyph_text_from_font(const Bytes& font, int first_code, int last_code);

}  // namespace qlx
