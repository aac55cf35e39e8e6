// Names shown between quotes, printable ASCII alone as it is.
#include "io/quoted.h"

namespace io {

std::string quoted(std::string_view text, size_t longest) {
  std::string out = "'";
  for (char c : text.substr(0, longest)) out += c >= 32 && c < 127 ? c : '?';
  if (text.size() > longest) out += "...";
  return out + "'";
}

}  // namespace io
