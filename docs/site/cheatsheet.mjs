// The cheatsheet page: every operation of the library on one page, unit by unit in the
// order the main page lists the units, each prototype with a one-line purpose, and each
// unit's records and constants; made from the headers (Doxygen's XML of them) whenever
// the reference is made, so that it says what the headers say.
//   node docs/site/cheatsheet.mjs XML_DIR docs/reference.md > cheatsheet.md
// A purpose is the entry's first sentence up to its first colon: "Fades the screen in
// from black to a palette: 63 steps, then the palette itself." gives "Fades the screen
// in from black to a palette"; a long one is cut shorter still.
import path from "node:path";
import { readCompounds, membersOf, text, first, elements, unitOrder } from "./doxygen-xml.mjs";

const [xmlDir, referencePage] = process.argv.slice(2);
if (!xmlDir || !referencePage) {
  console.error("usage: node cheatsheet.mjs XML_DIR REFERENCE_PAGE");
  process.exit(2);
}

// (A colon inside brackets or quotes, "the title ("Rocks: Internal Error.")", is no end.)
const purpose = (brief) => {
  let depth = 0, quoted = false, end = brief.length;
  for (let i = 0; i < brief.length; i++) {
    const c = brief[i];
    if (c === '"') quoted = !quoted;
    else if (c === "(" || c === "[") depth++;
    else if ((c === ")" || c === "]") && depth > 0) depth--;
    else if (c === ":" && depth === 0 && !quoted && /\s/.test(brief[i + 1] ?? "")) {
      end = i;
      break;
    }
  }
  let line = brief.slice(0, end).replace(/\.$/, "").trim();
  // A long one loses its remarks in brackets, then what follows a semicolon or "so that".
  if (line.length > 80) line = line.replace(/\s+\([^()]+\)/g, "");
  for (const cut of ["; ", ", so that "])
    if (line.length > 80 && line.includes(cut)) line = line.slice(0, line.indexOf(cut));
  return line;
};
// C as the headers write it: the * with the type, a blank after a comma.
const cType = (t) => t.replace(/\s+\*/g, "*").replace(/\s+/g, " ").trim();
const cArgs = (a) => a.replace(/\s*\*\s*/g, "* ").replace(/\*\s+\*/g, "**").replace(/\*\s+\)/g, "*)")
  .replace(/\(\s*\*\s*/g, "(*").replace(/\s+,/g, ",").replace(/\s+/g, " ").trim();

const compounds = readCompounds(xmlDir);
const files = compounds.filter((c) => c.kind === "file" && c.name.endsWith(".h"));
const order = unitOrder(referencePage, files.map((f) => f.name));
const records = compounds.filter((c) => c.kind === "struct");

// The lines of one unit's block: [code, purpose], aligned when printed.
function unitLines(file) {
  const operations = [], constants = [];
  for (const m of membersOf(file.def)) {
    const kind = m.attrs.kind;
    const name = text(first(m, "name"));
    const brief = purpose(text(first(m, "briefdescription")));
    if (kind === "function") {
      operations.push([`${cType(text(first(m, "type")))} ${name}${cArgs(text(first(m, "argsstring")))};`, brief]);
    } else if (kind === "enum") {
      const values = elements(m, "enumvalue").map((v) => text(first(v, "name")));
      const shown = values.length > 4 ? `${values.slice(0, 3).join(", ")}, ... ${values.at(-1)}` : values.join(", ");
      constants.push([`enum ${name} { ${shown} };`, brief]);
    } else if (kind === "variable") {
      constants.push([`extern ${cType(text(first(m, "type")))} ${name}${text(first(m, "argsstring"))};`, brief]);
    } else if (kind === "typedef") {
      const definition = text(first(m, "definition")).replace(/^typedef\s+/, "");
      constants.push([`typedef ${cArgs(definition).replace(/\(\*\s*(\w+)\)\s*\(/, "(*$1)(").replace(/(\w)\(\*/, "$1 (*")};`, brief]);
    } else if (kind === "define") {
      constants.push([`#define ${name}`, brief]);
    }
  }
  for (const r of records) {
    const location = first(r.def, "location");
    if (location && path.basename(location.attrs.file) === file.name)
      constants.push([`typedef struct { ... } ${r.name};`, purpose(text(first(r.def, "briefdescription")))]);
  }
  return { operations, constants };
}

// The purposes line up after the block's prototypes; the few longest ones do not push
// the others along.
function block(lines) {
  const width = Math.max(0, ...lines.map(([code]) => code.length).filter((n) => n <= 72));
  return lines.map(([code, what]) => (what ? `${code.padEnd(width)}  // ${what}` : code)).join("\n");
}

const out = [];
out.push("# Cheatsheet {#cheatsheet}", "", '<div class="zeq-cheatsheet">', "");
out.push("Every operation of the library on one page, unit by unit in the order a program uses",
         "them, with what it is for; then each unit's records and constants. A name leads to",
         "its entry in the reference: its parameters with their units and ranges, its result,",
         "what bad input does and whether it is traced. A program includes `zeq/zeq.h`, which",
         "includes every unit.", "");
let count = 0;
for (const name of order) {
  const file = files.find((f) => f.name === name);
  const { operations, constants } = unitLines(file);
  if (!operations.length && !constants.length) continue;
  count += operations.length;
  const id = `cheatsheet_${name.replace(/\W/g, "_")}`;
  out.push(`## ${name}: ${purpose(text(first(file.def, "briefdescription")))} {#${id}}`, "");
  out.push(`The unit's page, with its example and every entry in full: ${name}.`, "");
  out.push("```c");
  if (operations.length) out.push(block(operations));
  if (operations.length && constants.length) out.push("");
  if (constants.length) out.push(block(constants));
  out.push("```", "");
}
out.push("</div>", "");
if (count === 0) {
  console.error("cheatsheet: no operation found in " + xmlDir);
  process.exit(1);
}
process.stdout.write(out.join("\n"));
