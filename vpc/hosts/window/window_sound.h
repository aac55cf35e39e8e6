// The window's sound: the machine's frames (host.h) played through SDL's audio device,
// fed at the window's polls from the machine's own time, so that sound and pictures
// keep together.
//
// The frames go into a queue that SDL's audio thread empties; playing starts once the
// queue holds 40 ms. Its level swings with the machine's lead on the host's clock (a
// picture's copy, an idle wait, rendered ahead at once); its average is held near 40 ms
// by frames dropped or repeated at a callback's start, which follows the device's own
// clock as it drifts from the host's (a runaway beyond 150 ms, an unthrottled machine,
// is cut back at once), so the sound heard lags the machine by the queue and the
// device's buffer of 512 frames (11.6 ms): about 52 ms. A callback that finds the
// queue empty while the machine runs counts an underrun and plays silence until the
// queue holds its 40 ms again; VPC_VERBOSE=1 reports them when the window closes.
// Paused, the device stops and the queue is emptied.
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
  uint64_t underruns_by_last_take_ = 0;
  uint64_t queued_total_ = 0, fills_ = 0;
  double average_ = 0;  // the queue's level at the callbacks, averaged
};

}  // namespace vpc
