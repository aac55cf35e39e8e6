// The library's primitives natively and in the web build, side by side: each one's
// nanoseconds a call in both (the median over ROUNDS runs of each program, taken by
// turns, each run itself the median of 9 timed rounds) and their ratio, web / native.
// Both are Release builds at -O2; the web one has emscripten's SSE2 (-msse2 -msimd128)
// and bulk memory, and runs under node, whose engine is the browser's.
//
//   node bench/primitives/compare.mjs [ROUNDS] [NATIVE_BUILD] [WEB_BUILD]    defaults: 5, build, build-web
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const root = path.resolve(new URL("../..", import.meta.url).pathname);
const rounds = Number(process.argv[2] || 5);
const native = path.join(root, process.argv[3] || "build", "bench/primitives/primitives_timing");
const web = path.join(root, process.argv[4] || "build-web", "bench/primitives/primitives_timing.js");
for (const [file, build] of [[native, "the native tree"], [web, "the web tree (scripts/web --build)"]]) {
  if (!fs.existsSync(file)) {
    console.error(`compare: no ${file}: build ${build}`);
    process.exit(2);
  }
}

// {name: nanoseconds} of one run.
function run(command, args) {
  const figures = {};
  for (const line of execFileSync(command, args, { encoding: "utf8" }).trim().split("\n")) {
    const [, name, ns] = line.match(/^(.*?)\s{2,}([\d.]+) ns$/);
    figures[name] = Number(ns);
  }
  return figures;
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = { native: [], web: [] };
for (let round = 0; round < rounds; ++round) {
  runs.native.push(run(native, []));
  // Node's own fetch cannot read this emscripten's file paths; the program reads its
  // WebAssembly from the disk without it.
  runs.web.push(run(process.execPath, ["--no-experimental-fetch", web]));
}
for (const name of Object.keys(runs.native[0])) {
  const n = median(runs.native.map(figures => figures[name]));
  const w = median(runs.web.map(figures => figures[name]));
  console.log(`${name.padEnd(38)} native ${n.toFixed(1).padStart(8)} ns   web ${w.toFixed(1).padStart(8)} ns   ${(w / n).toFixed(2)} x`);
}
