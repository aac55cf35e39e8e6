// The page around the virtual PC: it loads the program and its data files (the list
// the build wrote into files.js) through index.html's loader, each within its time
// limits and held to the build's hash, hands the query string's
// settings to the machine, lays the screen out where the web host's placement puts it,
// draws the host's pictures at animation frames, queues the input for the web host
// (web_host.cpp, which decides what reaches the machine): the keyboard, the mouse over
// the screen, the on-screen keys of a touch screen and gamepads; does what the host asks
// of the browser (fullscreen, a screenshot's download, "paused"), and shows what the
// program prints and how it ended. A service worker keeps the site for offline visits.
//
// Settings come from the query string with the names of the environment variables
// and go through the same checks: index.html?VPC_SPEED=unthrottled&VPC_ASPECT=0.
//
// Sound: the web host hands over the machine's frames (pdsAudio), which an AudioWorklet
// plays from the player's first key, click or tap on (browsers let a page sound only
// then); until then they are let go. Its queue is kept between 20 and 60 ms, so that the
// sound keeps with the pictures; a pause empties it and suspends the sound.
// The page's own: touch=on|off shows the on-screen keys always or never (by default
// on a touch screen, and not while a keyboard is used). Any other name that is not a
// VPC_ one is left alone.
"use strict";

(function () {
  const site = self.PDS_SITE;  // files.js: {program, title, data, icons, files, version, touch, hashes}
  const WIDTH = 320, HEIGHT = 200;
  // The kinds of input event the web host takes (the same numbers there).
  const KEY_DOWN = 1, KEY_UP = 2, FOCUS_LOST = 3, MOUSE_MOTION = 4, MOUSE_BUTTONS = 5, PAUSE = 6;
  const PAD_BUTTON = 7, PAD_STICK = 8, PAD_GONE = 9;
  // The counters a test's step names (the same numbers there).
  const STEP_COUNTERS = { release: 0, pictures: 1, idles: 2, ports: 3 };
  // Keys that stay the browser's as well: its own fullscreen and tools, and reload (F5;
  // Ctrl+F5 is the screenshot's, and the machine gets its Ctrl alone).
  const BROWSER_KEYS = new Set(["F11", "F12"]);

  const body = document.body;
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const output = document.getElementById("output");
  const status = document.getElementById("status");
  const restart = document.getElementById("restart");
  const pauseButton = document.getElementById("pause");
  const capture = document.getElementById("capture");
  const fullscreen = document.getElementById("fullscreen");
  const help = document.getElementById("help");
  const pad = document.getElementById("pad");
  const keys = document.getElementById("keys");

  // What tests and the figures scripts read: pictures the machine made so far, the
  // times the program's first picture and the first logo picture reached the canvas,
  // the key events that reached the machine ("1 ArrowUp": 1 press, 2 repeat, 3 release,
  // and the code), how the program ended, whether it is paused, the counters a test
  // holds it at (step()). The machine's sound: the frames it gave (kept for a test that
  // sets window.pdsKeepAudio) and whether the page plays them ("off" before the first
  // key or tap, or with VPC_SOUND=0).
  const state = window.pds = {
    pictures: 0, presents: 0, firstPictureMs: null, firstLogoMs: null, sent: [], ended: false, status: null, failed: null,
    running: false, paused: false, held: null, offline: false, audio: [], sound: "off",
  };
  const SENT_KEPT = 10000;

  // ---- The program's output ----------------------------------------------------------
  function print(text, className) {
    const line = document.createElement("div");
    line.textContent = text;
    if (className) line.className = className;
    output.appendChild(line);
    output.scrollTop = output.scrollHeight;
    if (output.hidden) {
      output.hidden = false;
      layout();
    }
  }

  // ---- The status line ---------------------------------------------------------------
  let touchShown = false;
  function showStatus() {
    if (state.ended || state.failed) return;
    status.className = state.paused ? "paused" : "";
    if (!state.running) status.textContent = "Loading\u2026";
    else if (state.paused) status.textContent = "Paused: " + pauseKeys + " resumes";
    else if (touchShown) status.textContent = "Running: a tap on the picture is Enter";
    else if (document.activeElement === canvas) status.textContent = "Running";
    else status.textContent = "Running: click the screen to play";
  }

  function ended(text, code) {
    state.ended = true;
    state.status = code;
    state.running = false;
    status.textContent = text;
    status.className = "ended";
    pauseButton.hidden = true;
    restart.hidden = false;
    restart.focus();
    if (body.classList.contains("output-below")) output.scrollIntoView();
  }

  // A file of the page or the program that cannot be had: nothing runs.
  function failed(name, why) {
    if (state.failed || state.ended) return;
    state.failed = name;
    status.textContent = "The page could not load " + name + " (" + why + "): the program cannot start.";
    status.className = "ended";
    restart.textContent = "Try again";
    restart.hidden = false;
  }
  restart.addEventListener("click", () => window.location.reload());

  // ---- The screen --------------------------------------------------------------------
  let aspect = false;
  let place = null;  // the web host's placement, once the program is there
  let placed = null;  // {x, y, width, height, scaleX, scaleY} in device pixels
  const context = canvas.getContext("2d");
  const picture = context.createImageData(WIDTH, HEIGHT);

  // The picture goes where the window's placement puts it in the stage, in device
  // pixels: whole-number scales across and down (4:3 or square pixels), centred. Where
  // the output panel would cost the picture a step of scale (a short screen), the panel
  // goes below it.
  function placeIn(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const at = place(Math.floor(width * ratio), Math.floor(height * ratio), aspect ? 1 : 0) >> 2;
    const p = Module.HEAP32;
    return { x: p[at], y: p[at + 1], width: p[at + 2], height: p[at + 3], scaleX: p[at + 4], scaleY: p[at + 5] };
  }

  function layout() {
    if (!place) return;
    body.classList.remove("output-below");
    stage.style.height = "";
    const ratio = window.devicePixelRatio || 1;
    // Held in the hands, upright: the picture at the top, as large as the width allows,
    // and the keys in the room under it, for the thumbs.
    const upright = touchShown && window.matchMedia("(orientation: portrait)").matches;
    let room = stage.getBoundingClientRect();
    if (upright) {
      const keysHeight = Math.max(pad.getBoundingClientRect().height + 48, keys.getBoundingClientRect().height + 24);
      const height = window.innerHeight - document.getElementById("bar").getBoundingClientRect().height - keysHeight;
      room = { width: room.width, height: Math.max(height, 0) };
    } else if (!output.hidden) {
      const panel = output.getBoundingClientRect().height;
      const below = placeIn(room.width, room.height + panel), beside = placeIn(room.width, room.height);
      if (below.width * below.height > beside.width * beside.height) {
        body.classList.add("output-below");
        stage.style.height = room.height + panel + "px";
        room = stage.getBoundingClientRect();
      }
    }
    const p = placed = placeIn(room.width, room.height);
    if (upright) stage.style.height = p.height / ratio + 16 + "px";
    canvas.style.left = p.x / ratio + "px";
    canvas.style.top = (upright ? 8 : p.y / ratio) + "px";
    canvas.style.width = p.width / ratio + "px";
    canvas.style.height = p.height / ratio + "px";
    // The canvas holds the screen's 320 x 200 pixels; at whole-number scales the browser
    // enlarges each to a block of them, sharp. A room smaller than the screen shows it
    // smaller, smoothly.
    canvas.classList.toggle("smooth", p.scaleX < 1);
    draw();
  }

  // Draws the part of the picture that changed since the last drawing (all of it when
  // none is given): the browser then composites only that part anew.
  let changed = null;  // {x, y, width, height} not drawn yet
  function draw(part = { x: 0, y: 0, width: WIDTH, height: HEIGHT }) {
    changed = null;
    context.putImageData(picture, 0, 0, part.x, part.y, part.width, part.height);
    if (state.presents > 0 && state.firstPictureMs === null) state.firstPictureMs = performance.now();
  }

  function drawAtNextFrame(part) {
    if (changed) {
      const right = Math.max(changed.x + changed.width, part.x + part.width);
      const bottom = Math.max(changed.y + changed.height, part.y + part.height);
      changed.x = Math.min(changed.x, part.x);
      changed.y = Math.min(changed.y, part.y);
      changed.width = right - changed.x;
      changed.height = bottom - changed.y;
      return;
    }
    changed = { ...part };
    requestAnimationFrame(() => {
      if (changed) draw(changed);
    });
  }

  window.addEventListener("resize", layout);
  window.addEventListener("orientationchange", layout);
  document.addEventListener("fullscreenchange", () => {
    layout();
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

  // The screenshots are numbered as the window's, pds-0001.png, pds-0002.png, ..., the
  // count kept with the site (across loads) where the browser keeps storage for it.
  const SHOTS_KEPT = "pds screenshots";
  let screenshots = 0;
  function nextScreenshot() {
    let count = screenshots;
    try {
      count = Math.max(count, Number(localStorage.getItem(SHOTS_KEPT)) || 0);
      localStorage.setItem(SHOTS_KEPT, String(count + 1));
    } catch {
      // storage refused (a private window may): counted for this visit only
    }
    screenshots = count + 1;
    return "pds-" + String(screenshots).padStart(4, "0") + ".png";
  }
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
      link.download = nextScreenshot();
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
  }

  // ---- Input for the web host ----------------------------------------------------------
  // Every event waits in one queue for the host's next look, and ends the machine's
  // wait (pdsWait) at once, so that input is taken as soon as it comes.
  let known = new Set();
  const events = [];
  let endWait = null;
  function queue(event) {
    events.push(event);
    if (endWait) endWait();
  }

  // The keyboard: every key the machine has goes to the web host while the canvas has
  // the focus, and the browser does nothing with it but for a few keys of its own (its
  // fullscreen, its tools, reload, Ctrl with a letter). The host's key policy, the
  // window's, decides what reaches the machine and which combinations are the page's
  // own (fullscreen, the screenshot, the pause).
  canvas.addEventListener("keydown", event => {
    const code = event.code;
    if (!known.has(code)) return;
    keyboardUsed();
    const browsers = BROWSER_KEYS.has(code) || (code === "F5" && !event.ctrlKey) ||
                     ((event.ctrlKey || event.metaKey) && !event.altKey && code.startsWith("Key"));
    if (!browsers) event.preventDefault();
    queue({ kind: KEY_DOWN, code: code, repeat: event.repeat, ctrl: event.ctrlKey });
  });
  canvas.addEventListener("keyup", event => {
    const code = event.code;
    if (!known.has(code)) return;
    event.preventDefault();
    queue({ kind: KEY_UP, code: code, repeat: false, ctrl: event.ctrlKey });
  });

  // Keys held while the page loses the focus would never see their release.
  const focusLost = () => {
    queue({ kind: FOCUS_LOST });
    releaseHeld();
  };
  canvas.addEventListener("blur", () => {
    focusLost();
    showStatus();
  });
  canvas.addEventListener("focus", showStatus);
  window.addEventListener("blur", focusLost);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) focusLost();
  });

  // The keys the on-screen keys hold, each held by how many of them: a key
  // is pressed when the first takes it and let go when the last lets it go, as a key
  // of the keyboard is.
  const holders = new Map();
  function hold(code, down) {
    const count = (holders.get(code) || 0) + (down ? 1 : -1);
    if (count < 0) return;
    holders.set(code, count);
    if (down && count === 1) queue({ kind: KEY_DOWN, code: code, repeat: false, ctrl: false });
    if (!down && count === 0) queue({ kind: KEY_UP, code: code, repeat: false, ctrl: false });
  }
  function releaseHeld() {
    holders.clear();
    for (const element of document.querySelectorAll(".touch .down")) element.classList.remove("down");
    padPointers.clear();
    padHeld.clear();
    tapping.clear();
  }

  // ---- The mouse -----------------------------------------------------------------------
  // Its motion over the stage moves the program's pointer by as much as it moves over
  // the picture (the host turns device pixels into mickeys); its buttons are the
  // mouse's. Captured (pointer lock), the motion is the mouse's own, with no edge.
  let last = null;  // the pointer's last place, in CSS pixels
  let carryX = 0, carryY = 0;  // fractions of a device pixel
  function mouseMoved(event) {
    if (event.pointerType === "touch" || !placed) return;
    const ratio = window.devicePixelRatio || 1;
    let dx, dy;
    if (document.pointerLockElement === canvas) {
      dx = event.movementX;
      dy = event.movementY;
    } else {
      if (!last) {
        last = { x: event.clientX, y: event.clientY };
        return;
      }
      dx = event.clientX - last.x;
      dy = event.clientY - last.y;
      last = { x: event.clientX, y: event.clientY };
    }
    carryX += dx * ratio;
    carryY += dy * ratio;
    const whole = { x: Math.trunc(carryX), y: Math.trunc(carryY) };
    carryX -= whole.x;
    carryY -= whole.y;
    if (!whole.x && !whole.y) return;
    const previous = events[events.length - 1];
    if (previous && previous.kind === MOUSE_MOTION && previous.width === placed.width && previous.height === placed.height) {
      previous.dx += whole.x;
      previous.dy += whole.y;
      return;
    }
    queue({ kind: MOUSE_MOTION, dx: whole.x, dy: whole.y, width: placed.width, height: placed.height });
  }
  function mouseButtons(event) {
    if (event.pointerType === "touch") return;
    queue({ kind: MOUSE_BUTTONS, buttons: event.buttons & 7 });
  }
  stage.addEventListener("pointermove", mouseMoved);
  stage.addEventListener("pointerenter", () => { last = null; });
  stage.addEventListener("pointerdown", event => {
    canvas.focus();
    if (event.pointerType !== "touch") stage.setPointerCapture(event.pointerId);
    mouseButtons(event);
  });
  stage.addEventListener("pointerup", mouseButtons);
  // A finger on the picture holds Enter (the logo's "any key", the menu's choice), as
  // the on-screen Enter does.
  const tapping = new Set();
  stage.addEventListener("pointerdown", event => {
    if (event.pointerType !== "touch") return;
    stage.setPointerCapture(event.pointerId);
    if (tapping.size === 0) hold("Enter", true);
    tapping.add(event.pointerId);
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    stage.addEventListener(type, event => {
      if (!tapping.delete(event.pointerId) || tapping.size > 0) return;
      hold("Enter", false);
    });
  }
  stage.addEventListener("contextmenu", event => event.preventDefault());  // the right button is the program's
  capture.addEventListener("click", () => {
    canvas.focus();
    canvas.requestPointerLock();
  });

  // ---- The on-screen keys ------------------------------------------------------------------
  // The pad: a finger on it holds the arrow (or the two arrows) in its direction from the
  // pad's centre, and slides from one to another; several fingers, and the keys beside,
  // hold keys together.
  const padPointers = new Map();  // pointer id: the arrows it holds
  const padHeld = new Set();
  function padArrows(event) {
    const box = pad.getBoundingClientRect();
    const x = (event.clientX - box.left) / box.width - 0.5, y = (event.clientY - box.top) / box.height - 0.5;
    const arrows = new Set();
    if (Math.hypot(x, y) < 0.12) return arrows;  // the middle holds none
    const angle = Math.atan2(y, x) * 180 / Math.PI;  // 0 right, 90 down
    const near = direction => Math.abs(((angle - direction + 540) % 360) - 180) < 67.5;
    if (near(0)) arrows.add("ArrowRight");
    if (near(90)) arrows.add("ArrowDown");
    if (near(180)) arrows.add("ArrowLeft");
    if (near(270)) arrows.add("ArrowUp");
    return arrows;
  }
  function padChanged() {
    const now = new Set();
    for (const arrows of padPointers.values()) for (const arrow of arrows) now.add(arrow);
    for (const arrow of padHeld) if (!now.has(arrow)) hold(arrow, false);
    for (const arrow of now) if (!padHeld.has(arrow)) hold(arrow, true);
    padHeld.clear();
    for (const arrow of now) padHeld.add(arrow);
    for (const element of pad.querySelectorAll(".arrow")) element.classList.toggle("down", now.has(element.dataset.code));
  }
  pad.addEventListener("pointerdown", event => {
    event.preventDefault();
    pad.setPointerCapture(event.pointerId);
    padPointers.set(event.pointerId, padArrows(event));
    padChanged();
  });
  pad.addEventListener("pointermove", event => {
    if (!padPointers.has(event.pointerId)) return;
    padPointers.set(event.pointerId, padArrows(event));
    padChanged();
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    pad.addEventListener(type, event => {
      if (!padPointers.delete(event.pointerId)) return;
      padChanged();
    });
  }
  for (const button of keys.querySelectorAll("button")) {
    const code = button.dataset.code;
    const pressed = new Set();
    button.addEventListener("pointerdown", event => {
      event.preventDefault();
      button.setPointerCapture(event.pointerId);
      if (pressed.size === 0) hold(code, true);
      pressed.add(event.pointerId);
      button.classList.add("down");
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
      button.addEventListener(type, event => {
        if (!pressed.delete(event.pointerId) || pressed.size > 0) return;
        hold(code, false);
        button.classList.remove("down");
      });
    }
  }
  // A long press opens no menu, a touch makes no mouse events after it.
  for (const element of [pad, keys, stage]) {
    element.addEventListener("contextmenu", event => event.preventDefault());
    element.addEventListener("touchstart", event => event.preventDefault(), { passive: false });
  }

  // What each key does in the program, as its page's build says (zeq_add_web_page's
  // TOUCH_KEYS; "Arrows" for the pad): under the key's name, and in its label.
  function describeKeys() {
    const does = new Map(Object.entries(site.touch || {}));
    for (const key of [pad, ...keys.querySelectorAll("button")]) {
      const code = key === pad ? "Arrows" : key.dataset.code;
      if (!does.has(code)) continue;
      const caption = document.createElement("span");
      caption.className = "does";
      caption.textContent = does.get(code);
      key.appendChild(caption);
      const name = key === pad ? "The arrow keys" : key.firstChild.textContent.trim();
      key.setAttribute("aria-label", `${name}: ${does.get(code)}`);
    }
  }

  // Shown on a touch screen (or always, or never, by the touch setting), and hidden while
  // a keyboard is used, until the screen is touched again.
  let touchSetting = "auto";
  const touchScreen = () => window.matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0;
  let keyboardInUse = false;
  function showTouch() {
    touchShown = touchSetting === "on" || (touchSetting === "auto" && touchScreen() && !keyboardInUse);
    pad.hidden = keys.hidden = !touchShown;
    body.classList.toggle("touch", touchShown);
    layout();
    showStatus();
  }
  function keyboardUsed() {
    if (keyboardInUse || touchSetting !== "auto") return;
    keyboardInUse = true;
    showTouch();
  }
  window.addEventListener("touchstart", () => {
    if (!keyboardInUse) return;
    keyboardInUse = false;
    showTouch();
  }, { passive: true });

  // ---- Gamepads ----------------------------------------------------------------------------
  // Read at every animation frame while one is connected; each change of a button (the
  // standard mapping's numbers) or of the left stick goes to the host, which turns it
  // into keys as the window does (vpc/hosts/keys/gamepad_keys.h). VPC_GAMEPAD=0 leaves
  // them alone. The page looks for them from the player's first input on the page (a
  // key, a click, a touch): once a page looks, the browser polls the system's gamepads
  // 60 times a second, which costs an idle page more than all else it does.
  const padsSeen = new Map();  // by the gamepad's index: {buttons, x, y} as last sent
  let readingPads = false;
  function readPads() {
    const present = new Set();
    for (const gamepad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!gamepad || !gamepad.connected) continue;
      const pad = gamepad.index;
      present.add(pad);
      let seen = padsSeen.get(pad);
      if (!seen) padsSeen.set(pad, seen = { buttons: [], x: 0, y: 0 });
      gamepad.buttons.forEach((button, index) => {
        const down = button.pressed;
        if (down !== (seen.buttons[index] || false)) queue({ kind: PAD_BUTTON, pad: pad, button: index, down: down });
        seen.buttons[index] = down;
      });
      const x = Math.round((gamepad.axes[0] || 0) * 1000), y = Math.round((gamepad.axes[1] || 0) * 1000);
      if (x !== seen.x || y !== seen.y) queue({ kind: PAD_STICK, pad: pad, x: x, y: y });
      seen.x = x;
      seen.y = y;
    }
    for (const pad of padsSeen.keys()) {
      if (present.has(pad)) continue;
      padsSeen.delete(pad);
      queue({ kind: PAD_GONE, pad: pad });
    }
    readingPads = present.size > 0 && !state.ended;
    if (readingPads) requestAnimationFrame(readPads);
  }
  function padConnected() {
    if (readingPads || state.ended) return;
    readingPads = true;
    requestAnimationFrame(readPads);
  }
  let lookingForPads = false;
  function lookForPads() {
    if (lookingForPads || !gamepads || !state.running) return;
    lookingForPads = true;
    window.addEventListener("gamepadconnected", padConnected);
    if (navigator.getGamepads && [...navigator.getGamepads()].some(gamepad => gamepad)) padConnected();
  }
  for (const type of ["keydown", "pointerdown", "touchstart"]) window.addEventListener(type, lookForPads, { capture: true, passive: true });

  // ---- Pausing -------------------------------------------------------------------------------
  pauseButton.addEventListener("click", () => {
    queue({ kind: PAUSE });
    canvas.focus();
  });
  let pauseKeys = "the Resume button";

  // ---- Sound ---------------------------------------------------------------------------------
  // The worklet's queue of frames (left and right interleaved, -1 to 1): it plays them from
  // the moment 20 ms are there, lets the oldest go beyond 60 ms, and plays silence when
  // the queue runs dry until 20 ms are there again. "clear" empties it.
  const WORKLET = `
    class PdsSound extends AudioWorkletProcessor {
      constructor() {
        super();
        this.chunks = [];
        this.at = 0;
        this.queued = 0;
        this.playing = false;
        this.port.onmessage = event => {
          if (event.data === "clear") {
            this.chunks = [];
            this.at = 0;
            this.queued = 0;
            this.playing = false;
            return;
          }
          this.chunks.push(event.data);
          this.queued += event.data.length / 2;
          while (this.queued > sampleRate * 0.06 && this.chunks.length > 1) {
            this.queued -= (this.chunks[0].length - this.at) / 2;
            this.chunks.shift();
            this.at = 0;
          }
        };
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
        if (!this.playing && this.queued >= sampleRate * 0.02) this.playing = true;
        for (let i = 0; i < left.length; ++i) {
          if (!this.playing || !this.chunks.length) {
            left[i] = right[i] = 0;
            this.playing = false;
            continue;
          }
          const chunk = this.chunks[0];
          left[i] = chunk[this.at];
          right[i] = chunk[this.at + 1];
          this.at += 2;
          this.queued -= 1;
          if (this.at >= chunk.length) {
            this.chunks.shift();
            this.at = 0;
          }
        }
        return true;
      }
    }
    registerProcessor("pds-sound", PdsSound);`;
  const RATE = 44100;
  let soundOn = true;  // VPC_SOUND
  let audio = null, worklet = null;
  async function startSound() {
    if (audio || !soundOn || !window.AudioContext || state.ended) return;
    state.sound = "starting";
    try {
      audio = new AudioContext({ sampleRate: RATE, latencyHint: "interactive" });
      const url = URL.createObjectURL(new Blob([WORKLET], { type: "text/javascript" }));
      await audio.audioWorklet.addModule(url);
      URL.revokeObjectURL(url);
      worklet = new AudioWorkletNode(audio, "pds-sound", { numberOfInputs: 0, outputChannelCount: [2] });
      worklet.connect(audio.destination);
      if (state.paused) await audio.suspend();
      else await audio.resume();
      state.sound = "on";
    } catch (error) {
      state.sound = "off";
      print("The page plays no sound: " + error.message, "note");
    }
  }
  for (const type of ["keydown", "pointerdown", "touchstart"]) window.addEventListener(type, startSound, { capture: true, passive: true });
  window.pdsAudioState = () => (audio ? audio.state : "none");  // for the tests
  function playSound(samples) {
    if (window.pdsKeepAudio) state.audio.push(Int16Array.from(samples));
    if (!worklet || state.paused) return;
    const frames = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) frames[i] = samples[i] / 32768;
    worklet.port.postMessage(frames, [frames.buffer]);
  }
  function soundPaused(on) {
    if (!worklet) return;
    if (on) {
      worklet.port.postMessage("clear");
      audio.suspend().catch(() => {});
    } else {
      audio.resume().catch(() => {});
    }
  }

  // ---- Waiting -------------------------------------------------------------------------------
  // A short wait ends in a message rather than in a timer: timers set from timer
  // callbacks are stretched to 4 ms after a few rounds, messages are not. Input ends a
  // wait at once.
  const SHORTEST_TIMER_MS = 4;
  const channel = new MessageChannel();
  const woken = [];
  channel.port1.onmessage = () => woken.shift()();
  function turn(resolve) {
    woken.push(resolve);
    channel.port2.postMessage(0);
  }
  let suspended = false;  // the program waits in one of the host's waits (wait, a hold)
  function wait(ms) {
    suspended = true;
    return new Promise(resolve => {
      let timer = null;
      let over = false;
      const end = () => {
        if (over) return;
        over = true;
        if (timer !== null) clearTimeout(timer);
        endWait = null;
        suspended = false;
        resuming = true;
        resolve();
      };
      if (events.length || ms < 0.5) {
        turn(end);
        return;
      }
      endWait = end;
      timer = ms < SHORTEST_TIMER_MS ? setTimeout(() => turn(end), Math.round(ms)) : setTimeout(end, Math.round(ms));
    });
  }

  // A test holds the machine from its boot (window.pdsHold before the page runs), then
  // gives it step after step, as a headless script's waits do: step("idles", 20) lets it
  // run 20 idles and hold again, with the picture of that moment on the canvas and the
  // counters in state.held; the input given while it is held reaches it at the mark.
  // step("release") lets it run on.
  let nextStep = null;
  state.step = (counter, count = 0) => {
    if (!nextStep) throw new Error("the machine is not held");
    const go = nextStep;
    nextStep = null;
    state.held = null;
    suspended = false;
    resuming = true;
    go({ counter: STEP_COUNTERS[counter], count: count });
  };

  // The program's exports as the page calls them. main's first call returns when the
  // program first waits (its stack is put away, Asyncify), and each end of a wait calls
  // it again to go on (a rewind), until it returns for good, which the C runtime then
  // does not see: the web host's pds_exit ends the program with main's value, as a
  // return from main does. (Exports may have short names: any export a rewind enters.)
  let resuming = false;  // a wait has ended: the next export entered is a rewind
  function wrapExports(exports) {
    const wrapped = {};
    for (const [name, value] of Object.entries(exports)) {
      if (typeof value !== "function") {
        wrapped[name] = value;
        continue;
      }
      wrapped[name] = function (...args) {
        const rewind = resuming;
        resuming = false;
        const result = value(...args);
        if (rewind && !suspended) setTimeout(() => {
          try {
            Module._pds_exit(result);
          } catch (error) {
            if (!isExit(error)) throw error;
          }
        });
        return result;
      };
    }
    return wrapped;
  }

  // ---- Settings ------------------------------------------------------------------------------
  // The machine's settings with the environment's names, and the reason for each that
  // the page does not take.
  const MACHINE_SETTINGS = new Set(["VPC_ASPECT", "VPC_SCALING", "VPC_SPEED", "VPC_PROFILE", "VPC_LOCKS", "VPC_GAMEPAD",
                                    "VPC_KEYS", "VPC_SOUND"]);
  const NOT_THE_PAGES = new Map(Object.entries({
    VPC_HOST: "the page is the host",
    VPC_SCRIPT: "the headless host's input script has no place on the page, whose input is the player's",
    VPC_SCALE: "the page shows the screen as large as its room allows",
    VPC_SCREENSHOTS: "the page's screenshots are downloads, which the browser puts where it puts downloads",
    VPC_RECORD: "the page records no session",
    VPC_AUDIO: "the page plays its sound; the headless host writes it",
    VPC_RENDERER: "the page's picture is drawn by the browser",
    VPC_DIR: "the program starts in the page's folder, with the page's data files",
    VPC_VERBOSE: "the page chooses no renderer and no folder to report",
  }));

  // The environment holds bytes: a value goes in as its UTF-8 bytes, so that the
  // machine's checks refuse what they would refuse of a native program, with the same
  // message; a NUL, which no environment can hold, as DEL, which they refuse alike.
  function environmentValue(value) {
    let bytes = "";
    for (const byte of new TextEncoder().encode(value)) bytes += String.fromCharCode(byte === 0 ? 0x7f : byte);
    return bytes;
  }

  // The settings, or null when the page refuses one (each refusal printed).
  function settings() {
    const env = { VPC_HOST: "web", VPC_SPEED: "period" };
    const refusals = [];
    for (const [name, value] of new URLSearchParams(window.location.search)) {
      if (name === "touch") {
        if (value !== "on" && value !== "off") refusals.push(`page: touch="${value}" is not valid: expected on or off`);
        else touchSetting = value;
      } else if (NOT_THE_PAGES.has(name)) {
        refusals.push(`page: ${name} is not a setting of the page: ${NOT_THE_PAGES.get(name)}`);
      } else if (MACHINE_SETTINGS.has(name)) {
        env[name] = environmentValue(value);
      } else if (name.startsWith("VPC_")) {
        refusals.push(`page: ${name} is not a setting of the virtual PC: the page takes ${[...MACHINE_SETTINGS].join(", ")}`);
      }
    }
    if (env.VPC_GAMEPAD === "0") gamepads = false;
    if (env.VPC_SOUND === "0") soundOn = false;
    for (const refusal of refusals) print(refusal);
    return refusals.length ? null : env;
  }
  let gamepads = true;

  // ---- Fetching ------------------------------------------------------------------------------
  // A file's bytes, within the loader's limits (index.html), and the build's own file.
  const fetchBytes = name => pdsFetch(name).then(bytes => pdsCheck(name, bytes));

  // ---- The program ---------------------------------------------------------------------------
  // exit() ends the program by throwing ExitStatus through whatever called into it
  // last (a timer or a message, after a wait): that is how it ends, not an error.
  const isExit = reason => reason && reason.name === "ExitStatus";
  window.addEventListener("error", event => {
    if (isExit(event.error)) event.preventDefault();
  });
  window.addEventListener("unhandledrejection", event => {
    if (isExit(event.reason)) event.preventDefault();
  });

  // The service worker, once every file the page fetches has come (and the program's
  // first picture is out): it keeps them from the browser's cache, where this visit left
  // them, so that a first visit fetches each file once.
  function keepForOffline() {
    if (!("serviceWorker" in navigator)) return;
    navigator.serviceWorker.register("service-worker.js", { updateViaCache: "none" })
      .then(() => navigator.serviceWorker.ready)
      .then(() => { state.offline = true; })
      .catch(error => print("This page will not be kept for offline visits: " + error.message, "note"));
  }

  function start() {
    if (!site) {
      failed("files.js", "it holds no site");
      return;
    }
    document.title = site.title;
    canvas.setAttribute("aria-label", site.title + ": click the screen to play");
    if (site.icons.length) document.querySelector("link[rel=icon]").href = site.icons[0];
    const env = settings();
    if (!env) {
      ended("The page did not start the program: it does not take a setting it was given (below).", 2);
      restart.hidden = true;
      return;
    }
    describeKeys();
    showTouch();

    // The data files and the program's WebAssembly, fetched at once, side by side.
    const data = site.data.map(name => ({ name: name, bytes: fetchBytes(name) }));
    // The WebAssembly compiled as soon as it is there, while the program's script runs.
    const wasm = fetchBytes(site.program + ".wasm").then(bytes => WebAssembly.compile(bytes));
    wasm.catch(error => failed(site.program + ".wasm", error.message));
    for (const file of data) file.bytes.catch(() => {});

    window.Module = {
      preRun: [
        function () {
          Object.assign(Module.ENV, env);
          // A data file the page cannot have is missing for the program, as it would
          // be on a disk: the program says what that means.
          for (const file of data) {
            Module.addRunDependency(file.name);
            file.bytes
              .then(bytes => Module.FS.writeFile("/" + file.name, bytes))
              .catch(error => print("The page could not load " + file.name + " (" + error.message + ").", "note"))
              .finally(() => Module.removeRunDependency(file.name));
          }
        },
      ],
      instantiateWasm: (imports, received) => {
        wasm
          .then(module => WebAssembly.instantiate(module, imports).then(instance => {
            received({ exports: wrapExports(instance.exports) }, module);
          }))
          .catch(error => failed(site.program + ".wasm", error.message));
        return {};
      },
      // No terminal: standard input is a device at its end, not a tty, so the
      // program's flush of typed-ahead terminal input has nothing to do.
      stdin: () => null,
      print: text => print(text),
      printErr: text => print(text),
      onRuntimeInitialized: () => {
        // The worker once the page is idle, after the program's first picture.
        if (window.requestIdleCallback) requestIdleCallback(keepForOffline, { timeout: 2000 });
        else setTimeout(keepForOffline, 500);
        place = Module._pds_place_picture;
        state.running = true;
        pauseButton.hidden = false;
        layout();
        showStatus();
        canvas.focus();
      },
      onExit: code => {
        ended("The program ended with exit status " + code + ".", code);
        if (audio) audio.close().catch(() => {});
      },
      onAbort: what => ended("The program stopped: " + what, null),

      // The web host's side of the page.
      pdsOpen: (codes, withAspect, pageKeys) => {
        known = new Set(codes.split(","));
        aspect = withAspect;
        help.textContent = pageKeys.help;
        pauseKeys = pageKeys.pause ? pageKeys.pause + " or the Resume button" : "the Resume button";
        layout();
      },
      pdsTakeInput: () => events.shift() || null,
      pdsSent: (kind, code) => {
        if (state.sent.length < SENT_KEPT) state.sent.push(kind + " " + code);
      },
      pdsFullscreen: toggleFullscreen,
      pdsPresent: (rgba, pictures, part) => {
        const row = WIDTH * 4;
        picture.data.set(rgba.subarray(part.y * row, (part.y + part.height) * row), part.y * row);
        drawAtNextFrame(part);
        state.pictures = pictures;
        state.presents++;
        if (pictures >= 2 && state.firstLogoMs === null) state.firstLogoMs = performance.now();
      },
      pdsScreenshot: rgba => screenshot(rgba),
      pdsAudio: playSound,
      pdsPaused: on => {
        state.paused = on;
        soundPaused(on);
        pauseButton.textContent = on ? "Resume" : "Pause";
        showStatus();
      },
      pdsMouseInUse: () => {
        canvas.classList.add("mouse");
        capture.hidden = false;
      },
      pdsWait: wait,
      pdsHolding: () => window.pdsHold === true,
      pdsHeld: (pictures, idles, ports) => {
        draw();
        state.held = { pictures: pictures, idles: idles, ports: ports };
      },
      pdsNextStep: () => {
        suspended = true;
        return new Promise(resolve => { nextStep = resolve; });
      },
    };

    // The program's script, run once it is all there: the runtime then waits for the
    // WebAssembly and the data files.
    const script = site.program + ".js";
    fetchBytes(script)
      .then(bytes => state.failed ? null : pdsRun(script, bytes))
      .catch(error => failed(script, error.message));
  }

  start();
})();
