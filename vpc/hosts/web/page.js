// The page around the virtual PC: it loads the game's data files, hands the
// query string's settings to the machine, keeps the screen's canvas at the largest
// whole-number scale that fits, queues the key events for the web host (web_host.cpp,
// which decides what reaches the machine), does what the host asks of the browser
// (fullscreen, a screenshot's download), and shows what the program prints and how it
// ended.
//
// Settings come from the query string with the names of the environment variables
// and go through the same checks: index.html?VPC_SPEED=unthrottled&VPC_ASPECT=1.
"use strict";

(function () {
  const DATA_FILES = ["qlix1.fnt", "qlix1.qlx", "pal.qlx", "kelpo.qlx"];
  const WIDTH = 320, HEIGHT = 200, ASPECT_HEIGHT = 240;
  // The kinds of key event the web host takes (the same numbers there).
  const KEY_DOWN = 1, KEY_UP = 2, FOCUS_LOST = 3;
  // Keys that stay the browser's as well: reload, its own fullscreen, its tools.
  const BROWSER_KEYS = new Set(["F5", "F11", "F12"]);

  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const output = document.getElementById("output");
  const status = document.getElementById("status");
  const restart = document.getElementById("restart");
  const fullscreen = document.getElementById("fullscreen");

  // What tests and the figures script read: pictures the machine made so far, the
  // time the logo's first picture reached the canvas, the key events that reached the
  // machine ("1 ArrowUp": 1 press, 2 repeat, 3 release, and the code), how the
  // program ended.
  const state = window.pds = { pictures: 0, presents: 0, firstLogoMs: null, sent: [], ended: false, status: null };
  const SENT_KEPT = 10000;

  // ---- The program's output ----------------------------------------------------------
  function print(text, className) {
    const line = document.createElement("div");
    line.textContent = text;
    if (className) line.className = className;
    output.appendChild(line);
    output.scrollTop = output.scrollHeight;
  }

  // ---- The screen --------------------------------------------------------------------
  let aspect = false;
  const source = document.createElement("canvas");  // the 320 x 200 picture, for 4:3 and screenshots
  source.width = WIDTH;
  source.height = HEIGHT;
  const sourceContext = source.getContext("2d");
  const picture = sourceContext.createImageData(WIDTH, HEIGHT);
  let context = canvas.getContext("2d");

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const shownHeight = aspect ? ASPECT_HEIGHT : HEIGHT;
    const room = stage.getBoundingClientRect();
    const scale = Math.max(1, Math.floor(Math.min(room.width * ratio / WIDTH, room.height * ratio / shownHeight)));
    canvas.style.width = WIDTH * scale / ratio + "px";
    canvas.style.height = shownHeight * scale / ratio + "px";
    if (aspect && (canvas.width !== WIDTH * scale || canvas.height !== HEIGHT * scale)) {
      canvas.width = WIDTH * scale;
      canvas.height = HEIGHT * scale;
      context = canvas.getContext("2d");
      draw();
    }
  }

  function draw() {
    if (!aspect) {
      context.putImageData(picture, 0, 0);
      return;
    }
    sourceContext.putImageData(picture, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
  }

  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", () => {
    fit();
    canvas.focus();
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else stage.requestFullscreen().catch(error => print("Fullscreen is not available: " + error.message, "note"));
  }
  fullscreen.addEventListener("click", () => {
    toggleFullscreen();
    canvas.focus();
  });

  let screenshots = 0;
  function screenshot(rgba) {
    const shot = document.createElement("canvas");
    shot.width = WIDTH;
    shot.height = HEIGHT;
    const image = shot.getContext("2d").createImageData(WIDTH, HEIGHT);
    image.data.set(rgba);
    shot.getContext("2d").putImageData(image, 0, 0);
    shot.toBlob(blob => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "pebbledriftsaga-" + ++screenshots + ".png";
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
  }

  // ---- The keyboard ------------------------------------------------------------------
  // Every key the machine has goes to the web host while the canvas has the focus,
  // and the browser does nothing with it but for a few keys of its own (reload, its
  // own fullscreen, its tools, Ctrl with a letter). The host's key policy, the
  // window's, decides what reaches the machine: Alt+Enter toggles fullscreen and
  // Ctrl+F5 saves a screenshot (it asks the page for both; the browser does not
  // reload on it), neither reaching the machine but Ctrl.
  let known = new Set();
  const events = [];

  canvas.addEventListener("keydown", event => {
    const code = event.code;
    if (!known.has(code)) return;
    const screenshotKey = code === "F5" && event.ctrlKey;
    const browsers = (BROWSER_KEYS.has(code) && !screenshotKey) ||
                     ((event.ctrlKey || event.metaKey) && !event.altKey && code.startsWith("Key"));
    if (!browsers) event.preventDefault();
    events.push({ kind: KEY_DOWN, code: code, repeat: event.repeat, ctrl: event.ctrlKey });
  });

  canvas.addEventListener("keyup", event => {
    const code = event.code;
    if (!known.has(code)) return;
    event.preventDefault();
    events.push({ kind: KEY_UP, code: code, repeat: false, ctrl: event.ctrlKey });
  });

  // Keys held while the page loses the focus would never see their release.
  const focusLost = () => events.push({ kind: FOCUS_LOST, code: "", repeat: false, ctrl: false });
  canvas.addEventListener("blur", focusLost);
  window.addEventListener("blur", focusLost);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) focusLost();
  });
  canvas.addEventListener("pointerdown", () => canvas.focus());

  // ---- Giving the browser its turn ---------------------------------------------------
  // A wait ends in a message rather than in the timer itself: timers set from timer
  // callbacks are stretched to 4 ms after a few rounds, messages are not.
  const channel = new MessageChannel();
  const woken = [];
  channel.port1.onmessage = () => woken.shift()();
  function turn(resolve) {
    woken.push(resolve);
    channel.port2.postMessage(0);
  }
  function sleep(ms) {
    return new Promise(resolve => {
      if (ms < 0.5) turn(resolve);
      else setTimeout(() => turn(resolve), Math.round(ms));
    });
  }

  // ---- The program ---------------------------------------------------------------------
  function ended(text, code) {
    state.ended = true;
    state.status = code;
    status.textContent = text;
    status.className = "ended";
    restart.hidden = false;
    restart.focus();
  }
  restart.addEventListener("click", () => window.location.reload());
  // exit() ends the program by throwing ExitStatus through whatever called into it
  // last (a timer or a message, after a wait): that is how it ends, not an error.
  const isExit = reason => reason && reason.name === "ExitStatus";
  window.addEventListener("error", event => {
    if (isExit(event.error)) event.preventDefault();
  });
  window.addEventListener("unhandledrejection", event => {
    if (isExit(event.reason)) event.preventDefault();
  });

  function settings() {
    const env = { VPC_HOST: "web", VPC_SPEED: "period" };
    for (const [name, value] of new URLSearchParams(window.location.search)) {
      // The page is the host; a headless script has no place here.
      if (name.startsWith("VPC_") && name !== "VPC_HOST" && name !== "VPC_SCRIPT") env[name] = value;
    }
    return env;
  }

  function loadDataFiles(module) {
    for (const name of DATA_FILES) {
      module.addRunDependency(name);
      fetch(name)
        .then(response => {
          if (!response.ok) throw new Error(response.status + " " + response.statusText);
          return response.arrayBuffer();
        })
        .then(bytes => module.FS.writeFile("/" + name, new Uint8Array(bytes)))
        .catch(error => print("The page could not load " + name + " (" + error.message + ").", "note"))
        .finally(() => module.removeRunDependency(name));
    }
  }

  window.Module = {
    preRun: [
      function () {
        Object.assign(window.Module.ENV, settings());
        loadDataFiles(window.Module);
      },
    ],
    // No terminal: standard input is a device at its end, not a tty, so the
    // program's flush of typed-ahead terminal input has nothing to do.
    stdin: () => null,
    print: text => print(text),
    printErr: text => print(text),
    onRuntimeInitialized: () => {
      status.textContent = "Running: click the screen to play";
      canvas.focus();
    },
    onExit: code => ended("The program ended with exit status " + code + ".", code),
    onAbort: what => ended("The program stopped: " + what, null),

    // The web host's side of the page.
    pdsOpen: (codes, withAspect) => {
      known = new Set(codes.split(","));
      aspect = withAspect;
      canvas.classList.toggle("aspect", aspect);
      fit();
    },
    pdsTakeKey: () => events.shift() || null,
    pdsSent: (kind, code) => {
      if (state.sent.length < SENT_KEPT) state.sent.push(kind + " " + code);
    },
    pdsFullscreen: toggleFullscreen,
    pdsPresent: (rgba, pictures) => {
      picture.data.set(rgba);
      draw();
      state.pictures = pictures;
      state.presents++;
      if (pictures >= 2 && state.firstLogoMs === null) state.firstLogoMs = performance.now();
    },
    pdsScreenshot: rgba => screenshot(rgba),
    pdsSleep: sleep,
  };

  fit();
})();
