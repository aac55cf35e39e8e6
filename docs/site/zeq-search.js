// The reference's search: a box at the top of every page that lists the entries whose
// name, first sentence or text hold every word asked for, as the words are typed, and the
// search page (search_results.html?q=...) with all of them. The index (search-index.js,
// made with the pages) is read when the box is first used, from the same folder as this
// script, so that the search works on pages opened from the disk too.
//
// How entries are found and ranked, word by word (every word must be found somewhere):
// the whole name 20, the start of a word of the name ("fade" in screen_fade_in_pal) 10,
// anywhere in the name ("clock" in uclock_read) 6, the start of a word of the first
// sentence 4, of the rest of the entry's text 1. Equal scores keep the index's order
// (the headers' order), operations first. A word also finds its other spellings and its
// family (colour and color, grey and gray, collision and collide), at nine tenths.
(function () {
  "use strict";

  const kindRank = { function: 0, record: 1, unit: 2, page: 3, section: 4, enum: 5, typedef: 5, variable: 5,
                     define: 5, field: 6, value: 7 };
  const words = (query) => query.toLowerCase().split(/[^a-z0-9]+/).filter(Boolean);
  const startsWord = (haystack, word) => new RegExp("(?:^|[^a-z0-9])" + word).test(haystack);
  // The names say color, the descriptions colour; a collision test "collides".
  const families = [["colour", "color"], ["grey", "gray"], ["collision", "collid"]];
  const forms = (word) => {
    const found = [word];
    for (const family of families)
      for (const member of family)
        if (word.startsWith(member) && member.length >= word.length - 2)
          for (const other of family) if (!found.includes(other)) found.push(other);
    return found;
  };
  // Another form of the word counts a little less than the word itself.
  const wordScore = (p, word) => {
    let best = 0;
    for (const w of forms(word)) {
      let s = startsWord(p.n, w) ? 10 : p.n.includes(w) ? 6 : startsWord(p.b, w) ? 4 : startsWord(p.t, w) ? 1 : 0;
      if (w !== word) s *= 0.9;
      if (s > best) best = s;
    }
    return best;
  };

  function prepare(index) {
    return index.map((e, order) => ({ e, order, n: e.n.toLowerCase(), b: e.b.toLowerCase(), t: e.t.toLowerCase() }));
  }

  function search(prepared, query) {
    const asked = words(query);
    if (!asked.length) return [];
    const whole = query.trim().toLowerCase();
    const found = [];
    for (const p of prepared) {
      let score = p.n === whole ? 20 : 0;
      let all = true;
      for (const w of asked) {
        const s = wordScore(p, w);
        if (!s) {
          all = false;
          break;
        }
        score += s;
      }
      if (all) found.push({ entry: p.e, score, order: p.order, rank: kindRank[p.e.k] ?? 8 });
    }
    found.sort((a, b) => b.score - a.score || a.rank - b.rank || a.order - b.order);
    return found.map((f) => ({ entry: f.entry, score: f.score }));
  }

  // For node (the reference's checks) and for the page.
  const api = { prepare, search, words };
  if (typeof module !== "undefined") module.exports = api;
  if (typeof window === "undefined") return;
  window.zeqSearch = api;

  const here = (document.currentScript && document.currentScript.src) || "";
  const base = here.slice(0, here.lastIndexOf("/") + 1);
  let prepared = null;
  let loading = null;
  function withIndex(then) {
    if (prepared) return then(prepared);
    if (!loading) {
      loading = new Promise((resolve, reject) => {
        const s = document.createElement("script");
        s.src = base + "search-index.js";
        s.onload = () => resolve((prepared = prepare(window.zeqSearchIndex || [])));
        s.onerror = reject;
        document.head.appendChild(s);
      });
    }
    loading.then(then, () => {});
  }

  const escape = (s) => s.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
  function mark(s, asked) {
    let html = escape(s);
    for (const w of asked.flatMap(forms))
      html = html.replace(new RegExp("(^|[^a-z0-9])(" + w + "[a-z0-9]*)", "gi"), "$1<mark>$2</mark>");
    return html;
  }
  // A piece of the text around the first word found in it, when neither the name nor the
  // first sentence holds one.
  function snippet(entry, asked) {
    const lower = entry.t.toLowerCase();
    let at = -1;
    for (const w of asked.flatMap(forms)) {
      const m = new RegExp("(?:^|[^a-z0-9])" + w).exec(lower);
      if (m && (at < 0 || m.index < at)) at = m.index;
    }
    if (at < 0) return "";
    const from = Math.max(0, lower.lastIndexOf(" ", Math.max(0, at - 60)));
    const to = lower.indexOf(" ", Math.min(lower.length, at + 100));
    return (from > 0 ? "... " : "") + entry.t.slice(from, to < 0 ? undefined : to).trim() + (to < 0 ? "" : " ...");
  }
  const kindName = { function: "operation", value: "constant", enum: "enumeration", define: "macro", record: "record",
                     field: "field", unit: "unit", page: "page", section: "section", typedef: "type", variable: "variable" };
  function describe(entry, asked, full) {
    const name = entry.k === "function" ? entry.n + "()" : entry.n;
    const where = entry.k === "page" || entry.k === "unit" ? "" : " \u2014 " + escape(entry.u);
    const first = entry.b ? mark(entry.b, asked) : "";
    const hidden = !asked.flatMap(forms).some((w) => entry.n.toLowerCase().includes(w) || startsWord(entry.b.toLowerCase(), w));
    const more = full && hidden ? snippet(entry, asked) : "";
    return '<a class="zeq-result-name" href="' + base + escape(entry.h) + '">' + mark(name, asked) + "</a>" +
           '<span class="zeq-result-where">' + (kindName[entry.k] || entry.k) + where + "</span>" +
           (first ? '<div class="zeq-result-brief">' + first + "</div>" : "") +
           (more ? '<div class="zeq-result-text">' + mark(more, asked) + "</div>" : "");
  }
  const resultsPage = (query) => base + "search_results.html?q=" + encodeURIComponent(query);

  // The box, with the list it opens under it.
  function addBox() {
    const top = document.getElementById("top");
    if (!top) return;
    const box = document.createElement("form");
    box.id = "zeq-search";
    box.setAttribute("role", "search");
    box.action = base + "search_results.html";
    box.innerHTML = '<input type="search" name="q" autocomplete="off" placeholder="Search the reference" ' +
                    'aria-label="Search the reference"><ol class="zeq-dropdown" hidden></ol>';
    top.appendChild(box);
    const input = box.querySelector("input");
    const list = box.querySelector("ol");
    let chosen = -1;
    const show = () => {
      const query = input.value;
      withIndex((p) => {
        if (query !== input.value) return;
        const asked = words(query);
        const results = search(p, query);
        chosen = -1;
        list.hidden = !asked.length;
        if (!asked.length) return;
        const shown = results.slice(0, 10).map((r) => "<li>" + describe(r.entry, asked, false) + "</li>");
        if (!results.length) shown.push('<li class="zeq-none">Nothing found for \u201c' + escape(query) + "\u201d</li>");
        else if (results.length > 10)
          shown.push('<li class="zeq-more"><a href="' + resultsPage(query) + '">All ' + results.length + " results</a></li>");
        list.innerHTML = shown.join("");
      });
    };
    const choose = (step) => {
      const items = list.querySelectorAll("li a");
      if (!items.length) return;
      chosen = (chosen + step + items.length) % items.length;
      items.forEach((a, i) => a.parentElement.classList.toggle("zeq-chosen", i === chosen));
    };
    input.addEventListener("focus", () => withIndex(() => {}));
    input.addEventListener("input", show);
    input.addEventListener("keydown", (event) => {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        choose(event.key === "ArrowDown" ? 1 : -1);
      } else if (event.key === "Escape") {
        list.hidden = true;
      } else if (event.key === "Enter") {
        event.preventDefault();
        const items = list.querySelectorAll("li a");
        if (chosen >= 0 && items[chosen]) window.location.href = items[chosen].href;
        else if (words(input.value).length) window.location.href = resultsPage(input.value);
      }
    });
    document.addEventListener("click", (event) => {
      if (!box.contains(event.target)) list.hidden = true;
    });
  }

  // The search page: everything found, with the text around a word found only there.
  function fillResultsPage() {
    const page = document.getElementById("zeq-search-page");
    if (!page) return;
    const query = new URLSearchParams(window.location.search).get("q") || "";
    const input = document.querySelector("#zeq-search input");
    if (input) input.value = query;
    const asked = words(query);
    if (!asked.length) {
      page.innerHTML = "<p>Type words in the box above.</p>";
      return;
    }
    page.innerHTML = "<p>Searching ...</p>";
    withIndex((p) => {
      const results = search(p, query);
      const head = "<p>" + (results.length || "Nothing") + " found for \u201c" + escape(query) + "\u201d</p>";
      page.innerHTML = head + '<ol class="zeq-results">' +
        results.map((r) => "<li>" + describe(r.entry, asked, true) + "</li>").join("") + "</ol>";
    });
  }

  function start() {
    addBox();
    fillResultsPage();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
