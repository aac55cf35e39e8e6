// A static file server for the built page on the loopback address, for
// scripts/web, the tests and the figures script: serve(folder, port, options) resolves
// to {url, port, requests, close()}; port 0 takes a free one.
//
// It serves as a web server would by default: each file gzipped where the browser
// accepts it (and not an image, which is compressed already), with a validator, so that
// the browser keeps what it fetched and asks again with If-None-Match (a 304 sends no
// body). `requests` records every answer: {name, status, bytes, gzip}, bytes being the
// body's bytes on the wire. options.answer(name, request, response), where given, may answer a
// request itself (a test's file that trickles) by returning true.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};
const COMPRESSED = new Set([".png"]);

export function serve(folder, port = 0, { answer } = {}) {
  const root = path.resolve(folder);
  const requests = [];
  const gzipped = new Map();  // file: {tag, bytes}
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      response.writeHead(400).end();  // an address that is not UTF-8 names no file
      return;
    }
    if (answer && answer(name, request, response)) return;
    const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
    const reply = (status, headers, body = "") => {
      response.writeHead(status, headers).end(body);
      if (requests.length < 100000) requests.push({ name, status, bytes: body.length, gzip: headers["Content-Encoding"] === "gzip" });
    };
    if (!file.startsWith(root + path.sep)) return reply(403, {});
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) return reply(404, { "Content-Type": "text/plain" }, "not found");
      const gzip = /\bgzip\b/.test(request.headers["accept-encoding"] || "") && !COMPRESSED.has(path.extname(file));
      const tag = `"${stat.size.toString(36)}-${Math.round(stat.mtimeMs).toString(36)}${gzip ? "-gz" : ""}"`;
      const headers = {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
        "Cache-Control": "no-cache",
        ETag: tag,
        Vary: "Accept-Encoding",
      };
      if (request.headers["if-none-match"] === tag) return reply(304, headers);
      fs.readFile(file, (error, bytes) => {
        if (error) return reply(404, { "Content-Type": "text/plain" }, "not found");
        if (!gzip) return reply(200, headers, bytes);
        let kept = gzipped.get(file);
        if (!kept || kept.tag !== tag) gzipped.set(file, kept = { tag, bytes: zlib.gzipSync(bytes, { level: 9 }) });
        reply(200, { ...headers, "Content-Encoding": "gzip" }, kept.bytes);
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      // close() ends the connections the browser keeps open too: the site is gone.
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        port: server.address().port,
        requests,
        close: () => new Promise(done => {
          if (!server.listening) return done();
          server.close(() => done());
          server.closeAllConnections();
        }),
      });
    });
  });
}

// As a command: node serve.mjs FOLDER [PORT] serves until interrupted.
if (process.argv[1] && path.resolve(process.argv[1]) === new URL(import.meta.url).pathname) {
  const [folder, port] = process.argv.slice(2);
  const site = await serve(folder || ".", Number(port || 8000));
  console.log(`Serving ${folder} at ${site.url} (Ctrl+C stops)`);
}
