// The page as an installed app: its manifest and icons, and its service worker, which
// keeps the page, the program and the data files, so that with the server gone a
// second visit plays as the first did; and a new build (new files, a new version)
// replaces what was kept.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { PAGE_DIR, ROOT, hash, launch, readShot, runNative, waitForPicture, visit } from "./browser.mjs";
import { readPng } from "./png.mjs";
import { serve } from "./serve.mjs";

let browser, work, shots;
const servers = [];
before(async () => {
  const run = runNative("wait pictures 2\nwait idles 20\nscreenshot logo.png\nkey Space\nwait pictures 20\nscreenshot menu.png\n");
  shots = { logo: readShot(run.dir, "logo.png"), menu: readShot(run.dir, "menu.png") };
  fs.rmSync(run.dir, { recursive: true });
  work = fs.mkdtempSync(path.join(os.tmpdir(), "pds-web-offline-"));
  browser = await launch();
});
after(async () => {
  for (const site of servers) await site.close();
  await browser?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const picture = name => new Map([[hash(shots[name]), name]]);

test("the page is installable: a manifest with the game's name and its icons, 192 and 512 pixels square", async () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(PAGE_DIR, "manifest.webmanifest"), "utf8"));
  assert.equal(manifest.name, "PebbleDriftSaga");
  assert.equal(manifest.display, "standalone");
  assert.deepEqual(manifest.icons.map(icon => icon.sizes), ["192x192", "512x512"]);
  for (const icon of manifest.icons) {
    const image = readPng(fs.readFileSync(path.join(PAGE_DIR, icon.src)));
    assert.equal(`${image.width}x${image.height}`, icon.sizes);
  }
});

test("served once, the page plays again with the server gone; a new build replaces what it kept", async () => {
  const site_dir = path.join(work, "site");
  fs.cpSync(PAGE_DIR, site_dir, { recursive: true });
  let site = await serve(site_dir);
  servers.push(site);
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await context.newPage();
  await visit(page, site.url);
  await waitForPicture(page, picture("logo"));
  await page.waitForFunction(() => window.pds.offline && navigator.serviceWorker.controller);
  const kept = await page.evaluate(() => caches.keys());
  assert.equal(kept.length, 1);

  await site.close();
  await visit(page);
  await page.focus("#screen");
  await waitForPicture(page, picture("logo"));
  await page.keyboard.press("Space");
  await waitForPicture(page, picture("menu"));
  assert.equal(await page.evaluate(() => window.pds.failed), null);

  // A new build: a file changed, the build's files written afresh with a new version.
  // Deployed halfway: the server has the new worker and files.js, but page.css is still
  // the old one.
  const oldCss = fs.readFileSync(path.join(site_dir, "page.css"));
  fs.appendFileSync(path.join(site_dir, "page.css"), "/* a new build */\n");
  const site_files = JSON.parse(fs.readFileSync(path.join(site_dir, "files.js"), "utf8").match(/PDS_SITE = (.*);/)[1]);
  const rewrite = spawnSync("cmake", [`-DSITE_DIR=${site_dir}`, `-DPROGRAM=${site_files.program}`, `-DTITLE=${site_files.title}`,
    `-DDATA=${site_files.data.join("|")}`, `-DICONS=${site_files.icons.join("|")}`,
    `-DTOUCH_KEYS=${Object.entries(site_files.touch).map(([code, text]) => `${code}=${text}`).join("|")}`,
    `-DWORKER_TEMPLATE=${path.join(ROOT, "vpc/hosts/web/service-worker.js.in")}`, "-P", path.join(ROOT, "cmake/zeqWebSite.cmake")], { encoding: "utf8" });
  assert.equal(rewrite.status, 0, rewrite.stderr);
  const version = fs.readFileSync(path.join(site_dir, "files.js"), "utf8").match(/"version": "(\w+)"/)[1];
  assert.notEqual(version, site_files.version);
  const newCss = fs.readFileSync(path.join(site_dir, "page.css"));
  fs.writeFileSync(path.join(site_dir, "page.css"), oldCss);
  site = await serve(site_dir, new URL(page.url()).port);
  servers.push(site);
  // The browser finds the new worker, which finds a file that is not its build's: it is
  // not installed, and the copy kept before stays, whole.
  const installed = () => page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update();
    const worker = registration.installing || registration.waiting;
    if (worker) {
      await new Promise(resolve => {
        const settled = () => ["installed", "activated", "redundant"].includes(worker.state);
        if (settled()) resolve();
        worker.addEventListener("statechange", () => settled() && resolve());
      });
    }
    return { worker: worker?.state ?? null, kept: await caches.keys() };
  });
  const halfway = await installed();
  assert.equal(halfway.worker, "redundant", "the new worker is not installed");
  assert.deepEqual(halfway.kept.map(name => name.split(" ").pop()), [site_files.version], "the old copy is kept");
  const oldCopy = await page.evaluate(async () => {
    const cache = await caches.open((await caches.keys())[0]);
    return (await cache.keys()).length;
  });
  assert.equal(oldCopy, site_files.files.length, "whole");

  // Deployed in full: the visit after it still runs from the old copy, while the
  // browser finds the new worker, which keeps the new files and drops the old copy.
  fs.writeFileSync(path.join(site_dir, "page.css"), newCss);
  await visit(page);
  const cacheIsNew = () => page.evaluate(async version => {
    const names = await caches.keys();
    return names.length === 1 && names[0].endsWith(" " + version);
  }, version);
  for (const until = Date.now() + 20000; !(await cacheIsNew()) && Date.now() < until;) await page.waitForTimeout(100);
  assert.ok(await cacheIsNew(), "the kept copy is the new build's, and the old one is gone");
  await site.close();
  await visit(page);
  await waitForPicture(page, picture("logo"));
  assert.match(await page.evaluate(() => fetch("page.css").then(response => response.text())), /a new build/);
  await context.close();
});

// The site's files as the build made them, and what a first visit puts on the wire.
const record = () => JSON.parse(fs.readFileSync(path.join(PAGE_DIR, "files.js"), "utf8").match(/PDS_SITE = (.*);/)[1]);

test("a first visit puts each file on the wire once, gzipped but for the pictures", async () => {
  const site = await serve(PAGE_DIR);
  servers.push(site);
  const context = await browser.newContext();
  const page = await context.newPage();
  // The worker is told of the page under the address the visit had, settings and all.
  await visit(page, site.url + "?VPC_ASPECT=0");
  await waitForPicture(page, picture("logo"));
  await page.waitForFunction(() => window.pds.offline);
  const files = [...record().files, "service-worker.js"];
  const sent = name => site.requests.filter(answer => answer.name === "/" + name || (name === "index.html" && answer.name === "/"));
  assert.deepEqual(Object.fromEntries(files.map(name => [name, sent(name).filter(answer => answer.status === 200).length])),
                   Object.fromEntries(files.map(name => [name, 1])));
  for (const name of files) assert.equal(sent(name)[0].gzip, !name.endsWith(".png"), `${name}: gzipped`);
  await context.close();
});

test("docs/web.md gives the site's sizes as the build makes them", () => {
  let all = 0, gzipped = 0;
  for (const name of fs.readdirSync(PAGE_DIR)) {
    const bytes = fs.readFileSync(path.join(PAGE_DIR, name));
    all += bytes.length;
    gzipped += name.endsWith(".png") ? bytes.length : zlib.gzipSync(bytes, { level: 9 }).length;
  }
  const docs = fs.readFileSync(path.join(ROOT, "docs/web.md"), "utf8");
  const [, docsAll, docsGzipped] = docs.match(/about (\d+) KiB in all, (\d+) KiB gzipped/);
  const near = (said, actual) => Math.abs(said * 1024 - actual) <= 0.1 * actual;
  assert.ok(near(docsAll, all) && near(docsGzipped, gzipped),
            `docs/web.md says about ${docsAll} KiB in all, ${docsGzipped} KiB gzipped; the build has ${(all / 1024).toFixed(0)} KiB, ` +
            `${(gzipped / 1024).toFixed(0)} KiB gzipped`);
});
