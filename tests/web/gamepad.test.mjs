// Gamepads on the page, through a synthetic Gamepad API state in chromium (the test
// sets what navigator.getGamepads() gives): A is Enter, the pad's right arrow and the
// left stick hold the Right arrow, B is Escape, so a gamepad plays the game as the
// keys do, picture for picture as the headless host; VPC_GAMEPAD=0 leaves gamepads
// alone. For a program that reads the game port (the joystick example) the pad is the
// joystick, picture for picture as the example's script plays it headless, and gives
// that program no keys.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { EXAMPLES_DIR, GALLERY_DIR, addTestPad, hash, launch, numbered, picturesOf, playScript, referenceShots, servePage,
         waitForPicture } from "./browser.mjs";
import { readPng } from "./png.mjs";

const STANDING = 20;  // every frame of the character's standing animation
const MOVING = 250;
let browser, site, gallery, shots;

before(async () => {
  shots = referenceShots("wait pictures 2\nwait idles 20\nscreenshot logo.png\nkey Space\nwait pictures 20\nscreenshot menu.png\n" +
                         "key Enter\nwait pictures 10\n" + playScript(STANDING, MOVING) +
                         "key Escape\nwait pictures 1\nkey Enter\n");  // the quit dialog, and out
  browser = await launch();
  site = await servePage();
  gallery = await servePage(GALLERY_DIR);
});
after(async () => {
  await browser?.close();
  await site?.close();
  await gallery?.close();
});

const one = name => picturesOf(shots, [name]);
const moved = () => picturesOf(shots, numbered("moved", MOVING, 1));

// A page whose navigator.getGamepads() gives the test's pad (browser.mjs: addTestPad).
async function openWithPad(url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await addTestPad(page);
  await page.goto(url);
  await page.focus("#screen");
  return page;
}

async function press(page, buttons, ms = 100) {
  await page.evaluate(buttons => window.testPad.set({ buttons }), buttons);
  await page.waitForTimeout(ms);
  await page.evaluate(() => window.testPad.set({}));
}

test("a gamepad plays: A as Enter, the pad and the stick as the arrows, B as Escape", async () => {
  const page = await openWithPad(site.url);
  await waitForPicture(page, one("logo"));
  await page.keyboard.press("Space");  // the player's first input: the page looks for gamepads from then on
  await waitForPicture(page, one("menu"));
  await page.evaluate(() => window.testPad.connect());
  await press(page, [0]);
  await waitForPicture(page, picturesOf(shots, numbered("standing", STANDING)));

  await press(page, [15], 500);
  const first = await waitForPicture(page, moved());
  await page.evaluate(() => window.testPad.set({ axes: [0.9, 0.1, 0, 0] }));
  await page.waitForTimeout(500);
  await page.evaluate(() => window.testPad.set({}));
  await page.waitForTimeout(200);
  const second = await waitForPicture(page, moved());
  assert.ok(Number(second.split("-")[1]) > Number(first.split("-")[1]) + 10, `the stick walked on (${first}, then ${second})`);

  await press(page, [1]);
  await waitForPicture(page, one("menu-after-play"));
  const sent = await page.evaluate(() => window.pds.sent.filter(event => !event.endsWith("Space")));
  assert.deepEqual(sent, ["1 Enter", "3 Enter", "1 ArrowRight", "3 ArrowRight", "1 ArrowRight", "3 ArrowRight", "1 Escape", "3 Escape"]);
  await page.close();
});

test("VPC_GAMEPAD=0 leaves gamepads alone", async () => {
  const page = await openWithPad(site.url + "?VPC_GAMEPAD=0");
  await waitForPicture(page, one("logo"));
  await page.keyboard.press("Space");
  await waitForPicture(page, one("menu"));
  await page.evaluate(() => window.testPad.connect());
  await press(page, [0], 300);
  await page.waitForTimeout(300);
  assert.deepEqual(await page.evaluate(() => window.pds.sent), ["1 Space", "3 Space"]);
  await page.close();
});

// The example's expected picture of a screenshot of its script (examples/joystick.vpc).
const example = name =>
  new Map([[hash(readPng(fs.readFileSync(path.join(EXAMPLES_DIR, "expected", `joystick-${name}.png`))).rgb), name]]);

test("a gamepad is the joystick of a program that reads the game port, and gives it no keys", async () => {
  const page = await openWithPad(`${gallery.url}joystick/index.html`);
  await waitForPicture(page, example("none"));
  await page.keyboard.press("Space");  // the player's first input: the page looks for gamepads from then on
  await page.evaluate(() => window.testPad.connect());
  await waitForPicture(page, example("centred"));
  // Stick 1 right and up, stick 2 half way left and down, A and X: buttons 1 and 3.
  await page.evaluate(() => window.testPad.set({ buttons: [0, 2], axes: [1, -1, -0.5, 0.5] }));
  await waitForPicture(page, example("pushed"));
  assert.deepEqual(await page.evaluate(() => window.pds.sent), ["1 Space", "3 Space"], "no Enter, no arrow from the pad");
  await page.close();
});
