// Which of SDL's renderers the window draws with: the one that costs least where it
// runs. Where OpenGL is done in software (Mesa's llvmpipe or softpipe, as under Xvfb,
// in a virtual machine or on a display without a GPU driver), SDL's OpenGL renderer
// pays a software rasteriser and its compiler (a fifth of a core in play at scale 3,
// and some 100 MiB) to scale one small picture; SDL's software renderer, drawing into
// the window's own framebuffer, does the same sharp scaling for a fraction of it.
// Where OpenGL is a GPU's, its accelerated renderer costs the least.
//
// What OpenGL is on a display is asked once, in a child process before the window's
// SDL starts, so that the software rasteriser never enters the program's own memory,
// and the answer is kept in the user's cache folder for the next start on that display
// (which then chooses at once, with no child):
//
//   VPC_RENDERER=auto (the default)   the child's GL_RENDERER says: "llvmpipe (LLVM
//                                      15.0.6, 256 bits)" gives software, a GPU's name
//                                      accelerated, no OpenGL at all software
//   VPC_RENDERER=software              SDL's software renderer, no question asked
//   VPC_RENDERER=accelerated           SDL's first accelerated renderer (OpenGL)
//
// The answers are kept in $XDG_CACHE_HOME/vpc/renderers (else ~/.cache/vpc/renderers),
// one line a display, the last 16: the display's name, the server on it now (its
// socket's inode and the time it was made, so that a server started anew, after a
// restart or with another driver, is asked again), and what its OpenGL is:
//
//   :0	/tmp/.X11-unix/X0 1234567 1767225600	accelerated	OpenGL here is Mesa Intel(R) UHD Graphics 620 (KBL GT2)
//
// A cache that cannot be read or written costs only the question at every start.
// SDL_RENDER_DRIVER, where the environment sets it, is SDL's to follow.
#pragma once

#include <memory>
#include <string>

namespace vpc {

struct RendererChoice {
  bool software = false;  // SDL's software renderer on the window's framebuffer
  std::string reason;     // for the verbose line: "OpenGL here is llvmpipe (...), in software"
};

// The choice for `setting` (VPC_RENDERER's value), begun before SDL_Init: where OpenGL
// must be asked, the child starts asking at once, and answer() waits for what it says
// (at most 5 s: a display that does not answer has no OpenGL to speak of). Ask for the
// answer once the window's own SDL has its connection to the display: the child's end
// is then not that of the display's last client, which makes a display with no other
// (Xvfb) reset itself, and refuse connections meanwhile.
class RendererQuestion {
 public:
  explicit RendererQuestion(const std::string& setting);
  ~RendererQuestion();
  RendererChoice answer();

 private:
  struct Asked;
  std::unique_ptr<Asked> asked_;  // the child and the cache, while the answer is to come
  RendererChoice answer_;
};

}  // namespace vpc
