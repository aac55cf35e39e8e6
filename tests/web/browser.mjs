// What the page's tests and the figures script share: Debian's chromium, headless,
// driven by playwright-core; the built page served on the loopback address; the
// canvas read back as 320 x 200 RGB; the native headless game run under a script to
// make reference screenshots; a headless script replayed on a page whose machine the
// test holds at the script's marks.
import { chromium } from "playwright-core";
import { execFileSync, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { readPng } from "./png.mjs";
import { serve } from "./serve.mjs";

export const ROOT = path.resolve(new URL("../..", import.meta.url).pathname);
export const PAGE_DIR = path.join(ROOT, "build-web", "page");
export const GALLERY_DIR = path.join(ROOT, "build-web", "gallery");
export const EXAMPLES_DIR = path.join(ROOT, "examples");
export const NATIVE_GAME = path.join(ROOT, "build", "pebbledriftsaga");
export const DATA_DIR = path.join(ROOT, "build", "run");
export const DATA_FILES = ["qlix1.fnt", "qlix1.qlx", "pal.qlx", "kelpo.qlx"];

// The browser: CHROMIUM names it, else the chromium found on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no chromium on PATH (set CHROMIUM to the browser's path)");
}

export async function launch() {
  // Without the background-networking flags chromium keeps trying to reach the
  // network at start; playwright adds --headless and --no-sandbox itself.
  return chromium.launch({
    executablePath: findChromium(),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

export async function servePage(folder = PAGE_DIR) {
  return serve(folder);
}

export function hash(rgb) {
  return crypto.createHash("sha1").update(rgb).digest("hex");
}

// The canvas's pixels as 320 x 200 RGB: the screen's canvas holds that many pixels,
// or the screen at a whole-number scale (which the page stretches to 4:3), and then
// each screen pixel is read at its middle.
export async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const kx = canvas.width / 320, ky = canvas.height / 200;
    let text = "";
    for (let y = 0; y < 200; ++y) {
      for (let x = 0; x < 320; ++x) {
        const p = (Math.floor((y + 0.5) * ky) * canvas.width + Math.floor((x + 0.5) * kx)) * 4;
        text += String.fromCharCode(rgba[p], rgba[p + 1], rgba[p + 2]);
      }
    }
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

// Waits until the canvas shows one of the pictures (a Map of hash to name) and
// gives that picture's name; a timeout reports how far the last picture was from
// the first one expected.
export async function waitForPicture(page, pictures, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await canvasRgb(page);
    const name = pictures.get(hash(last));
    if (name !== undefined) return name;
    await new Promise(resolve => setTimeout(resolve, 15));
  }
  throw new Error(`the canvas never showed ${[...pictures.values()].slice(0, 3).join(", ")}${pictures.size > 3 ? ", ..." : ""}`);
}

// Waits until the canvas shows anything but `picture` (a fade began, say).
export async function waitForOtherPicture(page, picture, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (!(await canvasRgb(page)).equals(picture)) return;
    await new Promise(resolve => setTimeout(resolve, 5));
  }
  throw new Error("the canvas never changed");
}

// Opens the page at `url` (or loads it again, without one) and waits until page.js runs
// and its state, window.pds, is there: the page's scripts come after the document.
export async function visit(page, url = null) {
  if (url === null) await page.reload();
  else await page.goto(url);
  await page.waitForFunction(() => window.pds !== undefined);
}

// Waits until the element `selector` exists and its text is `expected`; a timeout says
// what it said last (or that it never came).
export async function waitForText(page, selector, expected, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  let text = null;
  while (Date.now() < until) {
    text = await page.evaluate(selector => document.querySelector(selector)?.textContent ?? null, selector);
    if (text === expected) return;
    await new Promise(resolve => setTimeout(resolve, 15));
  }
  throw new Error(text === null ? `${selector} never came` : `${selector} says "${text}", not "${expected}"`);
}

// Runs the native game under the headless host with a script, in a folder of its
// own with the data files (but those in `leaveOut`); gives the folder, the output
// and the exit status.
export function runNative(script, { leaveOut = [], env = {} } = {}) {
  if (!fs.existsSync(NATIVE_GAME)) throw new Error(`${NATIVE_GAME} is missing: build the native tree first`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pds-web-"));
  for (const file of DATA_FILES) if (!leaveOut.includes(file)) fs.copyFileSync(path.join(DATA_DIR, file), path.join(dir, file));
  fs.writeFileSync(path.join(dir, "script.txt"), script);
  const run = spawnSync(NATIVE_GAME, [], {
    cwd: dir,
    encoding: "utf8",
    env: { ...process.env, VPC_HOST: "headless", VPC_SCRIPT: "script.txt", VPC_DIR: dir, VPC_SCREENSHOTS: dir, ...env },
  });
  return { dir, stdout: run.stdout, stderr: run.stderr, status: run.status };
}

export function readShot(dir, name) {
  return readPng(fs.readFileSync(path.join(dir, name))).rgb;
}

// The native game's screenshots under a script: {name: rgb}, by file name without ".png".
export function referenceShots(script) {
  const run = runNative(script);
  if (run.status !== 0) throw new Error(`the reference run failed: ${run.stderr}`);
  const shots = {};
  for (const file of fs.readdirSync(run.dir)) if (file.endsWith(".png")) shots[file.slice(0, -4)] = readShot(run.dir, file);
  fs.rmSync(run.dir, { recursive: true });
  return shots;
}

// The pictures that waitForPicture looks for: of shots, the names given.
export function picturesOf(shots, names) {
  return new Map(names.map(name => [hash(shots[name]), name]));
}
// Names prefix-first to prefix-(first + count - 1).
export function numbered(prefix, count, first = 0) {
  return Array.from({ length: count }, (_, i) => `${prefix}-${first + i}`);
}

// A script's part from play's start to the title after it: every standing picture (the
// character's animation), Right held for `moving` pictures, each a screenshot, then
// Escape back to the title, shot as menu-after-play.
export function playScript(standing, moving) {
  let script = "";
  for (let i = 0; i < standing; ++i) script += `wait pictures 1\nscreenshot standing-${i}.png\n`;
  script += "press Right\n";
  for (let i = 1; i <= moving; ++i) script += `wait pictures 1\nscreenshot moved-${i}.png\n`;
  return script + "release Right\npress Escape\nwait pictures 2\nrelease Escape\nwait pictures 30\nscreenshot menu-after-play.png\n";
}

// The key names of headless scripts and the DOM codes of the same keys, from the hosts'
// one key table (vpc/hosts/keys/scancodes.cpp): name in lower case to code.
export function keyCodes() {
  const table = fs.readFileSync(path.join(ROOT, "vpc/hosts/keys/scancodes.cpp"), "utf8");
  const codes = new Map();
  for (const [, name, code] of table.matchAll(/\{"([^"]+)", \d+, "([^"]+)"/g)) codes.set(name.toLowerCase(), code);
  return codes;
}

// A headless script's commands, as the headless host reads them (docs/headless.md):
// [{verb, args, line}], comments and blank lines left out.
export function parseScript(text) {
  const commands = [];
  text.split("\n").forEach((raw, index) => {
    const words = raw.replace(/#.*/, "").trim().split(/\s+/).filter(Boolean);
    if (words.length) commands.push({ verb: words[0], args: words.slice(1), line: index + 1 });
  });
  return commands;
}

// Opens a page whose machine the test holds from its boot (the page's step()), and
// waits until it is held there.
export async function openHeld(browser, url, viewport = { width: 800, height: 560 }) {
  const page = await browser.newPage({ viewport });
  page.errors = [];
  page.on("pageerror", error => {
    if (!/ExitStatus/.test(error.message)) page.errors.push(error.message);
  });
  await page.addInitScript(() => { window.pdsHold = true; });
  await visit(page, url);
  await page.waitForFunction(() => window.pds.held);
  return page;
}

// Replays a headless script on a held page: each wait line is a step of the machine to
// the same mark, each input line the same input given through the page (the keyboard,
// the mouse over the screen) while the machine is held, and each screenshot line calls
// shot(name, rgb) with the canvas at that mark. The mouse's motion is in mickeys, two
// a screen pixel: the test moves the pointer by as much over the shown picture.
export async function replay(page, script, shot) {
  const codes = keyCodes();
  const code = name => {
    const found = codes.get(name.toLowerCase());
    if (!found) throw new Error(`the script names a key the page does not have: ${name}`);
    return found;
  };
  await page.focus("#screen");
  const placed = await page.evaluate(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  });
  // The pointer starts over the middle of the picture; its first move there moves nothing.
  let pointer = { x: placed.x + placed.width / 2, y: placed.y + placed.height / 2 };
  await page.mouse.move(pointer.x, pointer.y);
  let buttons = 0;
  for (const { verb, args, line } of parseScript(script)) {
    if (verb === "wait") {
      const count = Number(args[1]);
      if (count === 0) continue;
      await page.evaluate(([counter, n]) => window.pds.step(counter, n), [args[0], count]);
      await page.waitForFunction(() => window.pds.held || window.pds.ended, null, { timeout: 60000 });
      if (await page.evaluate(() => window.pds.ended)) throw new Error(`the program ended before line ${line} of its script`);
    } else if (verb === "screenshot") {
      await shot(args[0].replace(/\.png$/, ""), await canvasRgb(page));
    } else if (verb === "key") {
      await page.keyboard.press(code(args[0]));
    } else if (verb === "press") {
      await page.keyboard.down(code(args[0]));
    } else if (verb === "release") {
      await page.keyboard.up(code(args[0]));
    } else if (verb === "mouse") {
      pointer = { x: pointer.x + Number(args[0]) * placed.width / 640, y: pointer.y + Number(args[1]) * placed.height / 400 };
      await page.mouse.move(pointer.x, pointer.y);
    } else if (verb === "buttons") {
      const wanted = Number(args[0]);
      for (const [bit, button] of [[1, "left"], [2, "right"], [4, "middle"]]) {
        if ((wanted & bit) && !(buttons & bit)) await page.mouse.down({ button });
        if (!(wanted & bit) && (buttons & bit)) await page.mouse.up({ button });
      }
      buttons = wanted;
    } else if (verb !== "time-limit" && verb !== "grace") {
      throw new Error(`line ${line}: the page's replay has no ${verb}`);
    }
  }
  await page.evaluate(() => window.pds.step("release"));
}
