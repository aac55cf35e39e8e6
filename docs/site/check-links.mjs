// Checks every link of the rendered reference: each href and src of each page, and each
// link of the search's index, that is not on another site must name a file of the
// reference and, after a #, an anchor of that page (an id or a name). Prints each broken
// link with where it is and fails.
//   node docs/site/check-links.mjs HTML_DIR
import fs from "node:fs";
import path from "node:path";

const dir = process.argv[2];
if (!dir) {
  console.error("usage: node check-links.mjs HTML_DIR");
  process.exit(2);
}

const pages = new Map();  // file name -> its text
function walk(folder) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) walk(full);
    else if (entry.name.endsWith(".html")) pages.set(path.relative(dir, full), fs.readFileSync(full, "utf8"));
  }
}
walk(dir);

const anchorsOf = new Map();
function anchors(file) {
  if (!anchorsOf.has(file)) {
    const found = new Set();
    for (const m of (pages.get(file) ?? "").matchAll(/\s(?:id|name)\s*=\s*"([^"]*)"/g)) found.add(m[1]);
    anchorsOf.set(file, found);
  }
  return anchorsOf.get(file);
}

// The search index's links are read as the page's would be.
const indexFile = path.join(dir, "search-index.js");
if (fs.existsSync(indexFile)) {
  const links = [...fs.readFileSync(indexFile, "utf8").matchAll(/"h":("(?:[^"\\]|\\.)*")/g)];
  pages.set("search-index.js", links.map((m) => ` href="${JSON.parse(m[1]).replace(/"/g, "&quot;")}"`).join("\n"));
}

const decode = (s) => s.replace(/&amp;/g, "&").replace(/&quot;/g, '"').replace(/&#39;/g, "'");
const broken = [];
let checked = 0;
for (const [file, text] of pages) {
  for (const m of text.matchAll(/\s(href|src)\s*=\s*"([^"]*)"/g)) {
    const link = decode(m[2]);
    if (/^(https?:|mailto:|javascript:|data:)/i.test(link)) continue;
    checked++;
    const [target, fragment] = link.split("#", 2);
    const targetFile = target === "" ? file : path.normalize(path.join(path.dirname(file), target.split("?")[0]));
    if (targetFile.startsWith("..") || !fs.existsSync(path.join(dir, targetFile))) {
      broken.push(`${file}: ${link}: no such file`);
    } else if (fragment && targetFile.endsWith(".html") && !anchors(targetFile).has(decodeURIComponent(fragment))) {
      broken.push(`${file}: ${link}: no such anchor in ${targetFile}`);
    }
  }
}
if (broken.length) {
  console.error(`Broken links in the reference (${broken.length} of ${checked}):\n  ${broken.join("\n  ")}`);
  process.exit(1);
}
console.log(`The reference's ${checked} links, on ${pages.size} pages, all resolve`);
