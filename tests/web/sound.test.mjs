// The page's sound in a real browser (Debian's chromium, headless): the sound example's
// page, replaying its headless script, hands the page the frames that the native headless
// host writes for the same script (examples/expected/sound_keys.wav), sample for sample;
// the AudioWorklet starts at the first key, not before; a pause suspends it; and with
// VPC_SOUND=0 the page gets no sound at all.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { EXAMPLES_DIR, GALLERY_DIR, launch, replay, servePage } from "./browser.mjs";

let browser, site;
before(async () => {
  browser = await launch();
  site = await servePage(GALLERY_DIR);
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// The samples of a canonical 16-bit WAV file, as the headless host writes it.
function wavSamples(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
  const data = bytes.readUInt32LE(40);
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + 44 + data));
}

async function openSoundPage(query = "") {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.errors = [];
  page.on("pageerror", error => {
    if (!/ExitStatus/.test(error.message)) page.errors.push(error.message);
  });
  await page.addInitScript(() => {
    window.pdsHold = true;
    window.pdsKeepAudio = true;
  });
  await page.goto(`${site.url}sound_keys/index.html?VPC_ASPECT=0${query}`);
  await page.waitForFunction(() => window.pds.held);
  return page;
}

// The page's frames, all of them, once the program has ended.
async function pageSamples(page) {
  await page.waitForFunction(() => window.pds.ended, null, { timeout: 30000 });
  const chunks = await page.evaluate(() => window.pds.audio.map(chunk => Array.from(chunk)));
  return Int16Array.from(chunks.flat());
}

test("the page's sound is the native headless sound of the same script, sample for sample", async () => {
  const page = await openSoundPage();
  assert.equal(await page.evaluate(() => window.pds.sound), "off", "no sound before the player's first key");
  await replay(page, fs.readFileSync(path.join(EXAMPLES_DIR, "sound_keys.vpc"), "utf8"), async () => {});
  const got = await pageSamples(page);
  const want = wavSamples(path.join(EXAMPLES_DIR, "expected", "sound_keys.wav"));
  assert.equal(await page.evaluate(() => window.pds.status), 0);
  // The page has its frames up to the program's end, as the WAV file does.
  assert.equal(got.length, want.length, "as many samples");
  for (let i = 0; i < want.length; ++i) if (got[i] !== want[i]) assert.fail(`sample ${i}: ${got[i]} on the page, ${want[i]} headless`);
  assert.notEqual(await page.evaluate(() => window.pds.sound), "off", "the first key started the sound");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a pause suspends the page's sound and the end of it resumes it", async () => {
  const page = await openSoundPage();
  await page.focus("#screen");
  await page.keyboard.press("Digit2");  // the first key: the sound starts
  await page.evaluate(() => window.pds.step("release"));
  await page.waitForFunction(() => window.pds.sound === "on", null, { timeout: 20000 });
  await page.click("#pause");
  await page.waitForFunction(() => window.pds.paused);
  await page.waitForFunction(() => window.pdsAudioState && window.pdsAudioState() === "suspended", null, { timeout: 20000 });
  await page.click("#pause");
  await page.waitForFunction(() => !window.pds.paused);
  await page.waitForFunction(() => window.pdsAudioState() === "running", null, { timeout: 20000 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("with VPC_SOUND=0 the page gets no sound", async () => {
  const page = await openSoundPage("&VPC_SOUND=0");
  await replay(page, fs.readFileSync(path.join(EXAMPLES_DIR, "sound_keys.vpc"), "utf8"), async () => {});
  assert.equal((await pageSamples(page)).length, 0);
  assert.equal(await page.evaluate(() => window.pds.sound), "off");
  await page.close();
});
