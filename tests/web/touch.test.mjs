// The page on a phone: headless chromium with touch emulation at 390 x 844 and
// 844 x 390. The whole game played by taps on the on-screen keys alone, from the logo
// through NEW GAME, the character moved by a held arrow of the pad, back to the title
// and out through the quit dialog, each settled picture the native headless host's
// screenshot of the same keys; several keys held at once; a long press that selects,
// scrolls and zooms nothing; the keys hidden while a keyboard is used.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { canvasRgb, launch, numbered, picturesOf, playScript, referenceShots, servePage, waitForPicture, visit } from "./browser.mjs";

const STANDING = 20;
const MOVING = 250;

// The same keys as the taps below, a screenshot at each settled point.
function referenceScript() {
  let script = `wait pictures 2
wait idles 20
screenshot logo.png
key Enter
wait pictures 20
screenshot menu.png
key Enter
wait pictures 10
`;
  script += playScript(STANDING, MOVING);
  script += `key Escape
wait pictures 1
screenshot quit.png
key Enter
`;
  return script;
}

let browser, site, shots;
const one = name => picturesOf(shots, [name]);
const some = (prefix, count, first = 0) => picturesOf(shots, numbered(prefix, count, first));

before(async () => {
  shots = referenceShots(referenceScript());
  browser = await launch();
  site = await servePage();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// A phone: touch events, a coarse pointer, three device pixels to a CSS pixel.
async function openPhone(width, height, query = "") {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", error => {
    if (!/ExitStatus/.test(error.message)) page.errors.push(error.message);
  });
  await visit(page, site.url + query);
  await page.waitForFunction(() => window.pds.running);
  const cdp = await context.newCDPSession(page);
  const fingers = new Map();  // id: {x, y}
  const send = type => cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: [...fingers].map(([id, at]) => ({ id, x: at.x, y: at.y, radiusX: 5, radiusY: 5, force: 1 })),
  });
  // Where a key is: the middle of a button, or the pad's arrow.
  page.keyAt = async code => page.evaluate(code => {
    const element = document.querySelector(`.touch [data-code="${code}"]`);
    const box = element.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }, code);
  // A finger on a key, or on a point {x, y}.
  page.down = async (id, code) => {
    fingers.set(id, typeof code === "string" ? await page.keyAt(code) : code);
    await send(fingers.size === 1 ? "touchStart" : "touchMove");
  };
  page.up = async id => {
    fingers.delete(id);
    await send(fingers.size === 0 ? "touchEnd" : "touchMove");
  };
  page.tap = async code => {
    await page.down(1, code);
    await page.waitForTimeout(60);
    await page.up(1);
  };
  return page;
}

for (const [width, height] of [[390, 844], [844, 390]]) {
  describe(`a phone at ${width} x ${height}`, () => {
    test("the game played by taps alone, picture for picture as the headless host", async () => {
      const page = await openPhone(width, height);
      // The keys show, beside the picture or under it, and the picture is whole.
      const layout = await page.evaluate(() => {
        const box = id => document.getElementById(id).getBoundingClientRect().toJSON();
        return { screen: box("screen"), pad: box("pad"), keys: box("keys"), help: getComputedStyle(document.getElementById("help")).display };
      });
      const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      assert.ok(!overlap(layout.screen, layout.pad) && !overlap(layout.screen, layout.keys), "the keys leave the picture free");
      assert.ok(layout.screen.right <= width && layout.screen.bottom <= height, "the picture is on the screen");
      assert.equal(layout.help, "none", "no keyboard help on a phone");
      if (height > width) {
        // Upright, the keys come right under the picture.
        assert.ok(layout.pad.top - layout.screen.bottom <= 24 && layout.keys.top - layout.screen.bottom <= 24,
                  `no gap between the picture and the keys (${layout.screen.bottom}, then ${layout.pad.top} and ${layout.keys.top})`);
      }
      // Each key says what it does in the game.
      assert.deepEqual(await page.$$eval("#pad, #keys button", keys => keys.map(key => key.getAttribute("aria-label"))), [
        "The arrow keys: move, pick", "Enter: choose", "Esc: back, quit", "Y: yes", "N: no", "Q: QUIT, or leave play",
      ]);
      assert.deepEqual(await page.$$eval("#keys .does", captions => captions.map(caption => caption.checkVisibility())),
                       [true, true, true, true, true]);

      // A tap on the picture is Enter, and the page says so.
      assert.equal(await page.textContent("#status"), "Running: a tap on the picture is Enter");
      await waitForPicture(page, one("logo"));
      await page.down(1, { x: (layout.screen.left + layout.screen.right) / 2, y: (layout.screen.top + layout.screen.bottom) / 2 });
      await page.waitForTimeout(60);
      await page.up(1);
      await waitForPicture(page, one("menu"));
      assert.deepEqual(await page.evaluate(() => window.pds.sent), ["1 Enter", "3 Enter"]);
      await page.tap("Enter");
      await waitForPicture(page, some("standing", STANDING));
      // Held, the pad's right arrow walks the character until it is let go: held for 40
      // pictures of the machine's, however slowly a loaded machine makes them.
      await page.down(1, "ArrowRight");
      await page.waitForFunction(() => window.pds.sent.includes("1 ArrowRight"));
      const from = await page.evaluate(() => window.pds.pictures);
      await page.waitForFunction(from => window.pds.pictures >= from + 40, from);
      await page.up(1);
      const stopped = await waitForPicture(page, some("moved", MOVING, 1));
      await page.waitForTimeout(300);
      assert.equal(await waitForPicture(page, some("moved", MOVING, 1)), stopped, "the character stopped where it was");
      assert.ok(Number(stopped.split("-")[1]) > 20, `it walked (${stopped})`);
      const sent = await page.evaluate(() => window.pds.sent.filter(event => event.endsWith("ArrowRight")));
      assert.deepEqual(sent, ["1 ArrowRight", "3 ArrowRight"]);

      await page.down(1, "Escape");
      await page.waitForTimeout(100);
      await page.up(1);
      await waitForPicture(page, one("menu-after-play"));
      await page.tap("Escape");
      await waitForPicture(page, one("quit"));
      await page.tap("Enter");
      await page.waitForFunction(() => window.pds.ended);
      assert.equal(await page.evaluate(() => window.pds.status), 0);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  });
}

describe("the on-screen keys", () => {
  test("hold several keys at once, each pressed and let go as a keyboard's", async () => {
    const page = await openPhone(390, 844);
    await page.down(1, "ArrowUp");
    await page.down(2, "KeyY");
    await page.waitForFunction(() => window.pds.sent.length >= 2);
    await page.up(1);
    await page.up(2);
    await page.waitForFunction(() => window.pds.sent.length >= 4);
    assert.deepEqual(await page.evaluate(() => window.pds.sent), ["1 ArrowUp", "1 KeyY", "3 ArrowUp", "3 KeyY"]);
    await page.context().close();
  });

  test("a long press selects nothing, scrolls nothing and zooms nothing", async () => {
    const page = await openPhone(844, 390);
    await page.evaluate(() => {
      window.menus = 0;
      document.addEventListener("contextmenu", event => { if (!event.defaultPrevented) ++window.menus; });
    });
    for (const code of ["Enter", "ArrowLeft"]) {
      await page.down(1, code);
      await page.waitForTimeout(1200);
      await page.up(1);
    }
    const after = await page.evaluate(() => ({
      selected: window.getSelection().toString(), x: window.scrollX, y: window.scrollY, zoom: window.visualViewport.scale, menus: window.menus,
      touchAction: getComputedStyle(document.getElementById("keys")).touchAction,
      userSelect: getComputedStyle(document.getElementById("keys")).userSelect,
    }));
    assert.deepEqual(after, { selected: "", x: 0, y: 0, zoom: 1, menus: 0, touchAction: "none", userSelect: "none" });
    assert.match(await page.getAttribute("meta[name=viewport]", "content"), /user-scalable=no/);
    await page.context().close();
  });

  test("are hidden while a keyboard is used, shown again at a touch, and shown or not at all by the touch setting", async () => {
    const page = await openPhone(390, 844);
    const shown = () => page.evaluate(() => !document.getElementById("pad").hidden && !document.getElementById("keys").hidden);
    assert.equal(await shown(), true);
    await page.focus("#screen");
    await page.keyboard.press("ArrowDown");
    assert.equal(await shown(), false, "a key of the keyboard hides them");
    await page.touchscreen.tap(200, 100);
    assert.equal(await shown(), true, "a touch shows them");
    await page.context().close();

    const never = await openPhone(390, 844, "?touch=off");
    assert.equal(await never.evaluate(() => document.getElementById("pad").hidden), true);
    await never.context().close();
    const desktop = await browser.newPage();
    await visit(desktop, site.url + "?touch=on");
    await desktop.waitForFunction(() => window.pds.running);
    assert.equal(await desktop.evaluate(() => document.getElementById("pad").hidden), false, "touch=on on a desktop");
    await desktop.focus("#screen");
    await desktop.keyboard.press("ArrowDown");
    assert.equal(await desktop.evaluate(() => document.getElementById("pad").hidden), false, "and kept while a keyboard is used");
    assert.equal(await canvasRgb(desktop).then(rgb => rgb.length), 320 * 200 * 3);
    await desktop.close();
  });
});
