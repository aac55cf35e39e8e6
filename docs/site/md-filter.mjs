// The pages of docs/ as Doxygen reads them (its input filter for *.md): written to read
// well on their own (a repository's web view), they become pages of the reference whose
// links all work there too. Line for line, outside fenced code blocks:
//   - a heading below the title gets a label from its page and its text, as a web view
//     names it: "## What a kill can leave" in headless.md is headless_what_a_kill_can_leave;
//   - a link to a heading, [text](headless.md#what-a-kill-can-leave) or [text](#slug),
//     goes to that label (Doxygen leaves a page's #part as it stands);
//   - a picture in another folder, ![](../examples/expected/x.png), is named by its file
//     alone, which Doxygen finds on its IMAGE_PATH and copies beside the pages;
//   - a code span that is a bare address scheme, `file://`, stays text (Doxygen would
//     make it a link to nowhere).
//   node docs/site/md-filter.mjs PAGE.md
import fs from "node:fs";
import path from "node:path";

const file = process.argv[2];
const stem = (name) => path.basename(name, ".md").replace(/[^A-Za-z0-9]+/g, "_");
// A heading's name as a web view makes it: lower case, punctuation dropped, blanks as '-'.
const slug = (text) =>
  text.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, "").replace(/\s/g, "-");
const label = (page, headingSlug) => `${stem(page)}_${headingSlug.replace(/[^A-Za-z0-9]+/g, "_")}`;

const here = path.basename(file);
let fence = null;
const out = fs.readFileSync(file, "utf8").split("\n").map((line) => {
  const opening = line.match(/^\s*(```+|~~~+)/);
  if (fence) {
    if (opening && opening[1][0] === fence[0] && opening[1].length >= fence.length) fence = null;
    return line;
  }
  if (opening) {
    fence = opening[1];
    return line;
  }
  const heading = line.match(/^(#{2,6})\s+(.*?)\s*$/);
  if (heading && !heading[2].includes("{#")) return `${heading[1]} ${heading[2]} {#${label(here, slug(heading[2]))}}`;
  return line
    .replace(/\]\(([\w.-]+\.md)?#([\w-]+)\)/g, (_, page, part) => `](@ref ${label(page ?? here, part)})`)
    .replace(/(!\[[^\]]*\]\()(?:[^)\s]*\/)([^/)\s]+\.(?:png|jpg|gif|svg))\)/g, "$1$2)")
    .replace(/`(\w+):\/\/`/g, "`%$1://`");
});
process.stdout.write(out.join("\n"));
