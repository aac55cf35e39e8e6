// The window's sound through SDL's audio device (window_sound.h).
#include "vpc/hosts/window/window_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vpc/hosts/host.h"

namespace vpc {

namespace {

constexpr int kDeviceFrames = 512;                       // 11.6 ms
constexpr size_t kTargetFrames = kAudioRate * 40 / 1000;  // the queue on average, about
constexpr double kSlackFrames = kAudioRate * 2 / 1000.0;  // a frame dropped or repeated a callback for each 2 ms of difference
constexpr double kMostAdjusted = 8;                       // frames, at most, a callback
constexpr size_t kMostFrames = kAudioRate * 150 / 1000;   // beyond this the oldest go: a runaway
constexpr double kAveraging = 1.0 / 32;                   // the average's weight of one callback
constexpr size_t kRingFrames = kAudioRate / 2;

// ALSA's library writes lines of its own on stderr when it finds no card: they are held
// back while SDL looks for a device, so that the window says it in one line of its own.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

WindowSound::WindowSound(bool on, bool verbose) : verbose_(verbose) {
  if (!on) return;
  bool started = false;
  {
    QuietStderr quiet;
    started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  if (!started) {
    std::fprintf(stderr, "window: no sound (%s): the program plays on silently\n", SDL_GetError());
    return;
  }
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = static_cast<int>(kAudioRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceFrames;
  wanted.callback = &WindowSound::fill;
  wanted.userdata = this;
  {
    QuietStderr quiet;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);  // SDL converts to what the device takes
  }
  if (device_ == 0) {
    std::fprintf(stderr, "window: no sound device (%s): the program plays on silently\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  ring_.assign(kRingFrames * 2, 0);
  keep_audio();
  if (verbose_) std::fprintf(stderr, "window: sound through SDL's %s driver\n", SDL_GetCurrentAudioDriver());
}

WindowSound::~WindowSound() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (verbose_)
    std::fprintf(stderr, "window: sound: %llu underruns in %.1f s played, %.1f ms queued on average\n",
                 static_cast<unsigned long long>(underruns_by_last_take_), static_cast<double>(played_) / kAudioRate,
                 fills_ ? static_cast<double>(queued_total_) / static_cast<double>(fills_) * 1000.0 / kAudioRate : 0.0);
}

void WindowSound::take(bool paused) {
  if (device_ == 0) return;
  taken_.clear();
  take_audio(taken_);
  SDL_LockAudioDevice(device_);
  if (paused) {
    head_ = tail_ = 0;
  } else {
    for (size_t i = 0; i < taken_.size(); ++i) {
      ring_[tail_] = taken_[i];
      tail_ = (tail_ + 1) % ring_.size();
      if (tail_ == head_) head_ = (head_ + 2) % ring_.size();  // full: the oldest frame goes
    }
    if (queued() > kMostFrames) head_ = (tail_ + ring_.size() - kTargetFrames * 2) % ring_.size();
  }
  const size_t now_queued = queued();
  underruns_by_last_take_ = underruns_;  // after the last, the program is ending: not a gap in play
  SDL_UnlockAudioDevice(device_);
  if (paused && playing_) {
    SDL_PauseAudioDevice(device_, 1);
    playing_ = false;
  } else if (!paused && !playing_ && now_queued >= kTargetFrames) {
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
}

void WindowSound::fill(void* self, Uint8* stream, int bytes) {
  static_cast<WindowSound*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

// On SDL's audio thread, with the device locked. The queue's level swings with the
// machine's lead on the host's clock (frames rendered ahead of their time, a picture's
// copy or an idle wait at once); its average over about a third of a second is held near
// 40 ms by frames dropped or repeated at a callback's start (one for each 2 ms it is off,
// eight at most), which follows the device's clock as it drifts from the host's. A queue that ran dry (the machine fell behind the
// host's clock: a stall, a loaded host) is one underrun: silence plays until the queue
// holds its 40 ms again, so that one stall costs one gap, not a gap a callback.
void WindowSound::fill(int16_t* out, size_t frames) {
  const size_t have = queued();
  played_ += frames;
  if (starved_ && have < kTargetFrames) {
    std::memset(out, 0, frames * 4);
    return;
  }
  if (starved_ || fills_ == 0) average_ = static_cast<double>(have);
  starved_ = false;
  average_ += (static_cast<double>(have) - average_) * kAveraging;
  queued_total_ += have;
  ++fills_;
  const double off = average_ - static_cast<double>(kTargetFrames);
  const size_t adjust = static_cast<size_t>(std::min(kMostAdjusted, std::abs(off) / kSlackFrames));
  size_t at = 0;
  if (off > 0 && have > frames + adjust) {
    head_ = (head_ + 2 * adjust) % ring_.size();  // the oldest frames go
  } else if (off < 0 && have >= frames) {
    for (; at < adjust; ++at) {  // the last one heard again
      out[2 * at] = last_[0];
      out[2 * at + 1] = last_[1];
    }
  }
  for (; at < frames && head_ != tail_; ++at) {
    out[2 * at] = last_[0] = ring_[head_];
    out[2 * at + 1] = last_[1] = ring_[head_ + 1];
    head_ = (head_ + 2) % ring_.size();
  }
  if (at < frames) {
    ++underruns_;
    starved_ = true;
    std::memset(out + 2 * at, 0, (frames - at) * 4);
    last_[0] = last_[1] = 0;
  }
}

}  // namespace vpc
