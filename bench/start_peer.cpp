// The start-up bench's peer: a plain SDL2 program that shows one 320 x 200 surface in a
// window, drawn into the window's own framebuffer (SDL's framebuffer hint), and then
// waits for its window to close. It is what any SDL2 program pays to put a 320 x 200
// picture on the screen, beside which bench/window_start.sh measures the window host.
//
//   start_peer WIDTH HEIGHT      the window's size (the game's, for a fair race)
//
// The surface holds three colour bars, so that the picture is not black.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 960;
  const int height = argc > 2 ? std::atoi(argv[2]) : 720;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "start_peer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("start_peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!screen || !surface) {
    std::fprintf(stderr, "start_peer: %s\n", SDL_GetError());
    return 1;
  }
  for (int bar = 0; bar < 3; ++bar) {
    const SDL_Rect rect{bar * 107, 0, 107, 200};
    SDL_FillRect(screen, &rect, SDL_MapRGB(screen->format, bar == 0 ? 255 : 0, bar == 1 ? 255 : 0, bar == 2 ? 255 : 0));
  }
  SDL_BlitScaled(screen, nullptr, surface, nullptr);
  SDL_UpdateWindowSurface(window);
  for (SDL_Event event; SDL_WaitEvent(&event);) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      if ((surface = SDL_GetWindowSurface(window))) {
        SDL_BlitScaled(screen, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(window);
      }
    }
  }
  SDL_FreeSurface(screen);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
