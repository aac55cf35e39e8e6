// The window's picture in its framebuffer, or through an accelerated renderer.
#include "vpc/hosts/window/window_picture.h"

#include <cstring>

namespace vpc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// The 256 colours as pixels of `format`.
void map_colours(const SDL_PixelFormat* format, const uint8_t rgb[256 * 3], Uint32 colours[256]) {
  for (int i = 0; i < 256; ++i) colours[i] = SDL_MapRGB(format, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
}

// Rows `first` to `last` of the screen as 32-bit pixels, into `pixels` (its rows `pitch` bytes apart).
void convert_rows(const uint8_t* screen, const Uint32 colours[256], int first, int last, void* pixels, int pitch) {
  for (int y = first; y <= last; ++y) {
    Uint32* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(pixels) + y * pitch);
    const uint8_t* from = screen + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[from[x]];
  }
}

// ---- The window's framebuffer --------------------------------------------------------------
class FramebufferPicture final : public WindowPicture {
 public:
  explicit FramebufferPicture(SDL_Window* window) : window_(window) {}
  ~FramebufferPicture() override {
    if (screen_) SDL_FreeSurface(screen_);
  }

  const char* name() const override { return "software"; }
  void output_size(int& width, int& height) override { SDL_GetWindowSizeInPixels(window_, &width, &height); }
  void resized() override { surface_ = nullptr; }  // SDL makes it anew at the new size

  void show(const uint8_t* screen, const uint8_t rgb[256 * 3], const Placement& p, int first, int last,
            bool whole) override {
    if (!surface_ && !take_surface()) return;
    const bool plain = p.scale_x >= 1 && screen_->format->format == surface_->format->format;
    if (fresh_ || !plain) whole = true;
    fresh_ = false;
    if (whole) {
      first = 0;
      last = kScreenHeight - 1;
    }
    Uint32 colours[256];
    map_colours(screen_->format, rgb, colours);
    convert_rows(screen, colours, first, last, screen_->pixels, screen_->pitch);
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    if (whole) SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    SDL_Rect band{p.x, p.y + first * p.scale_y, p.width, (last - first + 1) * p.scale_y};
    if (plain) {
      widen_rows(p, first, last);
    } else {
      // Smaller than the screen (smoothed), or a framebuffer of another kind of pixel.
      SDL_Rect all{p.x, p.y, p.width, p.height};
      if (p.scale_x == 0 && screen_->format->format == surface_->format->format)
        SDL_SoftStretchLinear(screen_, nullptr, surface_, &all);
      else
        SDL_BlitScaled(screen_, nullptr, surface_, &all);
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    if (whole)
      SDL_UpdateWindowSurface(window_);
    else
      SDL_UpdateWindowSurfaceRects(window_, &band, 1);
  }

 private:
  // The window's surface, and the screen's beside it in the same kind of pixel where
  // that has four bytes.
  bool take_surface() {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return false;
    const Uint32 wanted = surface_->format->BytesPerPixel == 4 ? surface_->format->format : Uint32{SDL_PIXELFORMAT_RGB888};
    if (!screen_ || screen_->format->format != wanted) {
      if (screen_) SDL_FreeSurface(screen_);
      screen_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, wanted);
      if (!screen_) {
        surface_ = nullptr;
        return false;
      }
    }
    fresh_ = true;
    return true;
  }

  // Each screen row widened by the scale across into its first window row, then
  // copied into the rows below it.
  void widen_rows(const Placement& p, int first, int last) {
    uint8_t* pixels = static_cast<uint8_t*>(surface_->pixels);
    const int pitch = surface_->pitch;
    const size_t row_bytes = static_cast<size_t>(p.width) * 4;
    for (int y = first; y <= last; ++y) {
      const Uint32* from = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(screen_->pixels) + y * screen_->pitch);
      uint8_t* top = pixels + static_cast<ptrdiff_t>(p.y + y * p.scale_y) * pitch + static_cast<ptrdiff_t>(p.x) * 4;
      Uint32* to = reinterpret_cast<Uint32*>(top);
      for (int x = 0; x < kScreenWidth; ++x)
        for (int k = 0; k < p.scale_x; ++k) *to++ = from[x];
      for (int r = 1; r < p.scale_y; ++r) std::memcpy(top + static_cast<ptrdiff_t>(r) * pitch, top, row_bytes);
    }
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's, SDL's to free
  SDL_Surface* screen_ = nullptr;   // the screen, 320 x 200, in 32-bit pixels
  bool fresh_ = true;               // a new surface: drawn whole first
};

// ---- An accelerated renderer -------------------------------------------------------------------
class RendererPicture final : public WindowPicture {
 public:
  RendererPicture(SDL_Renderer* renderer, SDL_Texture* texture, SDL_PixelFormat* format)
      : renderer_(renderer), texture_(texture), format_(format) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) name_ = info.name;
  }
  ~RendererPicture() override {
    SDL_FreeFormat(format_);
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }

  const char* name() const override { return name_; }
  void output_size(int& width, int& height) override { SDL_GetRendererOutputSize(renderer_, &width, &height); }

  void show(const uint8_t* screen, const uint8_t rgb[256 * 3], const Placement& p, int, int, bool) override {
    Uint32 colours[256];
    map_colours(format_, rgb, colours);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    convert_rows(screen, colours, 0, kScreenHeight - 1, pixels, pitch);
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect rect{p.x, p.y, p.width, p.height};
    // Whole-number scales are sharp blocks; a picture smaller than the screen is smoothed.
    SDL_SetTextureScaleMode(texture_, p.scale_x == 0 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    SDL_RenderPresent(renderer_);
  }

  static std::unique_ptr<WindowPicture> make(SDL_Window* window) {
    // No SDL_RENDERER_PRESENTVSYNC: a present must never wait for the vertical blank.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) return nullptr;
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                             kScreenWidth, kScreenHeight);
    SDL_PixelFormat* format = texture ? SDL_AllocFormat(SDL_PIXELFORMAT_RGB888) : nullptr;
    if (!format) {
      if (texture) SDL_DestroyTexture(texture);
      SDL_DestroyRenderer(renderer);
      return nullptr;
    }
    return std::make_unique<RendererPicture>(renderer, texture, format);
  }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  SDL_PixelFormat* format_;
  const char* name_ = "accelerated";
};

}  // namespace

std::unique_ptr<WindowPicture> WindowPicture::make(SDL_Window* window, bool software) {
  if (!software)
    if (std::unique_ptr<WindowPicture> accelerated = RendererPicture::make(window)) return accelerated;
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::make_unique<FramebufferPicture>(window);
}

}  // namespace vpc
