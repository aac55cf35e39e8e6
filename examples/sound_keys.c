/* Sound, in C: keys play samples on the Sound Blaster's voices and tones on the PC
 * speaker.
 *   1, 2, 3   the chirp on the left, the chord in the middle, the thump on the right
 *   L         the chord over and over (looped), until S
 *   S         every voice stopped
 *   Space     a tone of 440 Hz for a tenth of a second on the speaker
 *   T         a scale of eight tones
 *   Escape    the end
 * The screen shows what sound_init() found and lights each voice while it plays. On a
 * PC without a card (VPC_PROFILE=nosb) the samples' keys play tones in their place; on
 * one without a speaker too (nosound) nothing is heard, and the program runs the same.
 *
 * Its text is in the library's built-in 8 x 8 font. It reads blip.wav, chime.wav and
 * drum.wav from its own folder (zeq_program_folder(): build/examples, where the build
 * makes them), whatever the working directory. */
#include <stdio.h>
#include <string.h>

#include "zeq/zeq.h"

enum { BLACK = 0, DARK_GREY = 8, LIGHT_GREY = 7, GREEN = 2, RED = 4, WHITE = 15, YELLOW = 14 };

static const char* const names[] = {"blip.wav", "chime.wav", "drum.wav"};
static sound_sample* samples[3];
static const int pans[3] = {0, 128, 255};
static const int tones[3] = {880, 523, 110}; /* in their place, without a card */
static char last[40] = "PRESS 1, 2, 3, L, S, SPACE OR T";

static void play(int which, int loop) {
  if (sound_device() == SOUND_BLASTER && samples[which]) {
    const int voice = sound_play(samples[which], 255, pans[which], loop);
    if (voice >= 0) snprintf(last, sizeof last, "%s ON VOICE %d%s", names[which], voice, loop ? ", LOOPED" : "");
    else snprintf(last, sizeof last, "ALL EIGHT VOICES PLAY");
  } else {
    snprintf(last, sizeof last, "A TONE OF %d HZ", tones[which]);
    sound_tone(tones[which], 150000);
  }
}

static void draw(buffer_rec* b) {
  static const char* const found[] = {"NO SOUND", "PC SPEAKER ONLY", "SOUND BLASTER 16"};
  int v;
  buff_clear(b);
  text_draw(b, 108, 4, "SOUND KEYS", YELLOW, BLACK, 0);
  text_draw(b, 4, 20, "FOUND:", LIGHT_GREY, BLACK, 0);
  text_draw(b, 60, 20, found[sound_device()], WHITE, BLACK, 0);
  text_draw(b, 4, 40, "1 2 3  CHIRP, CHORD, THUMP", LIGHT_GREY, BLACK, 0);
  text_draw(b, 4, 50, "L      THE CHORD LOOPED", LIGHT_GREY, BLACK, 0);
  text_draw(b, 4, 60, "S      STOP EVERY VOICE", LIGHT_GREY, BLACK, 0);
  text_draw(b, 4, 70, "SPACE  440 HZ ON THE SPEAKER", LIGHT_GREY, BLACK, 0);
  text_draw(b, 4, 80, "T      A SCALE OF TONES", LIGHT_GREY, BLACK, 0);
  text_draw(b, 4, 100, "VOICES", YELLOW, BLACK, 0);
  for (v = 0; v < SOUND_VOICES; ++v) {
    const int x = 4 + v * 39;
    const int lit = sound_device() == SOUND_BLASTER && sound_voice_playing(v);
    char label[4];
    buff_draw_rect(b, x, 112, x + 34, 140, lit ? GREEN : DARK_GREY);
    snprintf(label, sizeof label, "%d", v);
    text_draw(b, x + 14, 122, label, WHITE, BLACK, 0);
  }
  text_draw(b, 4, 160, last, WHITE, BLACK, 0);
  for (v = 0; v < 3; ++v)
    if (!samples[v]) text_draw(b, 4, 172 + 9 * v, names[v], RED, BLACK, 0);
}

int main(void) {
  static const int scale[8] = {262, 294, 330, 349, 392, 440, 494, 523};
  buffer_rec* picture;
  int i, done = 0;
  if (!screen_set_video_mode()) {
    puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();
  sound_init();
  for (i = 0; i < 3; ++i) {
    char file[512];
    snprintf(file, sizeof file, "%s%s", zeq_program_folder(), names[i]);
    if (sound_load_wav(file, &samples[i]) != WAV_OK) samples[i] = NULL; /* shown in red */
  }
  picture = buff_init(320, 200);

  while (!done) {
    uint16_t code;
    while ((code = kb_get_next_code()) != KEY_QUEUE_EMPTY) {
      switch (code) {
        case '1': play(0, 0); break;
        case '2': play(1, 0); break;
        case '3': play(2, 0); break;
        case 'l': play(1, 1); break;
        case 's':
          sound_stop_all();
          snprintf(last, sizeof last, "EVERY VOICE STOPPED");
          break;
        case ' ':
          snprintf(last, sizeof last, "440 HZ ON THE SPEAKER");
          sound_tone(440, 100000);
          break;
        case 't':
          snprintf(last, sizeof last, "A SCALE ON THE SPEAKER");
          for (i = 0; i < 8; ++i) sound_tone(scale[i], 120000);
          break;
        case KEY_ESC: done = 1; break;
        default: break;
      }
    }
    draw(picture);
    screen_blit_fs_buffer(picture);
  }

  for (i = 0; i < 3; ++i) samples[i] = sound_free_sample(samples[i]);
  picture = buff_free(picture);
  sound_closedown();
  kb_closedown();
  screen_restore_video_mode();
  return 0;
}
