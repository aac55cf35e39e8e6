// Figures of the web page in Debian's headless chromium, on the loopback address
// (not a test: it prints what it measured).
//
//   node bench/web_figures.mjs [ROUNDS] [SECONDS]     after scripts/web --build
//   PDS_PAGE_QUERY="?VPC_SOUND=0" node bench/web_figures.mjs   the page with settings of its own
//
//   download     the bytes a first visit puts on the wire (the server's answers, the
//                service worker's included): page, program, data files, icons
//   first logo   from opening the page to the logo's first picture on the canvas
//   logo         the share of one core that all of chromium's processes (browser,
//                renderer, GPU and utility processes) take while the logo waits
//                for a key: their CPU time (/proc/PID/stat) over SECONDS (10) of
//                wall time
//   menu         the same in the title menu, waiting for a key
//   play         the same in play with the character walking on the screen (Right
//                and Left held by turns, a second each)
//   play rate    pictures per second the game made in that play at period speed
//                (the machine's picture counter; the period PC makes about 70)
//   blank        the same share for a blank page, the floor of the browser itself
import fs from "node:fs";
import os from "node:os";
import { launch, servePage, visit } from "../tests/web/browser.mjs";

const rounds = Number(process.argv[2] || 3);
const seconds = Number(process.argv[3] || 10);
const ticksPerSecond = 100;  // USER_HZ, the unit of /proc/PID/stat's times on Linux

// utime + stime of every process under this one (chromium and its children), by pid.
function browserTicks() {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;  // gone meanwhile
    }
    // After the command's name in parentheses: state, ppid, ... utime (14th), stime (15th).
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push({ pid: Number(entry), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  const ticks = new Map();
  const pending = [process.pid];
  while (pending.length) {
    for (const child of children.get(pending.pop()) || []) {
      ticks.set(child.pid, child.ticks);
      pending.push(child.pid);
    }
  }
  return ticks;
}

// The share of one core the browser's processes used while `during` ran.
async function coreShare(during) {
  const first = browserTicks();
  const start = performance.now();
  await during();
  const wall = (performance.now() - start) / 1000;
  let used = 0;
  for (const [pid, ticks] of browserTicks()) used += ticks - (first.get(pid) || 0);
  return used / ticksPerSecond / wall;
}

const idle = page => () => page.waitForTimeout(seconds * 1000);

async function walking(page) {
  for (let turn = 0; turn < seconds; ++turn) {
    const key = turn % 2 === 0 ? "ArrowRight" : "ArrowLeft";
    await page.keyboard.down(key);
    await page.waitForTimeout(1000);
    await page.keyboard.up(key);
  }
}

async function pictures(page) {
  return page.evaluate(() => ({ pictures: window.pds.pictures, at: performance.now() }));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const site = await servePage();
const results = { download: [], firstLogo: [], logo: [], menu: [], play: [], rate: [], blank: [] };
for (let round = 0; round < rounds; ++round) {
  // A browser of its own for each round, so that no round pays for an earlier one's.
  const browser = await launch();
  const blank = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await blank.goto("about:blank");
  await blank.waitForTimeout(2000);  // the browser's start, or the last page's end, is over
  results.blank.push(await coreShare(idle(blank)));
  await blank.close();

  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const from = site.requests.length;
  await visit(page, site.url + (process.env.PDS_PAGE_QUERY || ""));  // the page's settings: PDS_PAGE_QUERY="?VPC_SOUND=0"
  await page.focus("#screen");
  await page.waitForFunction(() => window.pds.firstLogoMs !== null);
  results.firstLogo.push(await page.evaluate(() => window.pds.firstLogoMs));

  // The fade-in is over, and so is the start's work (the program's compilation to
  // optimised code, the service worker keeping the files): the logo waits for a key.
  await page.waitForTimeout(6000);
  results.logo.push(await coreShare(idle(page)));
  const answers = site.requests.slice(from);
  results.download.push(answers.reduce((sum, answer) => sum + answer.bytes, 0));
  if (round === 0) {
    for (const { name, status, bytes, gzip } of answers.sort((a, b) => a.name.localeCompare(b.name)))
      console.log(`  ${name.padEnd(24)} ${status} ${String(bytes).padStart(7)} bytes${gzip ? " gzipped" : ""}`);
  }

  await page.keyboard.press("Space");
  await page.waitForTimeout(2000);  // the title has faded in with its menu
  results.menu.push(await coreShare(idle(page)));

  await page.keyboard.press("Enter");
  await page.waitForTimeout(1000);
  const first = await pictures(page);
  results.play.push(await coreShare(() => walking(page)));
  const last = await pictures(page);
  results.rate.push(((last.pictures - first.pictures) * 1000) / (last.at - first.at));
  await page.close();
  await browser.close();
}
await site.close();

console.log(`${rounds} rounds of ${seconds} s, ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}`);
const percent = v => `${(v * 100).toFixed(1)} % of a core`;
const show = (label, values, format) =>
  console.log(`${label.padEnd(12)} ${format(median(values))}   (rounds: ${values.map(format).join(", ")})`);
show("download", results.download, v => `${(v / 1024).toFixed(1)} KiB`);
show("first logo", results.firstLogo, v => `${v.toFixed(0)} ms`);
show("blank", results.blank, percent);
show("logo", results.logo, percent);
show("menu", results.menu, percent);
show("play", results.play, percent);
show("play rate", results.rate, v => `${v.toFixed(1)} pictures/s`);
