// The examples' gallery in a real browser (Debian's chromium, headless): its index
// page lists every example of examples/CMakeLists.txt with its expected pictures (and
// sound), its source and a link to its page; and every example, on its own page, replays its
// headless script (examples/NAME.vpc: its keys and mouse through the page, its waits
// as holds of the machine at the same marks) and shows, at each of its screenshots,
// the picture kept in examples/expected/ for it, pixel for pixel.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { EXAMPLES_DIR, GALLERY_DIR, launch, openHeld, replay, servePage } from "./browser.mjs";
import { readPng } from "./png.mjs";

// The examples as the build lists them.
function examples() {
  const list = fs.readFileSync(path.join(EXAMPLES_DIR, "CMakeLists.txt"), "utf8").match(/set\(PDS_EXAMPLES([^)]*)\)/);
  return list[1].trim().split(/\s+/);
}

let browser, site;
before(async () => {
  browser = await launch();
  site = await servePage(GALLERY_DIR);
});
after(async () => {
  await browser?.close();
  await site?.close();
});

test("the index page shows every example with its pictures, its source and a link to its page", async () => {
  const page = await browser.newPage();
  await page.goto(site.url);
  const shown = await page.$$eval("article.example", articles => articles.map(article => ({
    name: article.id,
    link: article.querySelector("h2 a").getAttribute("href"),
    pictures: [...article.querySelectorAll("img")].map(img => ({ src: img.getAttribute("src"), loaded: img.complete && img.naturalWidth === 320 })),
    source: article.querySelector("pre code").textContent,
    sound: article.querySelector("audio")?.getAttribute("src") || null,
  })));
  assert.deepEqual(shown.map(example => example.name), examples());
  for (const example of shown) {
    assert.equal(example.link, `${example.name}/index.html`);
    const source = [".c", ".cpp"].map(suffix => path.join(EXAMPLES_DIR, example.name + suffix)).find(file => fs.existsSync(file));
    assert.equal(example.source, fs.readFileSync(source, "utf8"), example.name);
    const expected = fs.readdirSync(path.join(EXAMPLES_DIR, "expected")).filter(file => file.startsWith(example.name + "-"));
    assert.deepEqual(example.pictures.map(picture => path.basename(picture.src)).sort(), expected.sort(), example.name);
    assert.ok(example.pictures.every(picture => picture.loaded), `${example.name}: its pictures load`);
    const response = await page.request.get(site.url + example.link);
    assert.equal(response.status(), 200, `${example.name}'s page`);
    // Its expected sound, where it has one, to be heard beside its pictures.
    const sound = fs.existsSync(path.join(EXAMPLES_DIR, "expected", `${example.name}.wav`)) ? `expected/${example.name}.wav` : null;
    assert.equal(example.sound, sound, `${example.name}'s sound`);
    if (sound) assert.equal((await page.request.get(site.url + sound)).status(), 200, `${example.name}'s sound loads`);
  }
  await page.close();
});

// A test's hold takes the host's time, which the machine makes up afterwards at full speed:
// the next hold comes at its step's mark all the same, not some pictures past it.
test("a held page stops at each step's mark, however long the hold before it was", async () => {
  const page = await openHeld(browser, `${site.url}clock_timing/index.html?VPC_ASPECT=0`);
  let pictures = 0;
  for (const count of [2, 2, 5, 2, 5]) {
    await new Promise(resolve => setTimeout(resolve, 100));  // held long, as a screenshot's read holds it
    await page.evaluate(n => window.pds.step("pictures", n), count);
    await page.waitForFunction(() => window.pds.held);
    pictures += count;
    assert.equal(await page.evaluate(() => window.pds.held.pictures), pictures);
  }
  await page.close();
});

describe("every example on its page, driven by its headless script", () => {
  for (const name of examples()) {
    test(name, async () => {
      const page = await openHeld(browser, `${site.url}${name}/index.html?VPC_ASPECT=0`);
      const script = fs.readFileSync(path.join(EXAMPLES_DIR, `${name}.vpc`), "utf8");
      const compared = [];
      await replay(page, script, async (shot, rgb) => {
        const file = path.join(EXAMPLES_DIR, "expected", `${name}-${shot}.png`);
        if (!fs.existsSync(file)) return;
        assert.ok(rgb.equals(readPng(fs.readFileSync(file)).rgb), `${name}: the canvas at "screenshot ${shot}.png" is ${path.basename(file)}`);
        compared.push(shot);
      });
      assert.ok(compared.length > 0, `${name} has expected pictures`);
      await page.waitForFunction(() => window.pds.ended, null, { timeout: 30000 });
      assert.equal(await page.evaluate(() => window.pds.status), 0);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});
