// Names in messages: a file's name (or any text from outside) shown between single
// quotes, each byte a terminal might act on, or show as something else, as '?'. Only
// printable ASCII stands as it is, so that a name holding an escape sequence, a C1
// control or a line break can neither move the cursor nor split the message's line.
//
//   quoted("shots/pds-0001.png")      ->  'shots/pds-0001.png'
//   quoted("a\x1b[2Jb.png")           ->  'a?[2Jb.png'
//   quoted("été.png")                 ->  '??t??.png'   (each byte of é a '?')
//   quoted("abcdefgh", 4)             ->  'abcd...'
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace io {

inline std::string quoted(std::string_view text, size_t longest = std::string_view::npos) {
  std::string out = "'";
  for (char c : text.substr(0, longest)) out += c >= 32 && c < 127 ? c : '?';
  if (text.size() > longest) out += "...";
  return out + "'";
}

}  // namespace io
