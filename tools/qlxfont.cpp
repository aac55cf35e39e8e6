// The font builder: the game's 4096-byte font file from a PSF console font (PSF1 or
// PSF2, gzip-compressed or not) or from the project's glyph text, and glyph text
// back from either.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/qlx_formats.h"

namespace {

// Each command builds its whole result in memory and writes it as the last step, so an error on
// the way leaves the output file as it was. The checks on the output's name come before any input
// is read. Helpers hand back an empty string on success or a message, which main passes to fail.
// The exit status is 0 when done, 1 after a failure and 2 for a wrong command line.
const char kUsage[] =
    "usage: qlxfont psf <font.psf[.gz]> <font.fnt>\n"
    "       qlxfont text <glyphs.txt> <font.fnt>\n"
    "       qlxfont totext <font.fnt|font.psf[.gz]> <glyphs.txt> [<first code> <last code>]\n"
    "A PSF font must be 8 pixels wide or narrower; its Unicode table, when it has one,\n"
    "gives code c the glyph of U+00c (ISO 8859-1). totext writes codes 0 to 255 unless\n"
    "a range is given.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "qlxfont: %s\n", message.c_str());
  return 1;
}

// Notes about cut rows or missing characters go to stderr and do not count as failure.
std::string font_from_psf_file(const std::string& path, qlx::Bytes& font) {
  qlx::Bytes packed, psf;
  if (std::string e = qlx::read_file(path, packed); !e.empty()) return e;
  // Unlike read_file, the decoders do not know the path, so it is put in front here.
  if (std::string e = qlx::gunzip_if_compressed(packed, psf); !e.empty()) return path + ": " + e;
  std::string note;
  if (std::string e = qlx::font_from_psf(psf, font, note); !e.empty()) return path + ": " + e;
  if (!note.empty()) std::fprintf(stderr, "qlxfont: %s: %s\n", path.c_str(), note.c_str());
  return {};
}

// Leaves code unchanged when the text is no number or lies above 255.
bool parse_code(const char* text, int& code) {
  const long n = qlx::parse_code(text);
  if (n < 0 || n > 255) return false;
  code = static_cast<int>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1], in = argv[2], out = argv[3];
  if (std::string e = qlx::check_output_is_no_input(out, {in}); !e.empty()) return fail(e);
  if (std::string e = qlx::check_output_is_no_png(out, command == "totext" ? "glyph text" : "a font file"); !e.empty())
    return fail(e);
  qlx::Bytes font;
  if (command == "psf" && argc == 4) {
    if (std::string e = font_from_psf_file(in, font); !e.empty()) return fail(e);
  } else if (command == "text" && argc == 4) {
    qlx::Bytes text;
    if (std::string e = qlx::read_file(in, text); !e.empty()) return fail(e);
    if (std::string e = qlx::font_from_glyph_text(std::string(text.begin(), text.end()), font); !e.empty())
      return fail(in + ": " + e);
  } else if (command == "totext" && (argc == 4 || argc == 6)) {
    int first = 0, last = 255;
    // Both ends are parsed before they are compared: 0x41 0x5A gives 65 to 90.
    if (argc == 6 && (!parse_code(argv[4], first) || !parse_code(argv[5], last) || first > last))
      return fail("the range is two character codes of 0 to 255, the first not above the last");
    qlx::Bytes raw;
    if (std::string e = qlx::read_file(in, raw); !e.empty()) return fail(e);
    // Size alone marks a raw font. A plain PSF1 font of 256 glyphs with 16 rows has 4 + 4096 =
    // 4100 bytes, so it goes to the PSF reader.
    if (raw.size() == qlx::kFontSize) {
      font = raw;
    } else if (std::string e = font_from_psf_file(in, font); !e.empty()) {
      return fail(e + " (nor is it a 4096-byte font file)");
    }
    // The leading ';' makes the first line a comment to the glyph text reader.
    const std::string text = "; Glyphs: \"char\" and a code, then rows of '.' and '#'.\n" +
                             qlx::glyph_text_from_font(font, first, last);
    if (std::string e = qlx::write_file(out, qlx::Bytes(text.begin(), text.end())); !e.empty()) return fail(e);
    return 0;
  } else {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Both readers size the font to 4096 bytes, with zeros for characters not given.
  if (std::string e = qlx::write_file(out, font); !e.empty()) return fail(e);
  return 0;
}
