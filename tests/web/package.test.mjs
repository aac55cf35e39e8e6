// The package's web form from a programmer's side: installed from build-web/ to a
// prefix of its own, a program outside the tree (the mouse example's source, in a
// folder of its own) is built against it with find_package and turned into a page by
// zeq_add_web_page, then played in headless chromium with the keys and the mouse of
// its headless script; its canvas at each screenshot is the native headless host's
// screenshot of the same program and input, pixel for pixel.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { EXAMPLES_DIR, ROOT, launch, openHeld, readShot, replay, servePage } from "./browser.mjs";

const NATIVE_EXAMPLE = path.join(ROOT, "build", "examples", "mouse_paint");
const SCRIPT = path.join(EXAMPLES_DIR, "mouse_paint.vpc");

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  assert.equal(result.status, 0, `${command} ${args.join(" ")} failed:\n${result.stdout}\n${result.stderr}`);
  return result;
}

let work, browser, site;
before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), "pds-web-package-"));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test("a program outside the tree, built against the installed web package, plays on its page as headless", async () => {
  const prefix = path.join(work, "prefix with spaces");
  run("cmake", ["--install", path.join(ROOT, "build-web"), "--prefix", prefix]);

  const source = path.join(work, "paint");
  fs.mkdirSync(source);
  fs.copyFileSync(path.join(EXAMPLES_DIR, "mouse_paint.cpp"), path.join(source, "paint.cpp"));
  fs.writeFileSync(path.join(source, "CMakeLists.txt"), `cmake_minimum_required(VERSION 3.16)
project(paint CXX)
find_package(zeq CONFIG REQUIRED)
add_executable(paint paint.cpp)
target_link_libraries(paint PRIVATE zeq::zeq)
zeq_add_web_page(TARGET paint TITLE "Paint")
`);
  const build = path.join(work, "build");
  run("emcmake", ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", `-Dzeq_DIR=${prefix}/lib/cmake/zeq`]);
  run("cmake", ["--build", build, "-j4"]);
  const site_dir = path.join(build, "paint-page");
  for (const file of ["index.html", "page.js", "page.css", "files.js", "service-worker.js", "manifest.webmanifest", "paint.js", "paint.wasm"])
    assert.ok(fs.existsSync(path.join(site_dir, file)), `the page has ${file}`);

  // The native headless host's screenshots of the same program and script.
  assert.ok(fs.existsSync(NATIVE_EXAMPLE), `${NATIVE_EXAMPLE} is missing: build the native tree first`);
  const shots = path.join(work, "shots");
  fs.mkdirSync(shots);
  run(NATIVE_EXAMPLE, [], { cwd: shots, env: { ...process.env, VPC_HOST: "headless", VPC_SCRIPT: SCRIPT, VPC_SPEED: "unthrottled" } });

  site = await servePage(site_dir);
  const page = await openHeld(browser, `${site.url}?VPC_ASPECT=0`);
  assert.equal(await page.title(), "Paint");
  const compared = [];
  await replay(page, fs.readFileSync(SCRIPT, "utf8"), async (shot, rgb) => {
    assert.ok(rgb.equals(readShot(shots, `${shot}.png`)), `the canvas at "screenshot ${shot}.png" is the headless one`);
    compared.push(shot);
  });
  assert.deepEqual(compared, ["start", "over", "away", "colour", "drawn", "cleared"]);
  await page.waitForFunction(() => window.pds.ended, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.pds.status), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});
