// The game's picture on the page and what the page shows over it, in a real browser
// (Debian's chromium, headless): the picture at 4:3 and sharp at a laptop's sizes, a
// phone's upright and a tall window's (every device pixel inside one screen pixel shows
// its colour, and only those on a seam mix the two they straddle); the host's pointer
// hidden over the picture and shown over the page's controls; the host's cards over the
// picture (the pause, a screenshot, F12's keys) and never in the screen; the program's
// title as the page's.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { GALLERY_DIR, canvasRgb, launch, picturesOf, referenceShots, servePage, visit, waitForPicture } from "./browser.mjs";
import { readPng } from "./png.mjs";

let browser, phones, site, gallery, refs;

const logo = () => picturesOf(refs, ["logo"]);

before(async () => {
  // The logo, then the menu and its quit dialog, to end the game.
  refs = referenceShots("wait pictures 2\nwait idles 20\nscreenshot logo.png\nkey Space\nwait pictures 20\nkey Escape\nwait pictures 1\nkey Enter\n");
  browser = await launch();
  // A screen of two device pixels a CSS pixel, as a phone's: the page is laid out in
  // device pixels there, which playwright's emulated deviceScaleFactor does not do.
  phones = await launch(["--force-device-scale-factor=2", "--window-size=1000,900"]);
  site = await servePage();
  gallery = await servePage(GALLERY_DIR);
});

after(async () => {
  await browser?.close();
  await phones?.close();
  await site?.close();
  await gallery?.close();
});

async function openPage(viewport, query = "") {
  const page = await browser.newPage({ viewport });
  await visit(page, site.url + query);
  await page.focus("#screen");
  return page;
}

// A phone held upright, 390 x 844 CSS pixels at two device pixels each, with touch.
async function openPhone() {
  const context = await phones.newContext({ viewport: null, hasTouch: true });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 0, mobile: true });
  await visit(page, site.url);
  page.close = () => context.close();
  return page;
}

// The picture as the browser shows it, against the screen's pixels that the canvas holds:
// its box in device pixels, and how many of its device pixels inside one screen pixel do
// not show that pixel's colour (blurred) and how many on a seam show a colour outside
// those of the pixels they straddle, each within 1 of 255.
async function sharpness(page) {
  const screen = await canvasRgb(page);
  const box = await page.evaluate(() => {
    const shown = document.getElementById("screen").getBoundingClientRect(), ratio = window.devicePixelRatio;
    return [shown.x, shown.y, shown.width, shown.height].map(value => Math.round(value * ratio));
  });
  const shot = readPng(await page.screenshot());
  const [left, top, width, height] = box;
  // The screen pixels that device pixel p of `size` covers along an axis of n pixels.
  const covered = (p, size, n) => {
    const i = Math.floor((p * n) / size);
    return (p + 1) * n > (i + 1) * size ? [i, i + 1] : [i];
  };
  let blurred = 0, outside = 0;
  for (let y = 0; y < height; ++y) {
    const rows = covered(y, height, 200);
    for (let x = 0; x < width; ++x) {
      const columns = covered(x, width, 320);
      const at = ((top + y) * shot.width + left + x) * 3;
      const colours = rows.flatMap(row => columns.map(column => (row * 320 + column) * 3));
      for (let c = 0; c < 3; ++c) {
        const values = colours.map(p => screen[p + c]);
        const shown = shot.rgb[at + c];
        if (shown >= Math.min(...values) - 1 && shown <= Math.max(...values) + 1) continue;
        if (colours.length === 1) ++blurred;
        else ++outside;
        break;
      }
    }
  }
  return { box, blurred, outside };
}

describe("the picture", () => {
  test("is 4:3 within 0.5 % and sharp at 1280 x 800, 1366 x 768, a phone upright at 2 device pixels a CSS pixel and 700 x 900; whole blocks sharp too", async t => {
    for (const [where, open, fourByThree] of [
      ["1280 x 800", () => openPage({ width: 1280, height: 800 }), true],
      ["1366 x 768", () => openPage({ width: 1366, height: 768 }), true],
      ["a phone upright", openPhone, true],
      ["700 x 900", () => openPage({ width: 700, height: 900 }), true],
      ["1280 x 800 with VPC_SCALING=whole", () => openPage({ width: 1280, height: 800 }, "?VPC_SCALING=whole"), false],
    ]) {
      const page = await open();
      await waitForPicture(page, logo());
      const { box, blurred, outside } = await sharpness(page);
      const aspect = box[2] / box[3];
      t.diagnostic(`${where}: ${box[2]} x ${box[3]} device pixels, ${aspect.toFixed(4)} (4:3 ${(4 / 3).toFixed(4)})`);
      if (fourByThree) assert.ok(Math.abs(aspect / (4 / 3) - 1) <= 0.005, `${where}: ${box[2]} x ${box[3]} is not 4:3`);
      assert.deepEqual({ blurred, outside }, { blurred: 0, outside: 0 }, `${where}: ${box[2]} x ${box[3]} at ${box[0]}, ${box[1]}`);
      await page.close();
    }
  });

  test("has no host pointer over it, nor over the black in fullscreen or once the program uses the mouse, and the page's controls have theirs", async () => {
    const cursorAt = (page, x, y) => page.evaluate(([x, y]) => getComputedStyle(document.elementFromPoint(x, y)).cursor, [x, y]);
    const page = await openPage({ width: 1280, height: 800 });
    await waitForPicture(page, logo());
    const shown = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
    const button = await page.evaluate(() => document.getElementById("fullscreen").getBoundingClientRect().toJSON());
    assert.equal(await cursorAt(page, shown.x + shown.width / 2, shown.y + shown.height / 2), "none", "over the picture");
    assert.notEqual(await cursorAt(page, shown.x / 2, 300), "none", "over the black beside it");
    assert.notEqual(await cursorAt(page, button.x + button.width / 2, button.y + button.height / 2), "none", "over a button");
    await page.keyboard.press("Alt+Enter");
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById("stage"));
    const full = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
    assert.equal(await cursorAt(page, full.x / 2, 300), "none", "over the black in fullscreen");
    await page.close();

    // The mouse example draws its own pointer.
    const mouse = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await visit(mouse, gallery.url + "mouse_paint/");
    await mouse.waitForSelector("#capture", { state: "visible" });
    const picture = await mouse.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
    assert.equal(await cursorAt(mouse, picture.x / 2, 300), "none", "over the black beside a program's own pointer");
    await mouse.close();
  });
});

describe("the host's cards over the picture", () => {
  // The card of `kind` as the page shows it, once it is there.
  async function card(page, kind) {
    const element = await page.waitForSelector(`#overlay canvas[data-kind="${kind}"]`);
    return element.boundingBox();
  }
  const noCards = page => page.waitForFunction(() => document.querySelectorAll("#overlay canvas").length === 0, null, { timeout: 15000 });
  // Its title's yellow, as the screenshot shows the card.
  async function yellowIn(page, box) {
    const shot = readPng(await page.screenshot({ clip: box }));
    let count = 0;
    for (let p = 0; p < shot.rgb.length; p += 3) if (shot.rgb[p] === 255 && shot.rgb[p + 1] === 255 && shot.rgb[p + 2] === 85) ++count;
    return count;
  }

  test("Alt+Pause shows \"Paused\" over the picture until it resumes, and the screen holds none of it", async () => {
    const page = await openPage({ width: 1280, height: 800 });
    await waitForPicture(page, logo());
    await page.keyboard.press("Alt+Pause");
    const box = await card(page, "paused");
    assert.deepEqual(await page.evaluate(() => window.pds.overlay), [{ kind: "paused", lines: ["Paused", "Alt+Pause resumes"] }]);
    const shown = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
    assert.ok(box.x > shown.x && box.x + box.width < shown.x + shown.width && box.y > shown.y && box.y + box.height < shown.y + shown.height,
              "in the picture");
    assert.ok(Math.abs(box.x + box.width / 2 - (shown.x + shown.width / 2)) <= 1, "in its middle");
    assert.ok((await yellowIn(page, box)) > 0, "its title shows");
    assert.ok((await canvasRgb(page)).equals(refs.logo), "the screen is the logo still");
    await page.keyboard.press("Alt+Pause");
    await noCards(page);
    await page.close();
  });

  test("a screenshot's card names its download for a while, and the download holds only the screen", async () => {
    const page = await openPage({ width: 1280, height: 800 });
    await waitForPicture(page, logo());
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+F5")]);
    const box = await card(page, "screenshot");
    assert.deepEqual(await page.evaluate(() => window.pds.overlay),
                     [{ kind: "screenshot", lines: [`Screenshot ${download.suggestedFilename()}`, "in the browser's downloads"] }]);
    const shown = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
    assert.ok(box.x < shown.x + shown.width / 4 && box.y + box.height > shown.y + shown.height * 3 / 4, "at the bottom left");
    assert.ok((await yellowIn(page, box)) > 0, "its title shows");
    assert.ok(readPng(fs.readFileSync(await download.path())).rgb.equals(refs.logo), "the download is the screen alone");
    await noCards(page);
    await page.close();
  });

  test("F12 shows the page's keys, and again hides them; the browser does not take it and the machine never hears of it", async () => {
    const page = await openPage({ width: 1280, height: 800 });
    await waitForPicture(page, logo());
    await page.evaluate(() => {
      window.f12 = [];
      window.addEventListener("keydown", event => { if (event.code === "F12") window.f12.push(event.defaultPrevented); });
    });
    const sent = await page.evaluate(() => window.pds.sent.length);
    await page.keyboard.press("F12");
    await card(page, "keys");
    const [keys] = await page.evaluate(() => window.pds.overlay);
    assert.equal(keys.lines[0], "The page's own keys");
    assert.ok(keys.lines.some(line => /^F12 +these keys/.test(line)), keys.lines.join(" | "));
    await page.keyboard.press("F12");
    await noCards(page);
    assert.deepEqual(await page.evaluate(() => window.f12), [true, true], "kept from the browser");
    assert.equal(await page.evaluate(() => window.pds.sent.length), sent, "no key reached the machine");
    await page.close();
  });
});

test("the program's title is the page's", async () => {
  const page = await browser.newPage();
  // The site's own title, which the page shows until the program names itself.
  await page.route("**/files.js", async route => {
    const response = await route.fetch();
    await route.fulfill({ response, body: (await response.text()).replace('"title": "PebbleDriftSaga"', '"title": "A site"') });
  });
  await visit(page, site.url);
  await page.waitForFunction(() => document.title === "PebbleDriftSaga");
  assert.equal(await page.evaluate(() => window.PDS_SITE.title), "A site");
  await page.close();
});
