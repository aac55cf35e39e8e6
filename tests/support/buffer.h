// An image buffer a test owns: made without a screen, filled with a colour no test draws
// with (or a colour of the test's choosing), released with the test, its pixels read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zeq/bmisc.h"

namespace test_support {

constexpr uint8_t kBackground = 0xA5;  // what a buffer holds before a test draws

struct test_buffer {
  buffer_rec* b;
  test_buffer(int w, int h, uint8_t colour = kBackground) : b(noscreen_buff_init(w, h)) { fill(colour); }
  ~test_buffer() { buff_free(b); }
  test_buffer(const test_buffer&) = delete;
  test_buffer& operator=(const test_buffer&) = delete;

  uint8_t at(int x, int y) const { return b->offset[y][x]; }
  std::vector<uint8_t> pixels() const { return {b->buffer, b->buffer + b->width * b->height}; }
  void fill(uint8_t colour) { std::fill(b->buffer, b->buffer + b->width * b->height, colour); }
};

}  // namespace test_support
