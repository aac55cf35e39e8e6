// The keys the hosts keep, on sequences of key events: what reaches the machine of
// Alt, Alt+Enter, Ctrl+Alt+S and the keys around them, repeats and the focus lost.
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "vpc/hosts/keys/key_policy.h"

namespace {

// Events as words: +Key down, *Key a repeat, -Key up, a leading ^ with Ctrl down,
// ! the focus lost. The outcomes come back as "press LeftAlt, fullscreen, ...".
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
    event.kind = word[0] == '-' ? vpc::KeyEvent::up : vpc::KeyEvent::down;
    event.repeat = word[0] == '*';
    event.key = vpc::key_by_name(word.substr(1));
    if (!event.key) {
      ADD_FAILURE() << "no key " << word;
      return "";
    }
    policy.take(event, out);
  }
  static const char* const kKinds[] = {"press", "repeat", "release", "fullscreen", "screenshot"};
  std::string text;
  for (const vpc::KeyOutcome& o : out) {
    if (!text.empty()) text += ", ";
    text += kKinds[o.kind];
    if (o.key) text += std::string(" ") + o.key->name;
  }
  return text;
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

TEST(KeyPolicy, CtrlAltSTakesAScreenshotAndOnlyCtrlReachesTheMachine) {
  expect_outcomes({
      Case{"+LeftCtrl ^+LeftAlt ^+S ^*S ^-S ^-LeftAlt -LeftCtrl", "press LeftCtrl, screenshot, release LeftCtrl"},
      Case{"+LeftCtrl ^+LeftAlt ^+S ^-S ^+S ^-S ^-LeftAlt -LeftCtrl",
           "press LeftCtrl, screenshot, screenshot, release LeftCtrl"},
      Case{"+LeftCtrl ^+S ^-S -LeftCtrl", "press LeftCtrl, press S, release S, release LeftCtrl"},
      // With Alt already the machine's, the screenshot is still the host's.
      Case{"+LeftAlt +X -X +LeftCtrl ^+S ^-S -LeftCtrl -LeftAlt",
           "press LeftAlt, press X, release X, press LeftCtrl, screenshot, release LeftCtrl, release LeftAlt"},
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
}

}  // namespace
