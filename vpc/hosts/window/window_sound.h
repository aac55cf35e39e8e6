// The window's sound: the machine's frames (host.h) played through SDL's audio device,
// fed at the window's polls from the machine's own time, so that sound and pictures
// keep together.
//
// The frames go into a queue that SDL's audio thread empties; playing starts once the
// queue holds 30 ms. The queue is held near that: when it grows beyond 46 ms (the
// machine ran ahead) the oldest frames go, and the device's own clock, which drifts a
// little from the host's, is followed by a frame dropped or repeated now and then, so
// the sound heard lags the machine by at most the queue and the device's buffer of
// 512 frames (11.6 ms): under 60 ms. A callback that finds the queue empty while the
// machine runs counts an underrun and plays silence until the queue holds its 30 ms
// again; VPC_VERBOSE=1 reports them when the window closes. Paused, the device stops
// and the queue is emptied.
//
// A machine without a sound device (a server, Xvfb without audio) plays on silently and
// says so in one line; so does VPC_SOUND=0, without the line.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vpc {

class WindowSound {
 public:
  WindowSound(bool on, bool verbose);
  ~WindowSound();
  WindowSound(const WindowSound&) = delete;
  WindowSound& operator=(const WindowSound&) = delete;

  // At the window's poll: the frames rendered since the last, into the queue.
  void take(bool paused);

 private:
  static void fill(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, size_t frames);
  size_t queued() const { return (tail_ - head_ + ring_.size()) % ring_.size() / 2; }

  SDL_AudioDeviceID device_ = 0;
  bool verbose_ = false;
  std::vector<int16_t> taken_;
  std::vector<int16_t> ring_;  // frames from head_ to tail_, the audio thread's side under the device's lock
  size_t head_ = 0, tail_ = 0;
  bool playing_ = false;  // the device runs
  bool starved_ = false;  // the queue ran dry: silence until it is full again
  int16_t last_[2] = {0, 0};
  // What the audio thread counts, read under the lock.
  uint64_t underruns_ = 0, played_ = 0;
  uint64_t queued_total_ = 0, fills_ = 0;
};

}  // namespace vpc
