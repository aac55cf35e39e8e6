// The data formats of the game for the tools: reading and writing packed pictures,
// sprite files and font files, and reading PSF console fonts and glyph text.
#include "tools/qlx_formats.h"

#include "io/safe_file.h"  // every output replaces its file whole or not at all

#include <sys/stat.h>  // telling whether an output is one of the inputs
#include <zlib.h>      // gzip-compressed console fonts

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qlx {

// ---- Files --------------------------------------------------------------------------------
std::string read_file(const std::string& path, Bytes& bytes, size_t limit) {
  bytes.clear();
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return path + ": cannot open: " + std::strerror(errno);
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, fp)) > 0) {
    if (bytes.size() + got > limit) {
      std::fclose(fp);
      bytes.clear();
      return path + ": larger than " + std::to_string(limit) + " bytes";
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(fp);
  std::fclose(fp);
  if (failed) return path + ": read error";
  return {};
}

std::string write_file(const std::string& path, const Bytes& bytes) {
  return io::write_file_safely(path, bytes.data(), bytes.size());
}

std::string check_output_is_no_input(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out_st {};
  const bool out_exists = stat(output.c_str(), &out_st) == 0;
  for (const std::string& input : inputs) {
    struct stat in_st {};
    const bool same = out_exists ? stat(input.c_str(), &in_st) == 0 && in_st.st_dev == out_st.st_dev &&
                                       in_st.st_ino == out_st.st_ino
                                 : input == output;
    if (same)
      return output + ": the output is also an input" + (input == output ? "" : " (" + input + ", the same file)") +
             "; it needs a name of its own";
  }
  return {};
}

std::string check_output_is_no_png(const std::string& output, const std::string& what) {
  const size_t n = output.size();
  bool png_name = n >= 4 && output[n - 4] == '.';
  for (size_t k = 0; png_name && k < 3; ++k) png_name = std::tolower(static_cast<unsigned char>(output[n - 3 + k])) == "png"[k];
  if (png_name)
    return output + ": " + what + " would be written under a .png name, but it is not a PNG picture; was the output's name forgotten?";
  struct stat st {};
  if (stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};  // anything else is refused when written
  FILE* fp = std::fopen(output.c_str(), "rb");
  if (!fp) return {};
  uint8_t signature[8] = {};
  const bool png = std::fread(signature, 1, 8, fp) == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0;
  std::fclose(fp);
  if (png) return output + ": is a PNG picture, which " + what + " would replace; was the output's name forgotten?";
  return {};
}

std::string gunzip_if_compressed(const Bytes& in, Bytes& out, size_t limit) {
  out.clear();
  if (in.size() < 2 || in[0] != 0x1f || in[1] != 0x8b) {
    out = in;
    return {};
  }
  z_stream s{};
  if (inflateInit2(&s, 15 + 16) != Z_OK) return "cannot start the gzip decoder";
  s.next_in = const_cast<Bytes::value_type*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  uint8_t chunk[65536];
  int rc;
  do {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&s);
      out.clear();
      return rc == Z_BUF_ERROR ? "the compressed data ends early" : "the compressed data is damaged";
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    if (out.size() > limit) {
      inflateEnd(&s);
      out.clear();
      return "the data inflates to more than " + std::to_string(limit) + " bytes";
    }
  } while (rc != Z_STREAM_END);
  inflateEnd(&s);
  return {};
}

// ---- Packed pictures ------------------------------------------------------------------------
// The picture file is made of 3-byte groups:
//   "GRAVENIXV" (3 groups), "6.0", the pair (width - 1, height - 1), the pair (0, 0),
//   256 palette entries of red, green, blue, then one pair (A, B) per element.
// A pair packs two 12-bit numbers: bytes A >> 4, (A & 15) << 4 | B >> 8, B & 255.
// Element A >= 2048: the literal pixels A & 255 and B & 255. A < 2048: a run of B
// pixels of colour A. Pixels follow each other in row order over the whole picture,
// so runs and pairs carry on across row ends; 1 or 2 bytes after the last whole
// group mean nothing.
// Example: a 2 x 2 picture 7 7 / 7 1 is, after the palette, 00 70 03 (a run of
// three 7s over the row end) and 00 10 01 (a run of one 1).
namespace {
constexpr char kMagic[] = "GRAVENIXV6.0";
constexpr size_t kPixelsAt = 786;
constexpr int kMaxRun = 4095;

void put_pair(Bytes& out, int a, int b) {
  out.push_back(static_cast<uint8_t>(a >> 4));
  out.push_back(static_cast<uint8_t>(((a & 15) << 4) | (b >> 8)));
  out.push_back(static_cast<uint8_t>(b & 255));
}

void get_pair(const uint8_t* g, int& a, int& b) {
  a = g[0] * 16 + (g[1] >> 4);
  b = (g[1] & 15) * 256 + g[2];
}
}  // namespace

// Greedy, which is as short as this format allows: a run of three or more pixels
// always costs one group, and anything shorter goes out two pixels a group as a
// literal pair; only a single last pixel needs a run of one.
Bytes encode_picture(const Picture& picture) {
  Bytes out(kMagic, kMagic + 12);
  put_pair(out, picture.width - 1, picture.height - 1);
  put_pair(out, 0, 0);
  out.insert(out.end(), picture.palette.begin(), picture.palette.begin() + 768);
  const Bytes& p = picture.pixels;
  const size_t n = p.size();
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < kMaxRun && p[i + run] == p[i]) ++run;
    if (run >= 3 || i + 1 == n) {
      put_pair(out, p[i], static_cast<int>(run));
      i += run;
    } else {
      put_pair(out, 0x800 | p[i], p[i + 1]);
      i += 2;
    }
  }
  return out;
}

std::string decode_picture(const Bytes& file, Picture& picture) {
  picture = Picture{};
  // A file that stops inside the name and version is cut short, whatever version it was going to be.
  const size_t head = std::min<size_t>(file.size(), 12);
  const bool cut_in_name = file.size() < 12 && !file.empty() && std::memcmp(file.data(), kMagic, head) == 0;
  if (cut_in_name) return "the file is cut short: it ends inside the header";
  if (file.size() < 9 || std::memcmp(file.data(), kMagic, 9) != 0)
    return "not a GRAVENIX picture (the file does not start with \"GRAVENIXV\")";
  // Shorter than 12 bytes here, the version's first bytes already differ.
  if (file.size() < 12 || std::memcmp(file.data() + 9, kMagic + 9, 3) != 0)
    return "a GRAVENIX picture of a version other than 6.0";
  if (file.size() < kPixelsAt) return "the file is cut short: it ends inside the header or the palette";
  int w1, h1;
  get_pair(file.data() + 12, w1, h1);
  picture.width = w1 + 1;
  picture.height = h1 + 1;
  picture.palette.assign(file.begin() + 18, file.begin() + kPixelsAt);
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  const size_t total = picture.pixels.size();
  size_t at = 0;  // pixel index in row order; everything at or past total is dropped
  auto put = [&](int colour, size_t count) {
    for (size_t k = 0; k < count && at < total; ++k) picture.pixels[at++] = static_cast<uint8_t>(colour);
    if (at >= total) at = total;
  };
  for (size_t g = kPixelsAt; g + 3 <= file.size(); g += 3) {
    int a, b;
    get_pair(file.data() + g, a, b);
    if (a & 0x800) {
      put(a & 255, 1);
      put(b & 255, 1);
    } else {
      put(a & 255, static_cast<size_t>(b));
    }
  }
  return {};
}

// ---- The title menu's colours ---------------------------------------------------------------
namespace {
// Relative luminance as WCAG 2 defines it, of an entry as the display shows it.
double displayed_luminance(const Bytes& palette, int entry) {
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  double l = 0;
  for (int k = 0; k < 3; ++k) {
    const double c = (palette[3 * entry + k] >> 2) / 63.0;
    l += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return l;
}
}  // namespace

double displayed_contrast(const Bytes& palette, int a, int b) {
  const double la = displayed_luminance(palette, a), lb = displayed_luminance(palette, b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> menu_contrast_warnings(const Picture& picture) {
  struct Pair {
    int text, background;
    const char* what;
  };
  static const Pair kPairs[] = {
      {32, 7, "the menu's entries (32) on its box (7)"},
      {32, 0, "the menu's highlighted entry (32) on the highlight (0)"},
      {9, 7, "the quit dialog's question (9) on its box (7)"},
      {150, 7, "the quit dialog's answers (150) on its box (7)"},
      {150, 0, "the quit dialog's highlighted answer (150) on the highlight (0)"},
  };
  std::vector<std::string> warnings;
  char line[200];
  for (const Pair& p : kPairs) {
    const double ratio = displayed_contrast(picture.palette, p.text, p.background);
    if (ratio >= kMenuMinContrast) continue;
    std::snprintf(line, sizeof line, "%s: contrast %.2f:1, below %.0f:1", p.what, ratio, kMenuMinContrast);
    warnings.push_back(line);
  }
  // The caption has no box: it is read against whatever the picture shows under it.
  bool seen[256] = {};
  double worst = 21;
  int worst_entry = -1;
  for (int y = 190; y < 198 && y < picture.height; ++y)
    for (int x = 13; x < 69 && x < picture.width; ++x) {
      const int entry = picture.pixels[static_cast<size_t>(y) * picture.width + x];
      if (seen[entry]) continue;
      seen[entry] = true;
      const double ratio = displayed_contrast(picture.palette, 9, entry);
      if (ratio < worst) worst = ratio, worst_entry = entry;
    }
  if (worst_entry >= 0 && worst < kMenuMinContrast) {
    std::snprintf(line, sizeof line, "the caption \"F1 HELP\" (9) on the picture's colour %d under it: contrast %.2f:1, below %.0f:1",
                  worst_entry, worst, kMenuMinContrast);
    warnings.push_back(line);
  }
  return warnings;
}

// ---- Sprite files ---------------------------------------------------------------------------
// A sprite file, little-endian: a 16-bit frame count, then per frame the width and
// height (a byte each, height at most 64), width x height pixels row by row (0 is
// transparent), a byte of rectangle count and four bytes x1, y1, x2, y2 per rectangle.
// Example: one 2 x 1 frame of pixels 7, 0 with the rectangle (0, 0, 2, 1) is
// 01 00 02 01 07 00 01 00 00 02 01.
std::string encode_sprite_file(const std::vector<Frame>& frames, Bytes& file) {
  file.clear();
  if (frames.size() > 65535) return "a sprite file holds at most 65535 frames";
  file.push_back(static_cast<uint8_t>(frames.size() & 255));
  file.push_back(static_cast<uint8_t>(frames.size() >> 8));
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const std::string which = "frame " + std::to_string(i) + ": ";
    if (f.width < 1 || f.width > 255) return which + "width " + std::to_string(f.width) + " is not 1 to 255";
    if (f.height < 1 || f.height > 64) return which + "height " + std::to_string(f.height) + " is not 1 to 64";
    if (f.pixels.size() != static_cast<size_t>(f.width) * f.height) return which + "pixel count differs from its size";
    if (f.rects.size() > 255) return which + "more than 255 collision rectangles";
    file.push_back(static_cast<uint8_t>(f.width));
    file.push_back(static_cast<uint8_t>(f.height));
    file.insert(file.end(), f.pixels.begin(), f.pixels.end());
    file.push_back(static_cast<uint8_t>(f.rects.size()));
    for (const Rect& r : f.rects) file.insert(file.end(), {r.x1, r.y1, r.x2, r.y2});
  }
  return {};
}

bool opaque_bounds(const Frame& frame, Rect& bounds) {
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (frame.pixels[static_cast<size_t>(y) * frame.width + x] != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return false;
  // A frame is at most 255 wide and 64 high, so the corner past the last pixel fits a byte.
  bounds = {static_cast<uint8_t>(left), static_cast<uint8_t>(top), static_cast<uint8_t>(right + 1),
            static_cast<uint8_t>(bottom + 1)};
  return true;
}

std::string parse_rect(const std::string& text, Rect& rect) {
  long v[4];
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t end = k < 3 ? text.find(',', at) : text.size();
    const std::string number = end == std::string::npos ? text.substr(at) : text.substr(at, end - at);
    const bool digits = !number.empty() && number.size() <= 3 && number.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || end == std::string::npos || (v[k] = std::strtol(number.c_str(), nullptr, 10)) > 255)
      return "a collision rectangle is four numbers of 0 to 255, x1,y1,x2,y2";
    at = end + 1;
  }
  if (v[0] >= v[2] || v[1] >= v[3])
    return "a collision rectangle needs x1 < x2 and y1 < y2 ((x2, y2) is the pixel just past its bottom-right one: "
           "0,0,16,16 covers a 16 x 16 frame)";
  rect = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3])};
  return {};
}

namespace {
std::string decode_frames(const Bytes& file, std::vector<Frame>& frames) {
  if (file.size() < 2) return "the file ends inside the frame count";
  const size_t count = file[0] | (file[1] << 8);
  size_t at = 2;
  for (size_t i = 0; i < count; ++i) {
    const std::string which = "frame " + std::to_string(i) + ": ";
    if (file.size() - at < 2) return which + "the file ends inside its size";
    Frame f;
    f.width = file[at];
    f.height = file[at + 1];
    at += 2;
    if (f.width == 0 || f.height == 0) return which + "a frame of no pixels";
    if (f.height > 64) return which + "height " + std::to_string(f.height) + " is more than 64";
    const size_t area = static_cast<size_t>(f.width) * f.height;
    if (file.size() - at < area + 1) return which + "the file ends inside its pixels";
    f.pixels.assign(file.begin() + at, file.begin() + at + area);
    at += area;
    const size_t rects = file[at++];
    if (file.size() - at < 4 * rects) return which + "the file ends inside its rectangles";
    for (size_t r = 0; r < rects; ++r, at += 4) f.rects.push_back({file[at], file[at + 1], file[at + 2], file[at + 3]});
    frames.push_back(std::move(f));
  }
  return {};
}
}  // namespace

// A damaged file gives a message and no frames at all.
std::string decode_sprite_file(const Bytes& file, std::vector<Frame>& frames) {
  frames.clear();
  std::string message = decode_frames(file, frames);
  if (!message.empty()) frames.clear();
  return message;
}

// ---- PSF console fonts ----------------------------------------------------------------------
// PSF1: 36 04, a mode byte (1: 512 glyphs, 2 or 4: a Unicode table follows), the glyph
//   height; glyphs of one byte a row from offset 4. The table gives, glyph by glyph,
//   16-bit little-endian code points ended by FFFF; FFFE starts sequences of several
//   code points, which stand for no single character.
// PSF2: 72 B5 4A 86, then 32-bit little-endian version, header size, flags (1: a
//   Unicode table follows), glyph count, bytes per glyph, height, width; glyphs from
//   the header size on, rows of (width + 7) / 8 bytes. The table gives UTF-8 text per
//   glyph, ended by FF; FE starts sequences.
// Example: an 8 x 8 PSF1 font with a table starts 36 04 02 08.
namespace {
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Reads one UTF-8 character; false when the bytes are not one.
bool next_utf8(const uint8_t*& p, const uint8_t* end, uint32_t& cp) {
  const uint8_t c = *p;
  int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0 || end - p <= more) return false;
  cp = more == 0 ? c : c & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    if ((p[k] & 0xC0) != 0x80) return false;
    cp = cp << 6 | (p[k] & 0x3F);
  }
  p += more + 1;
  return true;
}
}  // namespace

std::string font_from_psf(const Bytes& psf, Bytes& font, std::string& note) {
  font.assign(kFontSize, 0);
  note.clear();
  size_t glyphs, height, width, row_bytes, glyph_bytes, data_at;
  bool has_table, psf2;
  if (psf.size() >= 4 && psf[0] == 0x36 && psf[1] == 0x04) {
    psf2 = false;
    glyphs = (psf[2] & 1) ? 512 : 256;
    has_table = (psf[2] & 6) != 0;
    height = psf[3];
    width = 8;
    row_bytes = 1;
    glyph_bytes = height;
    data_at = 4;
  } else if (psf.size() >= 32 && le32(psf.data()) == 0x864ab572) {
    psf2 = true;
    data_at = le32(psf.data() + 8);
    has_table = le32(psf.data() + 12) & 1;
    glyphs = le32(psf.data() + 16);
    glyph_bytes = le32(psf.data() + 20);
    height = le32(psf.data() + 24);
    width = le32(psf.data() + 28);
    if (data_at < 32 || data_at > psf.size()) return "the PSF2 header size is out of range";
    if (width == 0 || height == 0 || width > 4096 || height > 4096) return "the PSF2 glyph size is out of range";
    row_bytes = (width + 7) / 8;
    if (glyph_bytes != row_bytes * height) return "the PSF2 glyph byte count does not match its size";
  } else {
    return "not a PSF console font (PSF1 or PSF2)";
  }
  if (height == 0) return "the font's glyphs have no rows";
  if (width > 8) return "the font is " + std::to_string(width) + " pixels wide; the game's cells are 8";
  if (glyphs == 0) return "the font holds no glyphs";
  if ((psf.size() - data_at) / glyph_bytes < glyphs) return "the file ends inside the glyphs";
  if (height > 16) note = "glyphs are " + std::to_string(height) + " rows high; rows past 16 are cut. ";
  if (height > 8) note += "Only the top 8 rows of each glyph are drawn.";
  const size_t rows = height < 16 ? height : 16;

  auto copy_glyph = [&](size_t glyph, uint32_t code) {
    const uint8_t* g = psf.data() + data_at + glyph * glyph_bytes;
    for (size_t r = 0; r < rows; ++r) font[16 * code + r] = g[r * row_bytes];
  };
  if (!has_table) {
    for (size_t c = 0; c < 256 && c < glyphs; ++c) copy_glyph(c, static_cast<uint32_t>(c));
    return {};
  }
  // A code takes the first glyph that names it.
  bool mapped[256] = {};
  const uint8_t* p = psf.data() + data_at + glyphs * glyph_bytes;
  const uint8_t* end = psf.data() + psf.size();
  for (size_t g = 0; g < glyphs; ++g) {
    bool in_sequence = false;
    for (;;) {
      uint32_t cp;
      if (psf2) {
        if (p >= end) return "the file ends inside the Unicode table";
        if (*p == 0xFF) { ++p; break; }
        if (*p == 0xFE) { ++p; in_sequence = true; continue; }
        if (!next_utf8(p, end, cp)) return "the Unicode table holds a malformed UTF-8 character";
      } else {
        if (end - p < 2) return "the file ends inside the Unicode table";
        cp = p[0] | p[1] << 8;
        p += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) { in_sequence = true; continue; }
      }
      if (!in_sequence && cp < 256 && !mapped[cp]) {
        mapped[cp] = true;
        copy_glyph(g, cp);
      }
    }
  }
  int missing = 0;
  for (int c = 32; c < 127; ++c) missing += !mapped[c];
  if (missing) note += std::to_string(missing) + " printable ASCII characters have no glyph and stay empty.";
  return {};
}

// ---- Glyph text -----------------------------------------------------------------------------
// The project's readable font source. Lines starting with ';' and blank lines are
// comments. "char N" starts a character (N decimal or 0x hexadecimal, 0 to 255;
// anything after N is a remark, usually the character itself); the next lines are
// its rows from the top, 1 to 16 of them, each 8 characters of '.' (clear) and '#'
// (set), the leftmost first. Rows not given and characters not given are empty.
// Example: an "I" whose top row is ..####..
//   char 0x49 I
//   ..####..
//   ...##...
// A character code as the glyph text and the tools' command lines write it: decimal,
// leading zeros and all ("0101" is 101), or hexadecimal after 0x. -1 when it is neither.
long parse_code(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return -1;
  return std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
}

std::string font_from_glyph_text(const std::string& text, Bytes& font) {
  font.assign(kFontSize, 0);
  std::istringstream in(text);
  std::string line;
  int line_no = 0, code = -1, rows = 0;
  bool defined[256] = {};
  auto where = [&] { return "line " + std::to_string(line_no) + ": "; };
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.rfind("char", 0) == 0) {
      std::istringstream words(line.substr(4));
      std::string number;
      words >> number;
      const long n = parse_code(number);
      if (n < 0 || n > 255) return where() + "\"char\" takes a character code of 0 to 255";
      if (defined[n]) return where() + "character " + std::to_string(n) + " is defined twice";
      defined[n] = true;
      code = static_cast<int>(n);
      rows = 0;
      continue;
    }
    if (code < 0) return where() + "a glyph row before any \"char\" line";
    if (line.size() != 8 || line.find_first_not_of(".#") != std::string::npos)
      return where() + "a glyph row is 8 characters of '.' and '#'";
    if (rows == 16) return where() + "a glyph has at most 16 rows";
    uint8_t b = 0;
    for (int j = 0; j < 8; ++j)
      if (line[j] == '#') b |= static_cast<uint8_t>(0x80 >> j);
    font[16 * code + rows++] = b;
  }
  return {};
}

std::string glyph_text_from_font(const Bytes& font, int first_code, int last_code) {
  std::string out;
  for (int c = first_code; c <= last_code; ++c) {
    char head[32];
    std::snprintf(head, sizeof head, "char 0x%02X", c);
    out += head;
    if (c > 32 && c < 127) out += std::string(" ") + static_cast<char>(c);
    out += '\n';
    for (int r = 0; r < 8; ++r) {
      for (int j = 0; j < 8; ++j) out += (font[16 * c + r] & (0x80 >> j)) ? '#' : '.';
      out += '\n';
    }
  }
  return out;
}

}  // namespace qlx
