// The page's first picture beside a bare page's, in Debian's headless chromium on the
// loopback address (not a test: it prints what it measured).
//
//   node bench/web_first_picture.mjs [ROUNDS] [SITE]   after scripts/web --build; default 9
//                                                      rounds, SITE build-web/page
//
//   bare page   a page that draws one 320 x 200 canvas from its own inline script: from
//               the navigation's start to the animation frame that shows it
//   the page    the game's page on a first visit (a fresh browser, nothing kept): from
//               the navigation's start to the animation frame that shows the program's
//               first picture (window.pds.firstPictureMs)
//   files in    for the page, when the last file it fetches has come (resource timing)
//
// Each from the navigation's start (performance.now() in the page), and from the moment
// this script asks the browser for the page (page.goto), which is when a player's click
// would have been: the second counts the browser's own work to start a navigation, as a
// player sees it.
//
// Each round starts a browser of its own for each page, by turns, and the figures are
// the medians.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { PAGE_DIR, launch } from "../tests/web/browser.mjs";
import { serve } from "../tests/web/serve.mjs";

const rounds = Number(process.argv[2] || 9);
const siteDir = process.argv[3] || PAGE_DIR;

// The bare page: what a page needs at least to show a 320 x 200 picture.
const bareDir = fs.mkdtempSync(path.join(os.tmpdir(), "pds-bare-"));
fs.writeFileSync(path.join(bareDir, "index.html"), `<!doctype html>
<html><head><meta charset="utf-8"><title>bare</title></head>
<body style="margin:0;background:#000">
<canvas id="screen" width="320" height="200" style="width:960px;height:600px;image-rendering:pixelated"></canvas>
<script>
  const context = document.getElementById("screen").getContext("2d");
  const picture = context.createImageData(320, 200);
  for (let i = 0; i < picture.data.length; i += 4) picture.data.set([i & 255, (i >> 8) & 255, 128, 255], i);
  requestAnimationFrame(() => {
    context.putImageData(picture, 0, 0);
    window.firstPictureMs = performance.now();
  });
</script>
</body></html>
`);

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// {first, files, asked}: the first picture and the last file, in ms from the
// navigation's start, and the first picture in ms from the moment the page was asked for
// (the machine's clock, read here and in the page).
async function firstPicture(url, read) {
  const browser = await launch();
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const asked = performance.timeOrigin + performance.now();
  await page.goto(url);
  await page.waitForFunction(read);
  const figures = await page.evaluate(read);
  figures.asked = figures.origin + figures.first - asked;
  await browser.close();
  return figures;
}

const bareSite = await serve(bareDir);
const site = await serve(siteDir);
const results = { bare: [], page: [], files: [], bareAsked: [], pageAsked: [] };
for (let round = 0; round < rounds; ++round) {
  const bare = await firstPicture(bareSite.url, () => window.firstPictureMs && { first: window.firstPictureMs, origin: performance.timeOrigin });
  results.bare.push(bare.first);
  results.bareAsked.push(bare.asked);
  const page = await firstPicture(site.url, () => window.pds?.firstPictureMs && {
    first: window.pds.firstPictureMs,
    origin: performance.timeOrigin,
    files: Math.max(...performance.getEntriesByType("resource").map(entry => entry.responseEnd)),
  });
  results.page.push(page.first);
  results.pageAsked.push(page.asked);
  results.files.push(page.files);
}
await bareSite.close();
await site.close();
fs.rmSync(bareDir, { recursive: true });

console.log(`${rounds} rounds, ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}`);
const show = (label, values) =>
  console.log(`${label.padEnd(30)} ${median(values).toFixed(0).padStart(5)} ms   (rounds: ${values.map(v => v.toFixed(0)).join(", ")})`);
console.log("from the navigation's start:");
show("  bare page", results.bare);
show("  the page", results.page);
show("  the page's last file in", results.files);
console.log(`  the page / bare page: ${(median(results.page) / median(results.bare)).toFixed(2)} x`);
console.log("from asking the browser for the page:");
show("  bare page", results.bareAsked);
show("  the page", results.pageAsked);
console.log(`  the page / bare page: ${(median(results.pageAsked) / median(results.bareAsked)).toFixed(2)} x`);
