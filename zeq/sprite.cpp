// Sprite systems: creating and releasing them, the background stores, switching sprites on
// and off, the setters, the per-tick update in both rate modes and the free-slot searches;
// frames cut from buffers, collision rectangles and the collision tests.
#include "zeq/sprite_private.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "zeq/jerror_private.h"
#include "zeq/sprite_runs_cache_private.h"  // the frames' decoded runs, dropped with their codes
#include "zeq/spriteio.h"  // generate_rle

// ---- Constants ---------------------------------------------------------------------------------

// A store big enough for a 64 x 64 frame with no transparent pixel: the size before any
// frame is known.
static const int32_t sprite_full_store = 64 * 64;

// A frame made from a buffer is at most this many columns and rows.
static const int64_t sprite_max_side = 64;

// ---- Internal helpers ------------------------------------------------------------------------------

// A zeroed block of the heap, or none (the exit function returned).
static void* sprite_alloc_zeroed(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (!__zeq_require(p != nullptr, __zeq_err_malloc)) return nullptr;
  return p;
}

// Everything a system holds, and the system: what sprite_free releases, untraced. A system
// left partly made by a failed allocation is released the same way.
static void sprite_release_system(sprite_system* s) {
  if (s->sprites) {
    for (int32_t i = 0; i < s->no_sprites; ++i) {
      if (!s->sprites[i]) continue;
      std::free(s->sprites[i]->buffer);
      std::free(s->sprites[i]);
    }
  }
  std::free(s->sprites);
  if (s->sprite_data)
    for (int32_t i = 0; i < s->no_frames; ++i) __zeq_release_frame(s, i);
  std::free(s->sprite_data);
  std::free(s->runs_cache);
  std::free(s->active_sprites);
  std::free(s);
}

// Wrapping addition: a sprite that keeps moving for ever must not overflow its position.
static int32_t sprite_wrap_add(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The frame a collision test looks at, or none when the number is not a defined frame: an
// undefined frame has no rectangles and so touches nothing.
static const sprite_data_rec* sprite_frame_or_none(const sprite_system* s, int32_t frame) {
  if (frame < 0 || frame >= s->number_loaded || frame >= s->no_frames || !s->sprite_data) return nullptr;
  return s->sprite_data[frame];
}

static int32_t sprite_frames_meet(const sprite_record* a, const sprite_data_rec* fa,
                                  const sprite_record* b, const sprite_data_rec* fb) {
  if (!fa || !fb) return 0;
  for (int i = 0; i < fa->no_rects; ++i)
    for (int j = 0; j < fb->no_rects; ++j)
      if (__zeq_intersect(a->x, a->y, fa->rect_coords + 4 * i, b->x, b->y, fb->rect_coords + 4 * j))
        return 1;
  return 0;
}

// Sprite s1 of sys1 and sprite s2 of sys2, after their checks: both on, and a rectangle of one's
// frame overlapping a rectangle of the other's.
static int32_t sprite_pair_meets(const sprite_system* sys1, int32_t s1, const sprite_system* sys2, int32_t s2) {
  if (!sys1->active_sprites[s1] || !sys2->active_sprites[s2]) return 0;
  const sprite_record* a = sys1->sprites[s1];
  const sprite_record* b = sys2->sprites[s2];
  return sprite_frames_meet(a, sprite_frame_or_none(sys1, a->frame), b, sprite_frame_or_none(sys2, b->frame));
}

// ---- Creating and releasing a system -------------------------------------------------------------

sprite_system* sprite_init(int32_t max_sprites, int32_t max_frames) {
  ZEQ_TRACE("sprite_init");
  if (!__zeq_require(max_sprites >= 0 && max_frames >= 0 && (max_sprites != 0 || max_frames != 0),
                     __zeq_err_nullparm))
    return nullptr;
  auto* s = static_cast<sprite_system*>(sprite_alloc_zeroed(1, sizeof(sprite_system)));
  if (!s) return nullptr;
  // Should an allocation fail and the exit function return, what was made goes back.
  const auto failed = [s] {
    sprite_release_system(s);
    return nullptr;
  };
  s->no_sprites = max_sprites;
  __zeq_diagf("%d sprites supported.", s->no_sprites);
  if (s->no_sprites > 0) {
    s->active_sprites = static_cast<uint8_t*>(sprite_alloc_zeroed(s->no_sprites, 1));
    if (!s->active_sprites) return failed();
    s->sprites = static_cast<sprite_record**>(sprite_alloc_zeroed(s->no_sprites, sizeof(sprite_record*)));
    if (!s->sprites) return failed();
  }
  s->no_active = 0;
  s->no_frames = max_frames;
  s->number_loaded = 0;
  __zeq_diagf("%d frames supported.", s->no_frames);
  if (s->no_frames > 0) {
    s->sprite_data = static_cast<sprite_data_rec**>(sprite_alloc_zeroed(s->no_frames, sizeof(sprite_data_rec*)));
    if (!s->sprite_data) return failed();
    s->runs_cache =
        static_cast<sprite_decoded_runs**>(sprite_alloc_zeroed(s->no_frames, sizeof(sprite_decoded_runs*)));
    if (!s->runs_cache) return failed();
  }
  for (int32_t i = 0; i < s->no_sprites; ++i) {
    auto* r = static_cast<sprite_record*>(sprite_alloc_zeroed(1, sizeof(sprite_record)));
    if (!r) return failed();
    s->sprites[i] = r;
    r->buffer = static_cast<uint8_t*>(std::malloc(sprite_full_store));
    if (!__zeq_require(r->buffer != nullptr, __zeq_err_malloc)) return failed();
  }
  s->biggest_rle = 0;
  return s;
}

sprite_system* sprite_free(sprite_system* s) {
  ZEQ_TRACE("sprite_free");
  if (s) sprite_release_system(s);
  return nullptr;
}

// ---- Background stores --------------------------------------------------------------------------------

void sprite_optimise_mem(sprite_system* s) {
  ZEQ_TRACE("sprite_optimise_mem");
  if (!__zeq_sprite_system_passes(s)) return;
  __zeq_diagf("Biggest rle = %d", s->biggest_rle);
  __zeq_diagf("Optimise memory saving = %lld",
              static_cast<long long>(sprite_full_store - static_cast<int64_t>(s->biggest_rle)) * s->no_sprites);
  const size_t size = s->biggest_rle > 0 ? static_cast<size_t>(s->biggest_rle) : sprite_full_store;
  for (int32_t i = 0; i < s->no_sprites; ++i) {
    sprite_record* r = s->sprites[i];
    if (!r->buffer) continue;
    auto* store = static_cast<uint8_t*>(std::realloc(r->buffer, size));
    if (!__zeq_require(store != nullptr, __zeq_err_malloc)) return;
    r->buffer = store;
  }
}

void sprite_kill_buffers(sprite_system* s) {
  ZEQ_TRACE("sprite_kill_buffers");
  if (!__zeq_require(s != nullptr, __zeq_err_nullparm)) return;
  if (!__zeq_sprite_system_passes(s)) return;
  for (int32_t i = 0; i < s->no_sprites; ++i) {
    std::free(s->sprites[i]->buffer);
    s->sprites[i]->buffer = nullptr;
  }
}

// ---- Switching sprites on and off ------------------------------------------------------------------------

void sprite_turn_on(sprite_system* s, int32_t snum) {
  ZEQ_TRACE("sprite_turn_on");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  if (s->active_sprites[snum] != 0) return;
  s->active_sprites[snum] = 1;
  s->no_active++;
}

void sprite_turn_off(sprite_system* s, int32_t snum) {
  ZEQ_TRACE("sprite_turn_off");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  if (s->active_sprites[snum] != 1) return;
  sprite_set_mode(s, snum, 0);
  sprite_set_move_info(s, snum, 0, 0, 0);
  sprite_set_anim_info(s, snum, 0, 0, nullptr);
  s->active_sprites[snum] = 0;
  s->no_active--;
}

// ---- Setting a sprite ---------------------------------------------------------------------------------------

void sprite_set_xy(sprite_system* s, int32_t snum, int32_t x, int32_t y) {
  ZEQ_TRACE("sprite_set_xy");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  s->sprites[snum]->x = x;
  s->sprites[snum]->y = y;
}

void sprite_set_an_frame(sprite_system* s, int32_t snum, int32_t frame) {
  ZEQ_TRACE("sprite_set_an_frame");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum) || !__zeq_frame_passes(s, frame)) return;
  s->sprites[snum]->frame = frame;
}

void sprite_set_mode(sprite_system* s, int32_t snum, int32_t mode) {
  ZEQ_TRACE("sprite_set_mode");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  if (!__zeq_require(mode == 0 || mode == 1, "Invalid sprite mode")) return;
  s->sprites[snum]->mode = static_cast<uint8_t>(mode);
}

void sprite_set_move_info(sprite_system* s, int32_t snum, int32_t speed, int32_t xinc, int32_t yinc) {
  ZEQ_TRACE("sprite_set_move_info");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  sprite_record* r = s->sprites[snum];
  r->speed = static_cast<uint8_t>(speed);
  r->xinc = static_cast<int8_t>(xinc);
  r->yinc = static_cast<int8_t>(yinc);
  r->speed_counter = r->mode == 0 ? r->speed : 0;
}

void sprite_set_anim_info(sprite_system* s, int32_t snum, int32_t anspeed, int32_t noframes,
                          const int32_t* animpat) {
  ZEQ_TRACE("sprite_set_anim_info");
  // A present system is not checked (only the sprite is); an absent one is refused the way the
  // other setters refuse it.
  if (!s && !__zeq_sprite_system_passes(s)) return;
  if (!__zeq_sprite_passes(s, snum)) return;
  const auto rate = static_cast<uint8_t>(anspeed);
  const auto length = static_cast<uint8_t>(noframes);
  if (!__zeq_require(rate == 0 || length != 0, "Zero animation frames given")) return;
  // The first entry is read at once and the others by every update: a length without a list
  // would be followed to nowhere.
  if (!__zeq_require(length == 0 || animpat != nullptr, __zeq_err_nullparm)) return;
  sprite_record* r = s->sprites[snum];
  r->animspeed = rate;
  r->animspeed_counter = r->mode == 0 ? rate : 0;
  r->noframes = length;
  if (length != 0) r->frame = animpat[0];
  r->frame_count = 0;
  // The library only reads the list; the record's field keeps the type programs know.
  r->animframes = const_cast<int32_t*>(animpat);
}

// ---- The per-tick update -------------------------------------------------------------------------------------

// One update of a sprite that is on.
static inline void sprite_step(sprite_record* r) {
  if (r->mode == 0) {
    // Countdown: a rate r steps on every r-th update.
    if (r->speed != 0) {
      r->speed_counter = static_cast<uint8_t>(r->speed_counter - 1);
      if (r->speed_counter == 0) {
        r->speed_counter = r->speed;
        r->x = sprite_wrap_add(r->x, r->xinc);
        r->y = sprite_wrap_add(r->y, r->yinc);
      }
    }
    if (r->animspeed != 0) {
      r->animspeed_counter = static_cast<uint8_t>(r->animspeed_counter - 1);
      if (r->animspeed_counter == 0) {
        r->animspeed_counter = r->animspeed;
        r->frame_count++;
        if (r->frame_count == r->noframes) r->frame_count = 0;
        r->frame = r->animframes[r->frame_count];
      }
    }
    return;
  }
  // Sixteenths: the counter keeps the fraction of a step left over after each update.
  if (r->speed != 0) {
    r->speed_counter = static_cast<uint8_t>(r->speed_counter + r->speed);
    const int32_t steps = r->speed_counter / 16;
    r->x = sprite_wrap_add(r->x, static_cast<int64_t>(steps) * r->xinc);
    r->y = sprite_wrap_add(r->y, static_cast<int64_t>(steps) * r->yinc);
    r->speed_counter %= 16;
  }
  if (r->animspeed != 0) {
    r->animspeed_counter = static_cast<uint8_t>(r->animspeed_counter + r->animspeed);
    r->frame_count += r->animspeed_counter / 16;
    while (r->frame_count >= r->noframes) r->frame_count -= r->noframes;
    r->frame = r->animframes[r->frame_count];
  }
  r->animspeed_counter %= 16;
}

// The operation's whole body, inline where the updates of all sprites call it.
[[gnu::always_inline]] static inline void sprite_update(sprite_system* s, int32_t snum) {
  ZEQ_TRACE("sprite_update_anim_and_move");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  if (s->active_sprites[snum] == 0) return;
  sprite_step(s->sprites[snum]);
}

void sprite_update_anim_and_move(sprite_system* s, int32_t snum) { sprite_update(s, snum); }

void sprite_update_all_anim_and_move(sprite_system* s) {
  ZEQ_TRACE("sprite_update_all_anim_and_move");
  if (!__zeq_sprite_system_passes(s)) return;
  for (int32_t i = 0; i < s->no_sprites; ++i)
    if (s->active_sprites[i]) sprite_update(s, i);
}

void sprite_do_all_anim_and_move_n_times(sprite_system* s, int32_t n) {
  ZEQ_TRACE("sprite_do_all_anim_and_move_n_times");
  if (!__zeq_sprite_system_passes(s)) return;
  for (int32_t i = 0; i < s->no_sprites; ++i) {
    if (!s->active_sprites[i]) continue;
    for (int32_t k = 0; k < n; ++k) sprite_update(s, i);
  }
}

// ---- Free slots ---------------------------------------------------------------------------------------------------

int32_t sprite_find_first_free(const sprite_system* s) {
  ZEQ_TRACE("sprite_find_first_free");
  if (!__zeq_sprite_system_passes(s)) return -1;
  if (!__zeq_require(s->no_active < s->no_sprites, "No Free Sprites.")) return -1;
  for (int32_t i = 0; i < s->no_sprites; ++i)
    if (s->active_sprites[i] == 0) return i;
  return -1;
}

int32_t sprite_find_first_frame(const sprite_system* s) {
  ZEQ_TRACE("sprite_find_first_frame");
  if (!__zeq_sprite_system_passes(s)) return -1;
  if (!__zeq_require(s->number_loaded < s->no_frames, "No Free Sprite Frames.")) return -1;
  return s->number_loaded;
}

// ---- Frames from buffers and collision rectangles ------------------------------------------------------------------

void sprite_build_from_buff(sprite_system* s, int32_t frame, const buffer_rec* bf, int32_t x1, int32_t y1,
                            int32_t x2, int32_t y2) {
  ZEQ_TRACE("sprite_build_from_buff");
  if (!__zeq_sprite_system_passes(s) || !__zeq_buffer_passes(bf)) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (static_cast<int64_t>(x2) - x1 > sprite_max_side - 1) x2 = x1 + static_cast<int32_t>(sprite_max_side - 1);
  if (static_cast<int64_t>(y2) - y1 > sprite_max_side - 1) y2 = y1 + static_cast<int32_t>(sprite_max_side - 1);
  // A number that is neither a defined frame nor the next free one would leave a gap in the
  // table, or lie outside it: the frame check refuses it before anything is stored.
  const bool in_table = frame >= 0 && frame <= s->number_loaded && frame < s->no_frames;
  if (!in_table && !__zeq_frame_passes(s, frame)) return;
  const int32_t w = x2 - x1 + 1;
  const int32_t h = y2 - y1 + 1;
  // The new frame is made whole before the table changes, so that a failed allocation leaves
  // the system as it was.
  auto* f = static_cast<sprite_data_rec*>(sprite_alloc_zeroed(1, sizeof(sprite_data_rec)));
  if (!f) return;
  f->width = static_cast<uint8_t>(w);
  f->height = static_cast<uint8_t>(h);
  f->data = static_cast<uint8_t*>(sprite_alloc_zeroed(static_cast<size_t>(w) * h, 1));
  if (!f->data) {
    std::free(f);
    return;
  }
  const bool is_new = !s->sprite_data[frame];
  if (is_new) {
    s->number_loaded++;
  } else {
    __zeq_diagf("Overwriting Frame %d.", frame);
    __zeq_release_frame(s, frame);
  }
  s->sprite_data[frame] = f;
  // Pixels of a rectangle reaching outside the buffer are taken as transparent.
  for (int32_t r = 0; r < h; ++r) {
    const int64_t by = static_cast<int64_t>(y1) + r;
    if (by < 0 || by >= bf->height) continue;
    const uint8_t* row = bf->offset[by];
    for (int32_t c = 0; c < w; ++c) {
      const int64_t bx = static_cast<int64_t>(x1) + c;
      if (bx >= 0 && bx < bf->width) f->data[r * w + c] = row[bx];
    }
  }
  generate_rle(s, f);
  if (!f->pattern) {  // its allocation failed: a frame without codes cannot be drawn
    __zeq_release_frame(s, frame);
    if (is_new) s->number_loaded--;
    return;
  }
  sprite_optimise_mem(s);
  if (!__zeq_frame_passes(s, frame)) return;
}

void sprite_add_rect(sprite_system* s, int32_t frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  ZEQ_TRACE("sprite_add_rect");
  if (!__zeq_sprite_system_passes(s) || !__zeq_frame_passes(s, frame)) return;
  sprite_data_rec* f = s->sprite_data[frame];
  // The count is 8 bits wide: a 256th rectangle would wrap it and lose the others.
  if (!__zeq_require(f->no_rects != 255, "Too Many Collision Rectangles.")) return;
  const size_t n = f->no_rects + 1u;
  auto* coords = static_cast<uint8_t*>(std::realloc(f->rect_coords, 4 * n));
  if (!__zeq_require(coords != nullptr, __zeq_err_malloc)) return;
  coords[4 * (n - 1) + 0] = static_cast<uint8_t>(x1);
  coords[4 * (n - 1) + 1] = static_cast<uint8_t>(y1);
  coords[4 * (n - 1) + 2] = static_cast<uint8_t>(x2);
  coords[4 * (n - 1) + 3] = static_cast<uint8_t>(y2);
  f->rect_coords = coords;
  f->no_rects = static_cast<uint8_t>(n);
}

// ---- Internal: releasing a frame ---------------------------------------------------------------------------------

void __zeq_release_frame(sprite_system* s, int32_t frame) {
  sprite_data_rec* f = s->sprite_data[frame];
  __zeq_drop_runs(s, frame);
  if (!f) return;
  std::free(f->data);
  std::free(f->pattern);
  std::free(f->rect_coords);
  std::free(f);
  s->sprite_data[frame] = nullptr;
}

// ---- Collision tests --------------------------------------------------------------------------------------------------

// The sums are taken wide so that positions near the ends of the 32-bit range cannot overflow.
int32_t __zeq_intersect(int32_t x1, int32_t y1, const uint8_t* r1, int32_t x2, int32_t y2, const uint8_t* r2) {
  const int64_t ax1 = static_cast<int64_t>(x1) + r1[0], ay1 = static_cast<int64_t>(y1) + r1[1];
  const int64_t ax2 = static_cast<int64_t>(x1) + r1[2], ay2 = static_cast<int64_t>(y1) + r1[3];
  const int64_t bx1 = static_cast<int64_t>(x2) + r2[0], by1 = static_cast<int64_t>(y2) + r2[1];
  const int64_t bx2 = static_cast<int64_t>(x2) + r2[2], by2 = static_cast<int64_t>(y2) + r2[3];
  return ax1 < bx2 && ax2 > bx1 && ay1 < by2 && ay2 > by1 ? 1 : 0;
}

int32_t sprite_do_intersect(const sprite_system* s, int32_t s1, int32_t s2) {
  ZEQ_TRACE("sprite_do_intersect");
  if (!__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, s1) || !__zeq_sprite_passes(s, s2)) return 0;
  return sprite_pair_meets(s, s1, s, s2);
}

int32_t sprites_do_intersect(const sprite_system* sys1, int32_t s1, const sprite_system* sys2, int32_t s2) {
  ZEQ_TRACE("sprites_do_intersect");
  if (!__zeq_sprite_system_passes(sys1) || !__zeq_sprite_system_passes(sys2)) return 0;
  if (!__zeq_sprite_passes(sys1, s1) || !__zeq_sprite_passes(sys2, s2)) return 0;
  return sprite_pair_meets(sys1, s1, sys2, s2);
}
