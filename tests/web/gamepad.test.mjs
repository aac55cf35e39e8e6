// Gamepads on the page, through a synthetic Gamepad API state in chromium (the test
// sets what navigator.getGamepads() gives): A is Enter, the pad's right arrow and the
// left stick hold the Right arrow, B is Escape, so a gamepad plays the game as the
// keys do, picture for picture as the headless host; VPC_GAMEPAD=0 leaves gamepads
// alone.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launch, numbered, picturesOf, playScript, referenceShots, servePage, waitForPicture, visit } from "./browser.mjs";

const STANDING = 20;  // every frame of the character's standing animation
const MOVING = 250;
let browser, site, shots;

before(async () => {
  shots = referenceShots("wait pictures 2\nwait idles 20\nscreenshot logo.png\nkey Space\nwait pictures 20\nscreenshot menu.png\n" +
                         "key Enter\nwait pictures 10\n" + playScript(STANDING, MOVING) +
                         "key Escape\nwait pictures 1\nkey Enter\n");  // the quit dialog, and out
  browser = await launch();
  site = await servePage();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const one = name => picturesOf(shots, [name]);
const moved = () => picturesOf(shots, numbered("moved", MOVING, 1));

// A page whose navigator.getGamepads() gives the test's pad: pad.set({buttons, axes}).
async function openWithPad(query = "") {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.addInitScript(() => {
    const pad = { id: "a test's pad", index: 0, connected: false, mapping: "standard", timestamp: 0, axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    navigator.getGamepads = () => [pad.connected ? pad : null, null, null, null];
    window.testPad = {
      connect() {
        pad.connected = true;
        window.dispatchEvent(new Event("gamepadconnected"));
      },
      set({ buttons = [], axes = [0, 0, 0, 0] }) {
        pad.buttons.forEach((button, index) => { button.pressed = button.touched = buttons.includes(index); button.value = button.pressed ? 1 : 0; });
        pad.axes = axes;
        pad.timestamp = performance.now();
      },
    };
  });
  await visit(page, site.url + query);
  await page.focus("#screen");
  return page;
}

// Holds the buttons until the machine got the key they make and has made `pictures`
// pictures more, then lets go and waits for the key's release: the page reads the pad at
// animation frames, which a loaded machine may space out.
async function press(page, buttons, key, pictures = 0) {
  const sent = await page.evaluate(() => window.pds.sent.length);
  const set = state => page.evaluate(state => window.testPad.set(state), state);
  await set(buttons);
  await page.waitForFunction(([sent, key]) => window.pds.sent.slice(sent).includes("1 " + key), [sent, key]);
  const from = await page.evaluate(() => window.pds.pictures);
  await page.waitForFunction(([from, pictures]) => window.pds.pictures >= from + pictures, [from, pictures]);
  await set({});
  await page.waitForFunction(([sent, key]) => window.pds.sent.slice(sent).includes("3 " + key), [sent, key]);
}

test("a gamepad plays: A as Enter, the pad and the stick as the arrows, B as Escape", async () => {
  const page = await openWithPad();
  await waitForPicture(page, one("logo"));
  await page.keyboard.press("Space");  // the player's first input: the page looks for gamepads from then on
  await waitForPicture(page, one("menu"));
  await page.evaluate(() => window.testPad.connect());
  await press(page, { buttons: [0] }, "Enter");
  await waitForPicture(page, picturesOf(shots, numbered("standing", STANDING)));

  await press(page, { buttons: [15] }, "ArrowRight", 20);
  const first = await waitForPicture(page, moved());
  await press(page, { axes: [0.9, 0.1, 0, 0] }, "ArrowRight", 20);
  const second = await waitForPicture(page, moved());
  assert.ok(Number(second.split("-")[1]) > Number(first.split("-")[1]) + 10, `the stick walked on (${first}, then ${second})`);

  await press(page, { buttons: [1] }, "Escape");
  await waitForPicture(page, one("menu-after-play"));
  const sent = await page.evaluate(() => window.pds.sent.filter(event => !event.endsWith("Space")));
  assert.deepEqual(sent, ["1 Enter", "3 Enter", "1 ArrowRight", "3 ArrowRight", "1 ArrowRight", "3 ArrowRight", "1 Escape", "3 Escape"]);
  await page.close();
});

test("VPC_GAMEPAD=0 leaves gamepads alone", async () => {
  const page = await openWithPad("?VPC_GAMEPAD=0");
  await waitForPicture(page, one("logo"));
  await page.keyboard.press("Space");
  await waitForPicture(page, one("menu"));
  await page.evaluate(() => window.testPad.connect());
  // A pad read would come at an animation frame: after two of them with A held, a key
  // of the keyboard is the next that reaches the machine.
  await page.evaluate(() => window.testPad.set({ buttons: [0] }));
  await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.keyboard.press("KeyN");
  await page.waitForFunction(() => window.pds.sent.length >= 4);
  assert.deepEqual(await page.evaluate(() => window.pds.sent), ["1 Space", "3 Space", "1 KeyN", "3 KeyN"]);
  await page.close();
});
