// The web page in a real browser (Debian's chromium, headless): the game played
// with the keyboard from the logo to its end, its pictures checked pixel for pixel
// against the native headless host's screenshots of the same input; the fatal
// report of a missing data file, a bad setting in the query string, the screen's
// scale, and the page's own keys (screenshot, fullscreen).
//
// The page runs at period speed in real time, so the test never counts on timing:
// it waits until the canvas shows a picture the headless run showed at the same
// point of the input, and only then gives the next key.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { canvasRgb, hash, launch, readShot, runNative, servePage, waitForOtherPicture, waitForPicture } from "./browser.mjs";
import { readPng } from "./png.mjs";

const STANDING = 20;  // play pictures before the Right arrow: every frame of the character's animation
const MOVING = 250;   // play pictures with the Right arrow held

// The reference run: the same keys as the browser gets below, a screenshot at each
// settled point, and every play picture standing and moving.
function referenceScript() {
  let script = `wait pictures 2
wait idles 20
screenshot logo.png
key Space
wait pictures 20
screenshot menu-new-game.png
key Down
wait pictures 2
screenshot menu-options.png
key Enter
wait pictures 3
screenshot menu-options-again.png
key Escape
wait pictures 1
screenshot quit-yes.png
key Down
wait pictures 1
screenshot quit-no.png
key Enter
wait pictures 3
screenshot menu-quit.png
key N
wait pictures 2
screenshot menu-new-game-again.png
key Enter
wait pictures 10
`;
  for (let i = 0; i < STANDING; ++i) script += `wait pictures 1\nscreenshot standing-${i}.png\n`;
  script += "press Right\n";
  for (let i = 1; i <= MOVING; ++i) script += `wait pictures 1\nscreenshot moved-${i}.png\n`;
  script += `release Right
press Escape
wait pictures 2
release Escape
wait pictures 30
screenshot menu-after-play.png
key Escape
wait pictures 1
screenshot quit-after-play.png
key Enter
`;
  return script;
}

let browser, site, refs;

function one(name) {
  return new Map([[hash(refs.shots[name]), name]]);
}
function some(prefix, count, first = 0) {
  const pictures = new Map();
  for (let i = first; i < first + count; ++i) pictures.set(hash(refs.shots[`${prefix}-${i}`]), `${prefix}-${i}`);
  return pictures;
}

// Square pixels unless a test asks for more: the canvas then holds the screen's pixels
// as they are, to compare with the headless host's.
async function openPage(query = "?VPC_ASPECT=0") {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 }, acceptDownloads: true });
  const errors = [];
  page.on("pageerror", error => {
    if (error.name !== "ExitStatus" && !/ExitStatus/.test(error.message)) errors.push(error.message);
  });
  page.errors = errors;
  await page.goto(site.url + query);
  await page.focus("#screen");
  return page;
}

async function panelLines(page) {
  return page.$$eval("#output div:not(.note)", lines => lines.map(line => line.textContent));
}

async function endedWith(page) {
  await page.waitForFunction(() => window.pds.ended, null, { timeout: 30000 });
  return page.evaluate(() => ({ status: window.pds.status, text: document.getElementById("status").textContent }));
}

before(async () => {
  const run = runNative(referenceScript());
  assert.equal(run.status, 0, `the reference run failed: ${run.stderr}`);
  refs = { shots: {} };
  for (const file of fs.readdirSync(run.dir)) {
    if (file.endsWith(".png")) refs.shots[file.slice(0, -4)] = readShot(run.dir, file);
  }
  fs.rmSync(run.dir, { recursive: true });
  browser = await launch();
  site = await servePage();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

describe("the game in the page", () => {
  test("plays from the logo through the menu, the quit dialog and play to its end, picture for picture as the headless host", async () => {
    const page = await openPage();

    // The logo fades in and waits; a key shows the title with its menu.
    await waitForPicture(page, one("logo"));
    await page.keyboard.press("Space");
    await waitForPicture(page, one("menu-new-game"));

    // Down moves the highlight; Enter on OPTIONS fades the title in again, with
    // the highlight kept (keys count again once the menu is back).
    await page.keyboard.press("ArrowDown");
    await waitForPicture(page, one("menu-options"));
    await page.keyboard.press("Enter");
    await waitForOtherPicture(page, refs.shots["menu-options"]);
    await waitForPicture(page, one("menu-options-again"));

    // Escape opens the quit dialog on YES; Down picks NO; Enter goes back to the menu.
    await page.keyboard.press("Escape");
    await waitForPicture(page, one("quit-yes"));
    await page.keyboard.press("ArrowDown");
    await waitForPicture(page, one("quit-no"));
    await page.keyboard.press("Enter");
    await waitForPicture(page, one("menu-quit"));

    // NEW GAME: the character stands, then walks right while the arrow is held
    // (a typematic repeat too), and stops when the page loses the focus.
    await page.keyboard.press("n");
    await waitForPicture(page, one("menu-new-game-again"));
    await page.keyboard.press("Enter");
    await waitForPicture(page, some("standing", STANDING));
    await page.keyboard.down("ArrowRight");
    await page.waitForTimeout(400);
    await page.keyboard.down("ArrowRight");
    await page.waitForTimeout(400);
    await page.evaluate(() => document.getElementById("screen").blur());
    const stopped = await waitForPicture(page, some("moved", MOVING, 1));
    await page.waitForTimeout(300);
    assert.equal(await waitForPicture(page, some("moved", MOVING, 1)), stopped, "the character stopped where it was");
    const sent = await page.evaluate(() => window.pds.sent);
    assert.deepEqual(sent.filter(event => event.endsWith("ArrowRight")), ["1 ArrowRight", "2 ArrowRight", "3 ArrowRight"]);

    // Escape goes back to the title; Escape and Enter end the program.
    await page.focus("#screen");
    await page.keyboard.down("Escape");
    await page.waitForTimeout(100);
    await page.keyboard.up("Escape");
    await waitForPicture(page, one("menu-after-play"));
    await page.keyboard.press("Escape");
    await waitForPicture(page, one("quit-after-play"));
    await page.keyboard.press("Enter");
    assert.deepEqual(await endedWith(page), { status: 0, text: "The program ended with exit status 0." });
    assert.deepEqual(await panelLines(page), []);
    assert.deepEqual(page.errors, []);

    // Start again: the logo once more.
    await page.click("#restart");
    await page.focus("#screen");
    await waitForPicture(page, one("logo"));
    await page.close();
  });

  test("Ctrl+F5 downloads the screen as a 320 x 200 PNG and Alt+Enter goes fullscreen, neither reaching the machine but Ctrl", async () => {
    const page = await openPage();
    await waitForPicture(page, one("logo"));
    await page.keyboard.press("Space");
    await waitForPicture(page, one("menu-new-game"));
    const before = await page.evaluate(() => window.pds.sent.length);

    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+F5")]);
    const shot = readPng(fs.readFileSync(await download.path()));
    assert.equal(shot.width, 320);
    assert.equal(shot.height, 200);
    assert.ok(shot.rgb.equals(refs.shots["menu-new-game"]), "the screenshot is the screen");

    await page.keyboard.press("Alt+Enter");
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById("stage"));
    await page.keyboard.press("AltRight+NumpadEnter");
    await page.waitForFunction(() => document.fullscreenElement === null);
    // Alt alone reaches the machine when it is let go.
    await page.keyboard.press("AltLeft");

    // The web host takes the page's key events at its next pump point.
    await page.waitForFunction(count => window.pds.sent.length >= count, before + 4);
    const sent = (await page.evaluate(() => window.pds.sent)).slice(before);
    assert.deepEqual(sent, ["1 ControlLeft", "3 ControlLeft", "1 AltLeft", "3 AltLeft"]);
    // Enter never reached the menu: NEW GAME did not start.
    await page.waitForTimeout(300);
    assert.ok((await canvasRgb(page)).equals(refs.shots["menu-new-game"]));
    await page.close();
  });

  test("the screen is at the largest whole-number scale that fits, with or without the 4:3 stretch", async () => {
    for (const [query, shownHeight] of [["?VPC_ASPECT=0", 200], ["", 240]]) {
      const page = await openPage(query);
      await page.waitForFunction(() => window.pds.presents > 0);
      for (const viewport of [{ width: 1000, height: 800 }, { width: 700, height: 500 }, { width: 300, height: 200 }]) {
        await page.setViewportSize(viewport);
        await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const { shown, room, ratio } = await page.evaluate(() => ({
          shown: document.getElementById("screen").getBoundingClientRect().toJSON(),
          room: document.getElementById("stage").getBoundingClientRect().toJSON(),
          ratio: window.devicePixelRatio,
        }));
        const scale = Math.max(1, Math.floor(Math.min(room.width * ratio / 320, room.height * ratio / shownHeight)));
        const where = `${query || "4:3"} in ${viewport.width} x ${viewport.height}`;
        assert.equal(shown.width * ratio, 320 * scale, where);
        assert.equal(shown.height * ratio, shownHeight * scale, where);
        assert.equal(shown.x - room.x, (room.width - shown.width) / 2, `${where}: centred`);
        assert.equal(shown.y - room.y, (room.height - shown.height) / 2, `${where}: centred`);
      }
      await page.close();
    }
  });
});

describe("reports in the panel", () => {
  test("a missing kelpo.qlx ends the game with the report and the status the native game gives", async () => {
    const script = "wait pictures 2\nwait idles 20\nkey Space\nwait pictures 20\nkey Enter\nwait pictures 100\n";
    const native = runNative(script, { leaveOut: ["kelpo.qlx"] });
    fs.rmSync(native.dir, { recursive: true });
    assert.match(native.stdout, /Sprite Load Failed\./);

    const page = await browser.newPage();
    await page.route("**/kelpo.qlx", route => route.fulfill({ status: 404, body: "not found" }));
    await page.goto(site.url + "?VPC_ASPECT=0");
    await page.focus("#screen");
    await waitForPicture(page, one("logo"));
    await page.keyboard.press("Space");
    await waitForPicture(page, one("menu-new-game"));
    await page.keyboard.press("Enter");
    const end = await endedWith(page);
    assert.equal(end.status, native.status);
    assert.deepEqual(await panelLines(page), native.stdout.trimEnd().split("\n"));
    await page.close();
  });

  test("a bad setting in the query string shows the native message and ends with status 2", async () => {
    for (const [name, value] of [["VPC_SPEED", "fast"], ["VPC_PROFILE", "cga"], ["VPC_ASPECT", "2"]]) {
      const native = runNative("", { env: { [name]: value } });
      fs.rmSync(native.dir, { recursive: true });
      assert.equal(native.status, 2);
      const page = await browser.newPage();
      await page.goto(`${site.url}?${name}=${encodeURIComponent(value)}`);
      assert.deepEqual(await endedWith(page), { status: 2, text: "The program ended with exit status 2." });
      assert.deepEqual(await panelLines(page), native.stderr.trimEnd().split("\n"), `${name}=${value}`);
      await page.close();
    }
  });
});
