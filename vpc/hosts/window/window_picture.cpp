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

// `next` 256ths of b and the rest of a, channel by channel (two at once: the 8-bit
// channels of a 32-bit pixel, every other one); the fourth byte stays a's.
inline Uint32 mix(Uint32 a, Uint32 b, Uint32 next) {
  const Uint32 keep = 256 - next;
  const Uint32 odd = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * next) >> 8 & 0x00FF00FFu;
  const Uint32 even = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * next) & 0xFF00FF00u;
  return ((odd | even) & 0x00FFFFFFu) | (a & 0xFF000000u);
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

  void show(const uint8_t* screen, const uint8_t rgb[256 * 3], const Placement& p, int first, int last, bool whole,
            const std::vector<OverlayCard>& cards) override {
    if (!surface_ && !take_surface()) return;
    const bool stepped = !p.smooth() && screen_->format->format == surface_->format->format;
    if (fresh_ || !stepped) whole = true;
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
    int top = p.y, bottom = p.y + p.height - 1;  // the window rows drawn anew
    if (stepped) {
      draw_rows(p, first, last, top, bottom);
    } else {
      // Smaller than the screen (smoothed), or a framebuffer of another kind of pixel.
      SDL_Rect all{p.x, p.y, p.width, p.height};
      if (p.smooth() && screen_->format->format == surface_->format->format)
        SDL_SoftStretchLinear(screen_, nullptr, surface_, &all);
      else
        SDL_BlitScaled(screen_, nullptr, surface_, &all);
    }
    const SDL_PixelFormat* f = surface_->format;
    if (f->BytesPerPixel == 4)
      for (const OverlayCard& card : cards)
        blend_card(card, static_cast<uint8_t*>(surface_->pixels), surface_->pitch, surface_->w, surface_->h, f->Rshift,
                   f->Gshift, f->Bshift, top, bottom);
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    const SDL_Rect band{p.x, top, p.width, bottom - top + 1};
    if (whole)
      SDL_UpdateWindowSurface(window_);
    else if (band.h > 0)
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

  // The sharp rule's steps for a picture of this size, and where each screen row's
  // window rows begin.
  void take_steps(const Placement& p) {
    if (static_cast<int>(across_.size()) == p.width && static_cast<int>(down_.size()) == p.height) return;
    across_ = sharp_steps(kScreenWidth, p.width);
    down_ = sharp_steps(kScreenHeight, p.height);
    row_begins_.assign(kScreenHeight + 1, p.height);
    for (int o = p.height - 1; o >= 0; --o) row_begins_[down_[static_cast<size_t>(o)].pixel] = o;
    for (int i = kScreenHeight - 1; i >= 0; --i) row_begins_[i] = std::min(row_begins_[i], row_begins_[i + 1]);
    rows_[0].resize(static_cast<size_t>(p.width));
    rows_[1].resize(static_cast<size_t>(p.width));
  }

  // Screen row `i` widened by the steps across, kept for the next window row that
  // needs it (two are kept: a seam's row mixes two).
  const Uint32* widened(int i) {
    for (int k = 0; k < 2; ++k)
      if (row_of_[k] == i) return rows_[k].data();
    const int k = oldest_;
    oldest_ = 1 - oldest_;
    row_of_[k] = i;
    const Uint32* from = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(screen_->pixels) + i * screen_->pitch);
    Uint32* to = rows_[k].data();
    for (const SharpStep& step : across_) *to++ = step.next ? mix(from[step.pixel], from[step.pixel + 1], step.next) : from[step.pixel];
    return rows_[k].data();
  }

  // The window rows that screen rows `first` to `last` cover, seams included; their
  // span goes to `top` and `bottom`.
  void draw_rows(const Placement& p, int first, int last, int& top, int& bottom) {
    take_steps(p);
    row_of_[0] = row_of_[1] = -1;
    int begin = row_begins_[first];
    if (begin > 0 && down_[static_cast<size_t>(begin - 1)].next) --begin;  // the seam above is first's too
    const int end = row_begins_[last + 1];
    uint8_t* pixels = static_cast<uint8_t*>(surface_->pixels) + static_cast<ptrdiff_t>(p.x) * 4;
    const size_t row_bytes = static_cast<size_t>(p.width) * 4;
    for (int o = begin; o < end; ++o) {
      const SharpStep& step = down_[static_cast<size_t>(o)];
      Uint32* to = reinterpret_cast<Uint32*>(pixels + static_cast<ptrdiff_t>(p.y + o) * surface_->pitch);
      if (!step.next) {
        std::memcpy(to, widened(step.pixel), row_bytes);
        continue;
      }
      const Uint32* a = widened(step.pixel);
      const Uint32* b = widened(step.pixel + 1);
      for (int x = 0; x < p.width; ++x) to[x] = mix(a[x], b[x], step.next);
    }
    top = p.y + begin;
    bottom = p.y + end - 1;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's, SDL's to free
  SDL_Surface* screen_ = nullptr;   // the screen, 320 x 200, in 32-bit pixels
  bool fresh_ = true;               // a new surface: drawn whole first
  std::vector<SharpStep> across_, down_;
  std::vector<int> row_begins_;     // by screen row: its first window row (201: the end)
  std::vector<Uint32> rows_[2];     // widened screen rows
  int row_of_[2] = {-1, -1};
  int oldest_ = 0;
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
    drop_cards();
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    SDL_FreeFormat(format_);
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }

  const char* name() const override { return name_; }
  void output_size(int& width, int& height) override { SDL_GetRendererOutputSize(renderer_, &width, &height); }

  void show(const uint8_t* screen, const uint8_t rgb[256 * 3], const Placement& p, int, int, bool whole,
            const std::vector<OverlayCard>& cards) override {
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
    // The texture is drawn once a picture, with the scaling set for that one drawing
    // (SDL draws what was asked at the present, with the texture's mode as it is then).
    SDL_SetTextureScaleMode(texture_, p.smooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (SDL_Texture* enlarged = !p.whole() && !p.smooth() ? enlarged_to(p) : nullptr) {
      // Sharp blocks at whole-number scales, then one linear step down to the picture.
      SDL_SetRenderTarget(renderer_, enlarged);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, enlarged, nullptr, &rect);
    } else {
      // Whole-number scales are sharp blocks; a picture smaller than the screen is smoothed.
      SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    }
    if (whole) take_cards(cards);
    for (size_t i = 0; i < card_textures_.size() && i < cards.size(); ++i) {
      const OverlayCard& card = cards[i];
      const SDL_Rect place{card.x, card.y, card.columns * card.scale, card.rows * card.scale};
      SDL_RenderCopy(renderer_, card_textures_[i], nullptr, &place);
    }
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
  // The target texture of the screen at the placement's whole-number scales, scaled
  // linearly when drawn; nullptr where the renderer has no target textures (the
  // picture is then drawn with the nearest pixels in one step).
  SDL_Texture* enlarged_to(const Placement& p) {
    const int width = kScreenWidth * p.scale_x, height = kScreenHeight * p.scale_y;
    if (enlarged_ && enlarged_width_ == width && enlarged_height_ == height) return enlarged_;
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_RenderTargetSupported(renderer_)
                    ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height)
                    : nullptr;
    if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    enlarged_width_ = width;
    enlarged_height_ = height;
    return enlarged_;
  }

  void take_cards(const std::vector<OverlayCard>& cards) {
    drop_cards();
    for (const OverlayCard& card : cards) {
      SDL_Texture* texture =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, card.columns, card.rows);
      if (!texture) break;
      SDL_UpdateTexture(texture, nullptr, card.rgba.data(), card.columns * 4);
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
      card_textures_.push_back(texture);
    }
  }

  void drop_cards() {
    for (SDL_Texture* texture : card_textures_) SDL_DestroyTexture(texture);
    card_textures_.clear();
  }

  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  SDL_PixelFormat* format_;
  SDL_Texture* enlarged_ = nullptr;
  int enlarged_width_ = 0, enlarged_height_ = 0;
  std::vector<SDL_Texture*> card_textures_;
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
