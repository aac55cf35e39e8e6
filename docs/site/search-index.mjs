// The search's index: every documented name of the headers (operations, records and their
// fields, enumerations and their values, variables, macros) with its unit, its first
// sentence and the text of its whole entry, and every page and section of the guide with
// its text; written as a script, search-index.js, so that the reference searches read
// from the disk (file://) as well as from a server.
//   node docs/site/search-index.mjs XML_DIR HTML_DIR
// An entry: { n: name, k: kind, u: unit or page, b: first sentence, t: text, h: link }.
import fs from "node:fs";
import path from "node:path";
import { readCompounds, membersOf, text, first, elements, descendants, hrefOf, pageOf } from "./doxygen-xml.mjs";

const [xmlDir, htmlDir] = process.argv.slice(2);
if (!xmlDir || !htmlDir) {
  console.error("usage: node search-index.mjs XML_DIR HTML_DIR");
  process.exit(2);
}

const entries = [];
const add = (n, k, u, b, t, h) => entries.push({ n, k, u, b, t: t === b ? "" : t, h });
const detail = (node) => text(first(node, "detaileddescription"));
const brief = (node) => text(first(node, "briefdescription"));

const compounds = readCompounds(xmlDir);
for (const c of compounds.filter((c) => c.kind === "file" && c.name.endsWith(".h"))) {
  add(c.name, "unit", c.name, brief(c.def), detail(c.def), pageOf(c.id));
  for (const m of membersOf(c.def)) {
    const kind = m.attrs.kind;
    const name = text(first(m, "name"));
    if (kind === "function") {
      const prototype = `${text(first(m, "type"))} ${name}${text(first(m, "argsstring"))}`;
      add(name, "function", c.name, brief(m), `${prototype} ${detail(m)}`, hrefOf(m.attrs.id, c.id));
    } else {
      add(name, kind, c.name, brief(m), detail(m), hrefOf(m.attrs.id, c.id));
    }
    for (const v of elements(m, "enumvalue"))
      add(text(first(v, "name")), "value", c.name, brief(v) || `${name}`, detail(v), hrefOf(v.attrs.id, c.id));
  }
}
for (const c of compounds.filter((c) => c.kind === "struct")) {
  const location = first(c.def, "location");
  const unit = location ? path.basename(location.attrs.file) : "";
  add(c.name, "record", unit, brief(c.def), detail(c.def), pageOf(c.id));
  for (const m of membersOf(c.def))
    add(`${c.name}.${text(first(m, "name"))}`, "field", unit, brief(m), detail(m), hrefOf(m.attrs.id, c.id));
}
// A page, then each of its sections with the text up to the next one (the cheatsheet's
// are the units' entries once more: only the page itself).
for (const c of compounds.filter((c) => c.kind === "page" && c.id !== "search_results")) {
  const body = first(c.def, "detaileddescription");
  const title = c.title || c.name;
  const own = { children: (body?.children ?? []).filter((x) => typeof x === "string" || !/^sect\d$/.test(x.tag)) };
  add(title, "page", title, "", text(own), pageOf(c.id));
  if (c.id === "cheatsheet") continue;
  for (const level of ["sect1", "sect2", "sect3"])
    for (const s of body ? descendants(body, level) : []) {
      const inner = { children: s.children.filter((x) => typeof x === "string" || !/^(sect\d|title)$/.test(x.tag)) };
      add(text(first(s, "title")), "section", title, "", text(inner), hrefOf(s.attrs.id, c.id));
    }
}
if (!entries.some((e) => e.k === "function")) {
  console.error("search-index: no operation found in " + xmlDir);
  process.exit(1);
}
fs.writeFileSync(path.join(htmlDir, "search-index.js"),
                 "// The reference's search index (docs/site/search-index.mjs).\nvar zeqSearchIndex = " +
                   JSON.stringify(entries) + ";\n");
console.log(`The search index holds ${entries.length} entries`);
