// Which of SDL's renderers the window draws with: the one that costs least where it
// runs. Where OpenGL is done in software (Mesa's llvmpipe or softpipe, as under Xvfb,
// in a virtual machine or on a display without a GPU driver), SDL's OpenGL renderer
// pays a software rasteriser and its compiler (a fifth of a core in play at scale 3,
// and some 100 MiB) to scale one small picture; SDL's software renderer, drawing into
// the window's own framebuffer, does the same sharp scaling for a fraction of it.
// Where OpenGL is a GPU's, its accelerated renderer costs the least.
//
// What OpenGL is here is asked in a child process, before the window's SDL starts,
// so that the software rasteriser never enters the program's own memory:
//
//   VPC_RENDERER=auto (the default)   the child's GL_RENDERER says: "llvmpipe (LLVM
//                                      15.0.6, 256 bits)" gives software, a GPU's name
//                                      accelerated, no OpenGL at all software
//   VPC_RENDERER=software              SDL's software renderer, no question asked
//   VPC_RENDERER=accelerated           SDL's first accelerated renderer (OpenGL)
//
// SDL_RENDER_DRIVER, where the environment sets it, is SDL's to follow.
#pragma once

#include <string>

namespace vpc {

struct RendererChoice {
  bool software = false;  // SDL's software renderer on the window's framebuffer
  std::string reason;     // for the verbose line: "OpenGL here is llvmpipe (...), in software"
};

// `setting`: VPC_RENDERER's value. Call before SDL_Init.
RendererChoice choose_renderer(const std::string& setting);

}  // namespace vpc
