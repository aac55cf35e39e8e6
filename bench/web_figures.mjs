// Figures of the web page in Debian's headless chromium, on the loopback address
// (not a test: it prints what it measured).
//
//   node bench/web_figures.mjs [ROUNDS]     after scripts/web --build
//
//   download     the bytes a first visit fetches: page, program and data files
//   first logo   from opening the page to the logo's first picture on the canvas
//   logo busy    the share of wall time the page's main thread worked while the
//                logo waits for a key (Chrome's TaskDuration over 3 s)
//   play         pictures per second the game made in play at period speed (the
//                machine's picture counter over 5 s; the period PC makes about 70)
import { launch, servePage } from "../tests/web/browser.mjs";

const rounds = Number(process.argv[2] || 3);
const browser = await launch();
const site = await servePage();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function settle(page, milliseconds) {
  await page.waitForTimeout(milliseconds);
}

async function busyShare(page, milliseconds) {
  const session = await page.context().newCDPSession(page);
  await session.send("Performance.enable");
  const read = async () => {
    const { metrics } = await session.send("Performance.getMetrics");
    const value = name => metrics.find(metric => metric.name === name).value;
    return { task: value("TaskDuration"), at: value("Timestamp") };
  };
  const first = await read();
  await page.waitForTimeout(milliseconds);
  const last = await read();
  await session.detach();
  return (last.task - first.task) / (last.at - first.at);
}

async function picturesPerSecond(page, milliseconds) {
  const first = await page.evaluate(() => ({ pictures: window.pds.pictures, at: performance.now() }));
  await page.waitForTimeout(milliseconds);
  const last = await page.evaluate(() => ({ pictures: window.pds.pictures, at: performance.now() }));
  return ((last.pictures - first.pictures) * 1000) / (last.at - first.at);
}

const results = { download: [], firstLogo: [], logoBusy: [], play: [] };
for (let round = 0; round < rounds; ++round) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  let bytes = 0;
  const sizes = [];
  page.on("response", async response => {
    try {
      const length = (await response.body()).length;
      bytes += length;
      sizes.push([new URL(response.url()).pathname, length]);
    } catch {
      // a response without a body
    }
  });
  await page.goto(site.url);
  await page.focus("#screen");
  await page.waitForFunction(() => window.pds.firstLogoMs !== null);
  results.firstLogo.push(await page.evaluate(() => window.pds.firstLogoMs));

  await settle(page, 1500);  // the fade-in is over: the logo waits for a key
  results.logoBusy.push(await busyShare(page, 3000));
  results.download.push(bytes);
  if (round === 0) for (const [name, length] of sizes.sort()) console.log(`  ${name.padEnd(24)} ${length} bytes`);

  await page.keyboard.press("Space");
  await settle(page, 2000);  // the title has faded in with its menu
  await page.keyboard.press("Enter");
  await settle(page, 1000);
  results.play.push(await picturesPerSecond(page, 5000));
  await page.close();
}

await browser.close();
await site.close();

const show = (label, values, format) => console.log(`${label.padEnd(14)} ${format(median(values))}   (rounds: ${values.map(format).join(", ")})`);
show("download", results.download, v => `${(v / 1024).toFixed(1)} KiB`);
show("first logo", results.firstLogo, v => `${v.toFixed(0)} ms`);
show("logo busy", results.logoBusy, v => `${(v * 100).toFixed(1)} %`);
show("play", results.play, v => `${v.toFixed(1)} pictures/s`);
