// The keys the hosts keep, on sequences of key events: what reaches the machine of
// Alt, Alt+Enter, Ctrl+F5, Alt+Pause, F12 and the keys around them, repeats, the focus
// lost, the pause's hold on input, a gamepad's keys beside the keyboard's, and the
// keys and buttons that VPC_KEYS maps to others.
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/key_map.h"
#include "vpc/hosts/keys/key_policy.h"

namespace {

// What reached the machine or the host, as "press LeftAlt, fullscreen, ...".
std::string text_of(const std::vector<vpc::KeyOutcome>& out) {
  static const char* const kKinds[] = {"press",    "repeat", "release", "fullscreen",
                                       "screenshot", "pause", "resume",  "help"};
  std::string text;
  for (const vpc::KeyOutcome& o : out) {
    if (!text.empty()) text += ", ";
    text += kKinds[o.kind];
    if (o.key) text += std::string(" ") + o.key->name;
  }
  return text;
}

// Events as words: +Key down, *Key a repeat, -Key up, a leading ^ with Ctrl down, a
// leading @ a gamepad's key; ! the focus lost.
std::string outcomes_of(const std::string& events) {
  vpc::KeyPolicy policy;
  std::vector<vpc::KeyOutcome> out;
  std::istringstream words(events);
  for (std::string word; words >> word;) {
    if (word == "!") {
      policy.focus_lost(out);
      continue;
    }
    vpc::KeyEvent event{vpc::KeyEvent::down, nullptr};
    if (word[0] == '^') {
      event.ctrl = true;
      word.erase(0, 1);
    }
    if (word[0] == '@') {
      event.from_gamepad = true;
      word.erase(0, 1);
    }
    event.kind = word[0] == '-' ? vpc::KeyEvent::up : vpc::KeyEvent::down;
    event.repeat = word[0] == '*';
    event.key = vpc::key_by_name(word.substr(1));
    if (!event.key) {
      ADD_FAILURE() << "no key " << word;
      return "";
    }
    policy.take(event, out);
  }
  return text_of(out);
}

struct Case {
  const char* events;
  const char* outcomes;
};

void expect_outcomes(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    EXPECT_EQ(outcomes_of(c.events), c.outcomes);
  }
}

TEST(KeyPolicy, AltIsHeldBackUntilTheNextKeyShowsWhatItBegins) {
  expect_outcomes({
      Case{"+LeftAlt -LeftAlt", "press LeftAlt, release LeftAlt"},
      Case{"+LeftAlt *LeftAlt +X *LeftAlt -X -LeftAlt",
           "press LeftAlt, press X, repeat LeftAlt, release X, release LeftAlt"},
      Case{"+LeftAlt +RightAlt +X", "press LeftAlt, press RightAlt, press X"},
      Case{"+LeftAlt +Enter *Enter -Enter -LeftAlt", "fullscreen"},
      Case{"+RightAlt +KeypadEnter -KeypadEnter -RightAlt", "fullscreen"},
      // Alt kept down: each Enter toggles again, and the machine never sees Alt.
      Case{"+LeftAlt +Enter -Enter +Enter -Enter +X -X -LeftAlt", "fullscreen, fullscreen, press X, release X"},
      // Once Alt has reached the machine, Alt+Enter is the machine's.
      Case{"+LeftAlt +X -X +Enter -Enter -LeftAlt",
           "press LeftAlt, press X, release X, press Enter, release Enter, release LeftAlt"},
      Case{"+LeftAlt +S -S -LeftAlt", "press LeftAlt, press S, release S, release LeftAlt"},
  });
}

TEST(KeyPolicy, CtrlF5TakesAScreenshotAndOnlyCtrlReachesTheMachine) {
  expect_outcomes({
      Case{"+LeftCtrl ^+F5 ^*F5 ^-F5 -LeftCtrl", "press LeftCtrl, screenshot, release LeftCtrl"},
      Case{"+RightCtrl ^+F5 ^-F5 ^+F5 ^-F5 -RightCtrl", "press RightCtrl, screenshot, screenshot, release RightCtrl"},
      // With an arrow held (its repeats go on), as a player takes one in play.
      Case{"+Right *Right +LeftCtrl ^*Right ^+F5 ^*F5 ^*Right ^-F5 -LeftCtrl -Right",
           "press Right, repeat Right, press LeftCtrl, repeat Right, screenshot, repeat Right, release LeftCtrl, "
           "release Right"},
      // With Alt already the machine's, the screenshot is still the host's.
      Case{"+LeftAlt +X -X +LeftCtrl ^+F5 ^-F5 -LeftCtrl -LeftAlt",
           "press LeftAlt, press X, release X, press LeftCtrl, screenshot, release LeftCtrl, release LeftAlt"},
      // F5 alone, and Ctrl+Alt+S (which desktops claim with an arrow held), are the machine's.
      Case{"+F5 -F5", "press F5, release F5"},
      Case{"+LeftCtrl ^+LeftAlt ^+S ^-S ^-LeftAlt -LeftCtrl",
           "press LeftCtrl, press LeftAlt, press S, release S, release LeftAlt, release LeftCtrl"},
  });
}

// F12 is the host's alone: pressed alone, with Ctrl or Alt held, or paused; its repeats
// and release are nothing. F11 stays the machine's.
TEST(KeyPolicy, F12ShowsTheHostsKeysAndNothingOfItReachesTheMachine) {
  expect_outcomes({
      Case{"+F12 *F12 -F12 +F12 -F12", "help, help"},
      Case{"+LeftCtrl ^+F12 ^-F12 -LeftCtrl", "press LeftCtrl, help, release LeftCtrl"},
      Case{"+LeftAlt +F12 -F12 -LeftAlt", "help"},
      Case{"+LeftAlt +Pause -Pause -LeftAlt +F12 -F12", "pause, help"},
      Case{"+F11 -F11", "press F11, release F11"},
  });
}

TEST(KeyPolicy, OtherKeysRepeatAndReleaseAsTheyComeButPauseSendsOnce) {
  EXPECT_EQ(outcomes_of("+Up *Up *Up -Up"), "press Up, repeat Up, repeat Up, release Up");
  EXPECT_EQ(outcomes_of("+Pause *Pause *Pause -Pause"), "press Pause");
  EXPECT_EQ(outcomes_of("-X"), "");  // a release whose press the machine never had
}

TEST(KeyPolicy, LosingTheFocusReleasesWhatTheMachineHoldsAndForgetsTheRest) {
  EXPECT_EQ(outcomes_of("+Up +Space +LeftAlt ! -Up -Space -LeftAlt"), "press Up, press Space, release Space, release Up");
  EXPECT_EQ(outcomes_of("+LeftAlt +Enter ! +Enter -Enter"), "fullscreen, press Enter, release Enter");
  EXPECT_EQ(outcomes_of("+Up ! *Up -Up"), "press Up, release Up, press Up, release Up");
  EXPECT_EQ(outcomes_of("@+Up +Down ! @-Up"), "press Up, press Down, release Down, release Up");
}

// Alt+Pause pauses and resumes; meanwhile nothing reaches the machine, and it goes on
// with what is still held of what it knew.
TEST(KeyPolicy, AltPausePausesAndTheMachineGoesOnWithWhatIsStillHeld) {
  expect_outcomes({
      Case{"+LeftAlt +Pause -Pause -LeftAlt +X -X +LeftAlt +Pause -Pause -LeftAlt", "pause, resume"},
      // An arrow held all along stays held; its repeats meanwhile are not heard.
      Case{"+Right +LeftAlt +Pause *Right -Pause -LeftAlt *Right +LeftAlt +Pause -Pause -LeftAlt *Right -Right",
           "press Right, pause, resume, repeat Right, release Right"},
      // Let go meanwhile: released when the pause ends.
      Case{"+Right +LeftAlt +Pause -Right -Pause -LeftAlt +RightAlt +Pause", "press Right, pause, resume, release Right"},
      // Let go and held again meanwhile: held, as it is.
      Case{"+Right +LeftAlt +Pause -Right +Right -Pause -LeftAlt +LeftAlt +Pause -Right",
           "press Right, pause, resume, release Right"},
      // Pressed meanwhile and still held: never heard of, its release neither.
      Case{"+LeftAlt +Pause +Up -LeftAlt +LeftAlt -Pause +Pause -LeftAlt *Up -Up", "pause, resume"},
      // Alt already the machine's: paused all the same; let go meanwhile, released at the end.
      Case{"+LeftAlt +X -X +Pause -Pause -LeftAlt +RightAlt +Pause -RightAlt",
           "press LeftAlt, press X, release X, pause, resume, release LeftAlt"},
      // The host's other combinations work while paused; Pause alone is the machine's.
      Case{"+LeftAlt +Pause -Pause +Enter -Enter -LeftAlt +LeftCtrl ^+F5 -LeftCtrl +LeftAlt +Pause", "pause, fullscreen, screenshot, resume"},
      Case{"+Pause -Pause", "press Pause"},
      // The focus lost while paused: what the machine holds is released at the end.
      Case{"+Up +LeftAlt +Pause ! +RightAlt +Pause", "press Up, pause, resume, release Up"},
  });
}

TEST(KeyPolicy, GamepadAndKeyboardHoldingAKeyAreOneKeyToTheMachine) {
  expect_outcomes({
      Case{"@+Up @-Up", "press Up, release Up"},
      Case{"+Up @+Up -Up @-Up", "press Up, release Up"},
      Case{"@+Up +Up *Up -Up @-Up", "press Up, repeat Up, release Up"},
      Case{"@+Enter @+Enter @-Enter @-Enter", "press Enter, release Enter"},  // A and Start on two pads
      // A gamepad makes no combination with a held-back Alt, and waits while paused.
      Case{"+LeftAlt @+Enter @-Enter -LeftAlt", "press Enter, release Enter, press LeftAlt, release LeftAlt"},
      Case{"+LeftAlt +Pause -Pause @+Up +RightAlt +Pause @-Up", "pause, resume"},
      Case{"@+Up +LeftAlt +Pause -Pause @-Up +RightAlt +Pause", "press Up, pause, resume, release Up"},
  });
}

// A gamepad's buttons and stick, through the policy, as a host hands them over.
struct Pad {
  vpc::GamepadKeys keys;
  vpc::KeyPolicy policy;
  std::vector<vpc::KeyOutcome> out;
  void take(const std::vector<vpc::KeyEvent>& events) {
    for (const vpc::KeyEvent& e : events) policy.take(e, out);
  }
  void button(vpc::GamepadKeys::Button b, bool down) {
    std::vector<vpc::KeyEvent> events;
    keys.button(b, down, events);
    take(events);
  }
  void stick(double x, double y) {
    std::vector<vpc::KeyEvent> events;
    keys.stick(x, y, events);
    take(events);
  }
};

TEST(GamepadKeys, DpadAndStickAreTheArrowsAAndStartEnterAndBEscape) {
  Pad pad;
  using B = vpc::GamepadKeys;
  pad.button(B::dpad_right, true);
  pad.stick(0.7, 0);  // the same arrow from the stick: still one
  pad.button(B::dpad_right, false);
  pad.stick(0, 0);
  EXPECT_EQ(text_of(pad.out), "press Right, release Right");
  pad.out.clear();
  pad.button(B::a, true);
  pad.button(B::a, false);
  pad.button(B::start, true);
  pad.button(B::start, false);
  pad.button(B::b, true);
  pad.button(B::b, false);
  pad.button(B::dpad_up, true);
  pad.button(B::dpad_down, true);
  pad.button(B::dpad_left, true);
  EXPECT_EQ(text_of(pad.out),
            "press Enter, release Enter, press Enter, release Enter, press Escape, release Escape, press Up, "
            "press Down, press Left");
  pad.out.clear();
  std::vector<vpc::KeyEvent> events;
  pad.keys.release_all(events);  // unplugged
  pad.take(events);
  EXPECT_EQ(text_of(pad.out), "release Up, release Down, release Left");
}

// Past half way the stick holds an arrow, back within 40 % it lets go: between the two
// it keeps what it had. A diagonal holds two.
TEST(GamepadKeys, StickHoldsAnArrowPastHalfWayAndLetsGoWithinFortyPercent) {
  Pad pad;
  struct Step {
    double x, y;
    const char* outcomes;
  };
  for (Step s : {Step{0.3, 0, ""}, Step{0.45, 0, ""}, Step{0.55, 0, "press Right"}, Step{0.45, 0, ""},
                 Step{0.35, 0, "release Right"}, Step{-1, 0, "press Left"}, Step{-0.7, -0.7, "press Up"},
                 Step{0, 0.9, "release Up, press Down, release Left"}, Step{0, 0, "release Down"}}) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
    pad.out.clear();
    pad.stick(s.x, s.y);
    EXPECT_EQ(text_of(pad.out), s.outcomes);
  }
}

// ---- VPC_KEYS -----------------------------------------------------------------------------

const vpc::KeyScanCode* key(const char* name) { return vpc::key_by_name(name); }

TEST(KeyMap, KeysAndButtonsPlayAsWhatTheListMapsThemToAndTheRestAsThemselves) {
  vpc::KeyMap map;
  ASSERT_EQ(vpc::KeyMap::parse("w:Up,CapsLock:LeftCtrl,A:B,B:A,F1:none,PadX:Space,padb:none,PadUp:W", map), "");
  EXPECT_EQ(map.key(key("W")), key("Up"));
  EXPECT_EQ(map.key(key("CapsLock")), key("LeftCtrl"));
  EXPECT_EQ(map.key(key("A")), key("B"));  // swapped
  EXPECT_EQ(map.key(key("B")), key("A"));
  EXPECT_EQ(map.key(key("F1")), nullptr);
  EXPECT_EQ(map.key(key("Up")), key("Up"));  // not mapped: itself
  const vpc::GamepadKeys::Keys& pad = map.gamepad();
  EXPECT_EQ(pad[vpc::GamepadKeys::x], key("Space"));
  EXPECT_EQ(pad[vpc::GamepadKeys::b], nullptr);
  EXPECT_EQ(pad[vpc::GamepadKeys::dpad_up], key("W"));
  EXPECT_EQ(pad[vpc::GamepadKeys::a], key("Enter"));  // the defaults stay
  EXPECT_EQ(pad[vpc::GamepadKeys::y], nullptr);
}

TEST(KeyMap, ListThatIsNoKeyMapSaysWhy) {
  struct Bad {
    const char *text, *why;
  };
  for (Bad b : {Bad{"", "an empty list"}, Bad{"W", "\"W\" is no FROM:TO pair"}, Bad{"W:Upp", "\"Upp\" is no PC key"},
                Bad{"Q:Up,", "\"\" is no FROM:TO pair"}, Bad{"PadZ:Up", "\"PadZ\" is no key or gamepad button"},
                Bad{"W:Up,w:Down", "\"w\" is mapped twice"}, Bad{"PadA:Space,PADA:Enter", "\"PADA\" is mapped twice"},
                Bad{"W:PadA", "\"PadA\" is no PC key"}}) {
    SCOPED_TRACE(b.text);
    vpc::KeyMap map;
    EXPECT_EQ(vpc::KeyMap::parse(b.text, map), b.why);
  }
}

// A gamepad mapped: the stick follows the d-pad's key, a button mapped to a key the
// pad holds already is that one key, a button mapped to nothing is nothing.
TEST(KeyMap, GamepadPlaysItsMappedKeysAndTheStickFollowsTheDpad) {
  vpc::KeyMap map;
  ASSERT_EQ(vpc::KeyMap::parse("PadRight:D,PadX:Space,PadY:Space,PadB:none", map), "");
  Pad pad;
  pad.keys = vpc::GamepadKeys(map.gamepad());
  using B = vpc::GamepadKeys;
  pad.stick(0.9, 0);
  pad.button(B::dpad_right, true);
  pad.stick(0, 0);
  pad.button(B::dpad_right, false);
  pad.button(B::x, true);
  pad.button(B::y, true);
  pad.button(B::x, false);
  pad.button(B::y, false);
  pad.button(B::b, true);
  pad.button(B::b, false);
  EXPECT_EQ(text_of(pad.out), "press D, release D, press Space, release Space");
}

}  // namespace
