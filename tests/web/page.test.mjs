// The web page in a real browser (Debian's chromium, headless): the game played
// with the keyboard from the logo to its end, its pictures checked pixel for pixel
// against the native headless host's screenshots of the same input; the page's own
// keys (screenshot, fullscreen, pause), the screen's place and scale, the Pause button, the
// status line, a short screen; and what the page says when it cannot run: a missing
// data file, a bad or refused setting, a file missing or never coming, the disk.
//
// The page runs at period speed in real time, so the test never counts on timing:
// it waits until the canvas shows a picture the headless run showed at the same
// point of the input, and only then gives the next key.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { PAGE_DIR, canvasRgb, launch, numbered, picturesOf, playScript, referenceShots, runNative, servePage, waitForOtherPicture,
         waitForPicture, waitForText, visit } from "./browser.mjs";
import { readPng } from "./png.mjs";
import { serve } from "./serve.mjs";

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
  script += playScript(STANDING, MOVING);
  script += `key Escape
wait pictures 1
screenshot quit-after-play.png
key Enter
`;
  return script;
}

let browser, site, refs;

const one = name => picturesOf(refs.shots, [name]);
const some = (prefix, count, first = 0) => picturesOf(refs.shots, numbered(prefix, count, first));

// Square pixels unless a test asks for more: the canvas then holds the screen's pixels
// as they are, to compare with the headless host's.
async function openPage(query = "?VPC_ASPECT=0") {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 }, acceptDownloads: true });
  const errors = [];
  page.on("pageerror", error => {
    if (error.name !== "ExitStatus" && !/ExitStatus/.test(error.message)) errors.push(error.message);
  });
  page.errors = errors;
  await visit(page, site.url + query);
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
  refs = { shots: referenceShots(referenceScript()) };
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
    assert.equal(download.suggestedFilename(), "pds-0001.png", "named as the window names its screenshots");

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

  test("the screenshots are numbered on across loads of the page, pds-0001.png, pds-0002.png, ...", async () => {
    const page = await openPage();
    const names = [];
    for (let load = 0; load < 2; ++load) {
      if (load) await visit(page);
      await page.focus("#screen");
      await waitForPicture(page, one("logo"));
      for (let shot = 0; shot < 2; ++shot) {
        const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+F5")]);
        names.push(download.suggestedFilename());
      }
    }
    assert.deepEqual(names, ["pds-0001.png", "pds-0002.png", "pds-0003.png", "pds-0004.png"]);
    await page.close();
  });

  test("the screen is where the window's placement puts it: 4:3 filling the room by default, square pixels with VPC_ASPECT=0, whole-number scales with VPC_SCALING=whole", async () => {
    // Rooms the window's placement knows (its header): by default the picture at 4:3 as
    // large as the room allows; with VPC_SCALING=whole 960 x 800 holds 3 x 4 at 4:3, 1600
    // x 1200 5 x 6, 640 x 480 no pair nearer 4:3 than 2 x 2; a room smaller than the
    // screen shows it smaller, whole.
    for (const [query, room, picture] of [
      ["", [960, 800], [960, 720]], ["", [1600, 1200], [1600, 1200]], ["", [640, 480], [640, 480]],
      ["?VPC_ASPECT=0", [960, 800], [960, 600]], ["?VPC_ASPECT=0", [1600, 1200], [1600, 1000]], ["", [300, 180], null],
      ["?VPC_SCALING=whole", [960, 800], [960, 800]], ["?VPC_SCALING=whole", [640, 480], [640, 400]],
    ]) {
      const page = await openPage(query);
      await page.waitForFunction(() => window.pds.presents > 0);
      // The viewport whose stage is the room: the stage is the viewport less the bar, whose
      // height a narrow viewport changes (its buttons wrap), so the fit is tried again.
      let viewport = { width: 1000, height: 800 };
      for (let tries = 0; tries < 4; ++tries) {
        const stage = await page.evaluate(() => document.getElementById("stage").getBoundingClientRect().toJSON());
        if (stage.width === room[0] && Math.floor(stage.height) === room[1]) break;
        viewport = { width: viewport.width + room[0] - stage.width, height: Math.round(viewport.height + room[1] - stage.height) };
        await page.setViewportSize(viewport);
        await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      }
      const { shown, inside, backing, smooth } = await page.evaluate(() => {
        const canvas = document.getElementById("screen");
        return {
          shown: canvas.getBoundingClientRect().toJSON(),
          inside: document.getElementById("stage").getBoundingClientRect().toJSON(),
          backing: [canvas.width, canvas.height],
          smooth: canvas.classList.contains("smooth"),
        };
      });
      const where = `${query || "4:3"} in ${room.join(" x ")}`;
      if (picture) assert.deepEqual([inside.width, Math.floor(inside.height)], room, `${where}: the room`);
      assert.deepEqual(backing, [320, 200], `${where}: the canvas holds the screen's pixels`);
      if (picture) {
        assert.deepEqual([shown.width, shown.height], picture, where);
        assert.equal(smooth, false, `${where}: sharp`);
      } else {
        assert.ok(shown.width <= inside.width && shown.height <= inside.height && shown.width > 0, `${where}: the whole screen, smaller`);
        assert.equal(smooth, true, where);
      }
      assert.ok(Math.abs(shown.x - inside.x - (inside.width - shown.width) / 2) <= 0.5, `${where}: centred`);
      assert.ok(Math.abs(shown.y - inside.y - (inside.height - shown.height) / 2) <= 0.5, `${where}: centred`);
      await page.close();
    }
  });

  test("Alt+Pause and the Pause button hold play still, no picture made and no key reaching it, and say so; either resumes", async () => {
    for (const [pause, resume] of [["Alt+Pause", "button"], ["button", "Alt+Pause"]]) {
      const page = await openPage();
      const press = async how => {
        if (how === "button") await page.click("#pause");
        else await page.keyboard.press(how);
        await page.focus("#screen");
      };
      await waitForPicture(page, one("logo"));
      await page.keyboard.press("Space");
      await waitForPicture(page, one("menu-new-game"));
      await page.keyboard.press("Enter");
      await waitForPicture(page, some("standing", STANDING));
      await press(pause);
      await page.waitForFunction(() => window.pds.paused);
      assert.equal(await page.textContent("#status"), "Paused: Alt+Pause or the Resume button resumes", pause);
      assert.equal(await page.textContent("#pause"), "Resume");
      // The character's standing animation stops where it is.
      const still = await canvasRgb(page);
      const pictures = await page.evaluate(() => window.pds.pictures);
      const sent = await page.evaluate(() => window.pds.sent.length);
      await page.keyboard.down("ArrowRight");
      await page.waitForTimeout(600);
      assert.ok((await canvasRgb(page)).equals(still), `${pause}: the picture stands`);
      assert.equal(await page.evaluate(() => window.pds.pictures), pictures, `${pause}: no picture was made`);
      await page.keyboard.up("ArrowRight");
      // Nothing of the pause keys either: the Alt of a combination never reaches it.
      const during = (await page.evaluate(() => window.pds.sent)).slice(sent);
      assert.deepEqual(during, [], `${pause}: no key reached the machine`);
      await press(resume);
      await page.waitForFunction(() => !window.pds.paused);
      assert.equal(await page.textContent("#status"), "Running");
      assert.equal(await page.textContent("#pause"), "Pause");
      // Play goes on from the picture it stood at: the next ones are the standing ones.
      await waitForOtherPicture(page, still);
      await waitForPicture(page, some("standing", STANDING));
      await page.close();
    }
  });

  test("the status asks for a click only while the screen does not have the keys", async () => {
    const page = await openPage();
    await page.waitForFunction(() => window.pds.running);
    assert.equal(await page.textContent("#status"), "Running");
    await page.evaluate(() => document.getElementById("screen").blur());
    assert.equal(await page.textContent("#status"), "Running: click the screen to play");
    await page.click("#screen");
    assert.equal(await page.textContent("#status"), "Running");
    await page.close();
  });

  test("on a short screen the output panel goes below the picture rather than make it smaller", async () => {
    const page = await browser.newPage({ viewport: { width: 1000, height: 460 } });
    await page.route("**/kelpo.qlx", route => route.fulfill({ status: 404, body: "not found" }));
    await visit(page, site.url + "?VPC_ASPECT=0&VPC_SCALING=whole");
    await page.waitForFunction(() => window.pds.presents > 0 && !document.getElementById("output").hidden);
    const { shown, output, viewport } = await page.evaluate(() => ({
      shown: document.getElementById("screen").getBoundingClientRect().toJSON(),
      output: document.getElementById("output").getBoundingClientRect().toJSON(),
      viewport: window.innerHeight,
    }));
    assert.equal(shown.height, 400, "scale 2, as without the panel");
    assert.ok(output.top >= shown.bottom, "the panel is below the picture");
    assert.ok(output.bottom > viewport, "below the fold, to scroll to");
    await page.close();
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
    await visit(page, site.url + "?VPC_ASPECT=0");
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
      // The window reads the page's settings too: it is the native host to compare with.
      const native = runNative("", { env: { [name]: value, VPC_HOST: "window" } });
      fs.rmSync(native.dir, { recursive: true });
      assert.equal(native.status, 2);
      const page = await browser.newPage();
      await visit(page, `${site.url}?${name}=${encodeURIComponent(value)}`);
      assert.deepEqual(await endedWith(page), { status: 2, text: "The program ended with exit status 2." });
      assert.deepEqual(await panelLines(page), native.stderr.trimEnd().split("\n"), `${name}=${value}`);
      await page.close();
    }
  });

  test("a setting with a character outside printable ASCII is refused with the native message", async () => {
    // The page hands the machine a value's UTF-8 bytes; a NUL, which no environment can
    // hold, arrives as DEL, which is refused alike.
    for (const [name, value, nativeValue] of [
      ["VPC_SPEED", "\u0175nthrottled"], ["VPC_PROFILE", "\u016Eovbe"], ["VPC_SPEED", "period\u0000junk", "period\u007fjunk"],
      ["VPC_LOCKS", "caps\u0001"], ["VPC_ASPECT", "1\n"], ["VPC_PROFILE", "novbe\u00a0"],
    ]) {
      const native = runNative("", { env: { [name]: nativeValue ?? value, VPC_HOST: "window" } });
      fs.rmSync(native.dir, { recursive: true });
      assert.equal(native.status, 2, `${name}=${JSON.stringify(value)} natively`);
      const page = await browser.newPage();
      await visit(page, `${site.url}?${name}=${encodeURIComponent(value)}`);
      assert.deepEqual(await endedWith(page), { status: 2, text: "The program ended with exit status 2." });
      assert.deepEqual(await panelLines(page), native.stderr.trimEnd().split("\n"), `${name}=${JSON.stringify(value)}`);
      await page.close();
    }
  });

  test("every setting the page does not honour is refused by name, and the program does not start", async () => {
    const page = await browser.newPage();
    const fetched = [];
    page.on("request", request => fetched.push(new URL(request.url()).pathname));
    await visit(page, `${site.url}?VPC_SCALE=2&VPC_RECORD=session.vpc&VPC_SCREENSHOTS=shots&VPC_HOST=web&VPC_SCRIPT=s.vpc&VPC_SPEEED=period&touch=maybe`);
    await page.waitForFunction(() => window.pds.ended);
    assert.deepEqual(await panelLines(page), [
      "page: VPC_SCALE is not a setting of the page: the page shows the screen as large as its room allows",
      "page: VPC_RECORD is not a setting of the page: the page records no session",
      "page: VPC_SCREENSHOTS is not a setting of the page: the page's screenshots are downloads, which the browser puts where it puts downloads",
      "page: VPC_HOST is not a setting of the page: the page is the host",
      "page: VPC_SCRIPT is not a setting of the page: the headless host's input script has no place on the page, whose input is the player's",
      "page: VPC_SPEEED is not a setting of the virtual PC: the page takes VPC_ASPECT, VPC_SCALING, VPC_SPEED, VPC_PROFILE, VPC_LOCKS, VPC_GAMEPAD, VPC_KEYS, VPC_SOUND",
      'page: touch="maybe" is not valid: expected on or off',
    ]);
    assert.match(await page.textContent("#status"), /^The page did not start the program/);
    assert.equal(await page.evaluate(() => window.pds.status), 2);
    assert.ok(!fetched.some(name => name.endsWith(".wasm") || name.endsWith("pebbledriftsaga.js")), "the program was not even fetched");
    await page.close();
  });

  test("a name of an object's own (toString, constructor, __proto__, hasOwnProperty) is no setting, and the page runs", async () => {
    const page = await openPage("?toString=1&constructor=1&__proto__=x&hasOwnProperty=1&VPC_ASPECT=0");
    await waitForPicture(page, one("logo"));
    assert.deepEqual(await panelLines(page), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("a file of the page or of the program that is missing, never comes or is cut short is named in a plain message", async () => {
    const never = () => {};  // a request that is never answered
    const missing = route => route.fulfill({ status: 404, body: "not found" });
    const half = async route => {
      const response = await route.fetch();
      const body = await response.body();
      await route.fulfill({ response, body: body.subarray(0, body.length >> 1) });
    };
    // Where the page has no hash to hold a file to, it still knows that a script did not run.
    const unhashed = async route => {
      const response = await route.fetch();
      await route.fulfill({ response, body: (await response.text()).replace(/"pebbledriftsaga\.js": "\w+", /, "") });
    };
    const cut = "it is not the file this build made: cut short, or of another build";
    for (const [file, answer, message, more] of [
      ["pebbledriftsaga.wasm", missing, "The page could not load pebbledriftsaga.wasm (404 Not Found): the program cannot start."],
      ["pebbledriftsaga.wasm", never, "The page could not load pebbledriftsaga.wasm (nothing came for 1.5 s): the program cannot start."],
      ["pebbledriftsaga.js", missing, "The page could not load pebbledriftsaga.js (404 Not Found): the program cannot start."],
      ["pebbledriftsaga.js", never, "The page could not load pebbledriftsaga.js (nothing came for 1.5 s): the program cannot start."],
      ["pebbledriftsaga.js", half, `The page could not load pebbledriftsaga.js (${cut}): the program cannot start.`],
      ["pebbledriftsaga.js", half, "The page could not load pebbledriftsaga.js (it did not run: it is cut short, or broken): the program cannot start.",
       ["files.js", unhashed]],
      ["page.js", missing, "The page could not load page.js (404 Not Found): it cannot start."],
      ["page.js", never, "The page could not load page.js (nothing came for 1.5 s): it cannot start."],
      ["page.js", half, `The page could not load page.js (${cut}): it cannot start.`],
      ["files.js", missing, "The page could not load files.js (404 Not Found): it cannot start."],
    ]) {
      const page = await browser.newPage();
      await page.addInitScript(() => { window.pdsStallMs = 1500; });
      await page.route(`**/${file}`, answer);
      if (more) await page.route(`**/${more[0]}`, more[1]);
      await page.goto(site.url, { waitUntil: "commit" });
      await waitForText(page, "#status", message);
      assert.doesNotMatch(await page.textContent("body"), /ASSERTIONS/);
      await page.close();
    }
  });

  test("a style sheet that is missing, or never comes, leaves the page unstyled but running", async () => {
    for (const answer of [route => route.fulfill({ status: 404, body: "not found" }), () => {}]) {
      const page = await browser.newPage();
      await page.addInitScript(() => { window.pdsStallMs = 1500; });
      await page.route("**/page.css", answer);
      // The document's load waits for its style sheet, and so do animation frames: the page
      // is looked at from its start, on a timer.
      await page.goto(site.url, { waitUntil: "commit" });
      await page.waitForFunction(() => window.pds?.running, null, { polling: 50 });
      await page.close();
    }
  });

  test("a program's script that comes whole only after the stall limit is given up on, and never runs", async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => { window.pdsStallMs = 1500; });
    let late = null;
    await page.route("**/pebbledriftsaga.js", route => {
      late = new Promise(resolve => setTimeout(resolve, 3000)).then(() => route.fulfill({ path: path.join(PAGE_DIR, "pebbledriftsaga.js") }));
    });
    const givenUp = page.waitForEvent("requestfailed", request => request.url().endsWith("/pebbledriftsaga.js"));
    await page.goto(site.url, { waitUntil: "commit" });
    await waitForText(page, "#status", "The page could not load pebbledriftsaga.js (nothing came for 1.5 s): the program cannot start.");
    await givenUp;
    await late;
    assert.equal(await page.evaluate(() => window.pds.running || window.pds.presents > 0), false);
    await page.close();
  });

  test("a file that trickles, a byte every 0.4 s, is given up on at the total limit", async () => {
    // The stall limit never ends it: a byte comes well within it each time.
    for (const [file, limit] of [["pebbledriftsaga.js", "status"], ["kelpo.qlx", "note"]]) {
      const trickle = await serve(PAGE_DIR, 0, {
        answer: (name, request, response) => {
          if (name !== "/" + file) return false;
          response.writeHead(200, { "Content-Type": "application/octet-stream" });
          const bytes = fs.readFileSync(path.join(PAGE_DIR, file));
          let at = 0;
          const timer = setInterval(() => {
            if (at < bytes.length) response.write(bytes.subarray(at, ++at));
            else response.end();
          }, 400);
          response.on("close", () => clearInterval(timer));
          return true;
        },
      });
      const page = await browser.newPage();
      await page.addInitScript(() => {
        window.pdsStallMs = 1500;
        window.pdsTotalMs = 4000;
      });
      await page.goto(trickle.url);
      if (limit === "status") {
        await waitForText(page, "#status", `The page could not load ${file} (not whole after 4 s): the program cannot start.`);
      } else {
        await waitForText(page, "#output .note", `The page could not load ${file} (not whole after 4 s).`);
        await page.waitForFunction(() => window.pds.running);
      }
      await page.close();
      await trickle.close();
    }
  });

  test("a data file whose request never completes is reported and left out, and the program runs on", async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => { window.pdsStallMs = 1500; });
    await page.route("**/kelpo.qlx", () => {});
    await visit(page, site.url);
    await page.focus("#screen");
    await waitForPicture(page, one("logo"));
    assert.deepEqual(await page.$$eval("#output .note", lines => lines.map(line => line.textContent)),
                     ["The page could not load kelpo.qlx (nothing came for 1.5 s)."]);
    await page.close();
  });

  test("opened from the disk, the page says why it cannot run instead of loading for ever", async () => {
    const page = await browser.newPage();
    await page.goto("file://" + path.join(PAGE_DIR, "index.html"));
    await page.waitForFunction(() => /opened from the disk/.test(document.getElementById("status").textContent));
    assert.match(await page.textContent("#status"), /^This page was opened from the disk \(file:\/\/\).*serve its folder/);
    await page.close();
  });
});
