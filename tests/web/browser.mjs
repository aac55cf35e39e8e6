// What the page's tests and the figures script share: Debian's chromium, headless,
// driven by playwright-core; the built page served on the loopback address; the
// canvas read back as 320 x 200 RGB; the native headless game run under a script to
// make reference screenshots.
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

export async function servePage() {
  return serve(PAGE_DIR);
}

export function hash(rgb) {
  return crypto.createHash("sha1").update(rgb).digest("hex");
}

// The canvas's pixels as 320 x 200 RGB (the screen's canvas holds exactly that
// many pixels unless the 4:3 stretch is on).
export async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const rgba = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
    let text = "";
    for (let p = 0; p < rgba.length; p += 4) text += String.fromCharCode(rgba[p], rgba[p + 1], rgba[p + 2]);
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
    env: { ...process.env, VPC_HOST: "headless", VPC_SCRIPT: "script.txt", ...env },
  });
  return { dir, stdout: run.stdout, stderr: run.stderr, status: run.status };
}

export function readShot(dir, name) {
  return readPng(fs.readFileSync(path.join(dir, name))).rgb;
}
