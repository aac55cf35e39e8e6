// Checks what the reference's own pages promise: the cheatsheet holds every operation of
// the search's index (every documented function of the headers), each linked to its
// entry; and the search, the page's own code run on the index, finds operations by words
// of their descriptions, not their names alone.
//   node docs/site/check-reference.mjs HTML_DIR
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { createRequire } from "node:module";

const dir = process.argv[2];
if (!dir) {
  console.error("usage: node check-reference.mjs HTML_DIR");
  process.exit(2);
}
const problems = [];

const sandbox = {};
vm.runInNewContext(fs.readFileSync(path.join(dir, "search-index.js"), "utf8"), sandbox);
const index = sandbox.zeqSearchIndex;
const { prepare, search } = createRequire(import.meta.url)(path.join(dir, "zeq-search.js"));
const prepared = prepare(index);

// Every operation on the cheatsheet, its name a link to its entry.
const cheatsheet = fs.readFileSync(path.join(dir, "cheatsheet.html"), "utf8");
const operations = index.filter((e) => e.k === "function");
for (const op of operations) {
  const link = new RegExp(`href="${op.h.replace(/[.#]/g, "\\$&")}"[^>]*>${op.n}</a>`);
  if (!link.test(cheatsheet)) problems.push(`the cheatsheet does not link ${op.n} to its entry (${op.h})`);
}

// Words of descriptions, and what each must find among its first results.
const cases = [
  ["fade", ["screen_fade_in_pal", "screen_fade_to_pal", "screen_fade_out_pal"], 5],
  ["clock", ["uclock_init", "uclock_read"], 5],
  ["collision", ["sprite_add_rect", "sprite_do_intersect", "sprites_do_intersect"], 10],
  ["collision rectangle", ["sprite_add_rect"], 5],
  ["microsecond", ["uclock_read"], 10],
  ["transparent", ["buff_stencil_buff_to"], 20],
];
for (const [query, wanted, within] of cases) {
  const found = search(prepared, query).slice(0, within).map((r) => r.entry.n);
  for (const name of wanted)
    if (!found.includes(name)) problems.push(`searching "${query}" does not find ${name} among its first ${within}: ${found.join(", ")}`);
}
if (search(prepared, "nosuchwordanywhere").length) problems.push("a word that is nowhere finds something");

if (problems.length) {
  console.error(`The reference's pages:\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`The cheatsheet links all ${operations.length} operations; the search finds them by their descriptions`);
