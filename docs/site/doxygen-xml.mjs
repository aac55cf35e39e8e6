// Doxygen's XML form of the reference, read for the cheatsheet and the search: a small
// reader of the XML Doxygen writes (elements, attributes, text, the five named entities
// and numeric ones; no DTD, no CDATA), and the pieces of a unit the two need.
import fs from "node:fs";
import path from "node:path";

// An element: { tag, attrs, children }, a child being an element or a string.
export function parseXml(text) {
  const root = { tag: "#root", attrs: {}, children: [] };
  const stack = [root];
  const entity = (s) =>
    s.replace(/&(#x[0-9a-fA-F]+|#\d+|lt|gt|amp|quot|apos);/g, (_, e) =>
      e[0] === "#" ? String.fromCodePoint(e[1] === "x" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10))
                   : { lt: "<", gt: ">", amp: "&", quot: '"', apos: "'" }[e]);
  const tag = /<(\/?)([\w:.-]+)((?:\s+[\w:.-]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>|<\?[^>]*\?>|<!--[\s\S]*?-->/g;
  let at = 0;
  for (let m; (m = tag.exec(text)); ) {
    if (m.index > at) stack.at(-1).children.push(entity(text.slice(at, m.index)));
    at = tag.lastIndex;
    if (!m[2]) continue;  // a declaration or a comment
    if (m[1]) {
      if (stack.length > 1) stack.pop();
      continue;
    }
    const attrs = {};
    for (const a of m[3].matchAll(/([\w:.-]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g)) attrs[a[1]] = entity(a[2] ?? a[3]);
    const element = { tag: m[2], attrs, children: [] };
    stack.at(-1).children.push(element);
    if (!m[4]) stack.push(element);
  }
  return root;
}

export const elements = (node, name) => node.children.filter((c) => typeof c !== "string" && c.tag === name);
export const first = (node, name) => (node ? elements(node, name)[0] : undefined);
export function* descendants(node, name) {
  for (const c of node.children) {
    if (typeof c === "string") continue;
    if (c.tag === name) yield c;
    yield* descendants(c, name);
  }
}

// The text of an element as a reader sees it: <sp/> a blank, paragraphs and list items
// apart, blanks run together.
export function text(node) {
  if (!node) return "";
  const parts = [];
  const walk = (n) => {
    for (const c of n.children) {
      if (typeof c === "string") parts.push(c);
      else if (c.tag === "sp") parts.push(" ");
      else if (c.tag === "linebreak") parts.push(" ");
      else {
        const block = ["para", "listitem", "simplesect", "parameteritem", "title", "programlisting", "codeline"].includes(c.tag);
        if (block) parts.push(" ");
        walk(c);
        if (block) parts.push(" ");
      }
    }
  };
  walk(node);
  return parts.join("").replace(/\s+/g, " ").trim();
}

// Where Doxygen puts a compound's page and a member's or a section's anchor: its id is
// the compound's id, "_1", and the anchor.
export const pageOf = (compoundId) => (compoundId === "indexpage" ? "index.html" : `${compoundId}.html`);
export function hrefOf(id, compoundId) {
  const prefix = `${compoundId}_1`;
  return id.startsWith(prefix) ? `${pageOf(compoundId)}#${id.slice(prefix.length)}` : pageOf(compoundId);
}

// Every compound of the XML folder, parsed: { id, kind, name, title, def }.
export function readCompounds(xmlDir) {
  const index = parseXml(fs.readFileSync(path.join(xmlDir, "index.xml"), "utf8"));
  const compounds = [];
  for (const c of descendants(index, "compound")) {
    const file = path.join(xmlDir, `${c.attrs.refid}.xml`);
    if (!fs.existsSync(file)) continue;
    const def = first(first(parseXml(fs.readFileSync(file, "utf8")), "doxygen"), "compounddef");
    if (!def) continue;
    compounds.push({ id: c.attrs.refid, kind: c.attrs.kind, name: text(first(def, "compoundname")),
                     title: text(first(def, "title")), def });
  }
  return compounds;
}

// The units in the order the reference's main page lists them ("1. jerror.h: ..."),
// then any other header the reference holds.
export function unitOrder(referencePage, headers) {
  const listed = [];
  for (const line of fs.readFileSync(referencePage, "utf8").split("\n")) {
    const m = line.match(/^\d+\.\s+(.*?):/);
    if (m) for (const h of m[1].matchAll(/[\w-]+\.h/g)) if (!listed.includes(h[0])) listed.push(h[0]);
  }
  const order = listed.filter((h) => headers.includes(h));
  return order.concat(headers.filter((h) => !order.includes(h)));
}

// The members of a header, in the order it declares them.
export const membersOf = (def) => [...descendants(def, "memberdef")];
