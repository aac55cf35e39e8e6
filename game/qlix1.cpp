// The game's top level: start-up, the producer logo, the title loop with its main
// menu, and the quit dialog, which is the only normal way out of the program.
//
// Every screen is composed in `offscreen` and shown by copying all of it to the
// screen. The title picture is decoded into `faroffscreen` once per outer pass of
// the title loop and copied into `offscreen` at each inner pass, which also wipes
// whatever the menu or the quit dialog drew over it.
#include <cstdint>
#include <cstdlib>  // srand, exit
#include <ctime>

#include "game/play.h"
#include "game/szeqgrph.h"
#include "zeq/zeq.h"

namespace {

// ---- Key codes the menus act on ---------------------------------------------------------
constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEscape = 27;

// ---- The main menu ------------------------------------------------------------------------
enum MenuEntry { NEW_GAME, OPTIONS, LOAD_GAME, STORY, CREDITS, QUIT, MENU_ENTRIES };

struct MenuItem {
  const char* text;
  int y;
  uint16_t upper, lower;  // its letter in both cases
};

constexpr MenuItem kMenu[MENU_ENTRIES] = {
    {"NEW GAME", 92, 'N', 'n'}, {"OPTIONS", 102, 'O', 'o'}, {"LOAD GAME", 112, 'L', 'l'},
    {"STORY", 122, 'S', 's'},   {"CREDITS", 132, 'C', 'c'}, {"QUIT", 142, 'Q', 'q'},
};

constexpr int kMenuX = 8;
constexpr int kMenuText = 32;
constexpr int kHighlight = 0;
constexpr int kBoxFill = 7;  // what coolbox fills with: unselected entries sit flush with it

// ---- The quit dialog ------------------------------------------------------------------------
constexpr int kDialogText = 9;
constexpr int kAnswerText = 150;

void present(buffer_rec* buff) { screen_blit_fs_buffer(buff); }

// The producer logo: three colour ramps, drawn as wedges of vertical lines, with the
// caption below; faded in, held until a key, faded out. The buffer is all colour 0.
void ZEQ_PRODUCTION(buffer_rec* buff, uint8_t* pal) {
  for (int k = 0; k <= 40; ++k) {
    const uint8_t v = static_cast<uint8_t>(4 * (k + 20));
    uint8_t* red = pal + 3 * (100 + k);
    uint8_t* blue = pal + 3 * (141 + k);
    uint8_t* green = pal + 3 * (182 + k);
    red[0] = v, red[1] = 0, red[2] = 0;
    blue[0] = 0, blue[1] = 0, blue[2] = v;
    green[0] = 0, green[1] = v, green[2] = 0;
  }
  pal[3 * 15] = pal[3 * 15 + 1] = pal[3 * 15 + 2] = 255;
  pal[0] = pal[1] = pal[2] = 0;
  screen_fade_out_pal(pal, 1);

  for (int k = 0; k <= 40; ++k) {
    buff_draw_lineNC(buff, 40 + k, 45, 40 + k, 45 + 2 * k, 100 + k);
    buff_draw_lineNC(buff, 120 + k, 45, 120 + k, 45 + 2 * k, 141 + k);
    buff_draw_lineNC(buff, 200 + k, 45, 200 + k, 45 + 2 * k, 141 + k);
    buff_draw_lineNC(buff, 80 + k, 125 - 2 * k, 80 + k, 125, 182 + k);
    buff_draw_lineNC(buff, 160 + k, 125 - 2 * k, 160 + k, 125, 182 + k);
  }
  for (int n = 40; n >= 1; --n) {
    buff_draw_lineNC(buff, 80 + n, 45, 80 + n, 125 - 2 * n, 140 - n);
    buff_draw_lineNC(buff, 160 + n, 45, 160 + n, 125 - 2 * n, 181 - n);
    buff_draw_lineNC(buff, 240 + n, 45, 240 + n, 125 - 2 * n, 181 - n);
    buff_draw_lineNC(buff, 120 + n, 125, 120 + n, 45 + 2 * n, 222 - n);
    buff_draw_lineNC(buff, 200 + n, 125, 200 + n, 45 + 2 * n, 222 - n);
  }
  outtextxy("A ZEQ SOFTWARE PRODUCTION", 60, 140, 15, 15, 0, buff);

  present(buff);
  screen_fade_in_pal(pal, 2);
  kb_get_next_key();
  screen_fade_out_pal(pal, 2);
}

void draw_menu(buffer_rec* buff, int selection) {
  for (int entry = 0; entry < MENU_ENTRIES; ++entry) {
    const int background = entry == selection ? kHighlight : kBoxFill;
    outtextxy(kMenu[entry].text, kMenuX, kMenu[entry].y, kMenuText, background, 1, buff);
  }
}

// Runs the menu until Enter (or Escape, which stands for QUIT and Enter) and hands
// back the entry chosen. The menu is drawn and presented on every pass, key or not.
int run_menu(buffer_rec* buff, int selection) {
  for (;;) {
    draw_menu(buff, selection);
    present(buff);
    const uint16_t code = kb_get_next_code();
    switch (code) {
      case kKeyEnter:
        return selection;
      case kKeyEscape:
        return QUIT;  // no redraw: the dialog goes over the previous highlight
      case KEY_UP:
      case KEY_LEFT:
        selection = (selection + MENU_ENTRIES - 1) % MENU_ENTRIES;
        break;
      case KEY_DOWN:
      case KEY_RIGHT:
        selection = (selection + 1) % MENU_ENTRIES;
        break;
      default:
        for (int entry = 0; entry < MENU_ENTRIES; ++entry) {
          if (code == kMenu[entry].upper || code == kMenu[entry].lower) selection = entry;
        }
        break;
    }
  }
}

void draw_answers(buffer_rec* buff, bool yes) {
  outtextxy("YES-RIGHT NOW!", 97, 98, kAnswerText, yes ? kHighlight : kBoxFill, 1, buff);
  outtextxy("NO--NOT YET.", 97, 106, kAnswerText, yes ? kBoxFill : kHighlight, 1, buff);
}

// The quit dialog, over whatever the buffer shows. YES ends the program here with
// the display and the keyboard given back; NO returns.
void quit(buffer_rec* buff) {
  coolbox(90, 75, 230, 125, 1, buff);
  outtextxy("QUIT??? ARE YOU", 97, 82, kDialogText, kBoxFill, 1, buff);
  outtextxy("ABSOLUTELY SURE?", 97, 90, kDialogText, kBoxFill, 1, buff);
  bool yes = true;
  draw_answers(buff, yes);
  present(buff);

  uint16_t code = 0;
  while (code != kKeyEnter) {
    code = kb_get_next_code();
    uint16_t answer = code;
    if (code == KEY_UP || code == KEY_DOWN) answer = yes ? 'N' : 'Y';  // either arrow toggles
    if (answer == 'Y' || answer == 'y' || answer == 'N' || answer == 'n') {
      yes = answer == 'Y' || answer == 'y';
      draw_answers(buff, yes);
      present(buff);
    }
  }
  if (!yes) return;
  screen_restore_video_mode();
  kb_closedown();
  std::exit(0);
}

}  // namespace

int main() {
  screen_set_app_title("PebbleDriftSaga");
  if (screen_set_video_mode() == 0) zeq_exit("Screen Setup failed.");
  kb_init();
  // The palette every title fade uses: the logo's ramps, then the title picture's.
  // The entries neither writes start as the standard VGA colours, so that without a
  // title picture the menu and the dialog still show.
  static uint8_t* const working_pal = pal_get_default();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  LoadFont("qlix1.fnt");
  offscreen = buff_init(320, 200);
  faroffscreen = buff_init(320, 200);
  buff_clear(offscreen);
  buff_clear(faroffscreen);
  present(offscreen);

  ZEQ_PRODUCTION(offscreen, working_pal);
  buff_clear(offscreen);
  present(offscreen);
  LoadPicSuperPacked(0, 0, 1, 0, "qlix1.qlx", offscreen, working_pal);

  for (;;) {  // outer pass: the title decoded afresh, NEW GAME selected
    screen_blank_pal();
    LoadPicSuperPacked(0, 0, 0, 1, "qlix1.qlx", faroffscreen, working_pal);
    int selection = NEW_GAME;
    bool decode_again = false;
    while (!decode_again) {  // inner pass: the title faded in again, the selection kept
      flip320(faroffscreen, offscreen);
      present(offscreen);
      screen_fade_in_pal(working_pal, 2);
      kb_clear();  // keys typed during the fade-in do not count
      outtextxy("F1 HELP", 13, 190, 9, 7, 0, offscreen);
      coolbox(2, 86, 85, 165, 1, offscreen);
      present(offscreen);

      selection = run_menu(offscreen, selection);
      switch (selection) {
        case NEW_GAME:
          play_the_game(0);
          decode_again = true;
          break;
        case LOAD_GAME:
        case STORY:
          decode_again = true;
          break;
        case QUIT:
          quit(offscreen);
          break;
        default:  // OPTIONS and CREDITS: the title again
          break;
      }
    }
  }
}
