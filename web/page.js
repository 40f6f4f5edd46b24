// The page's half of Zintara's window: the canvas that is the picture surface, the caption above
// it, decoding with the browser's own decoder, and the queue that holds input until the loop's
// next pump pass. The loop (in wasm) calls in through web_window.cpp and web_clock.cpp; nothing
// here calls the loop, so a handler only ever runs inside a pump pass.
var zintaraPage = (() => {
  const surfaceWidth = 904;
  const surfaceHeight = 602;
  const edge = 2;

  // Kinds of queued event; web_window.cpp reads the same numbers.
  const eventKey = 1;
  const eventMove = 2;
  const eventPress = 3;
  const eventRelease = 4;
  const escapeCode = 27;

  const byId = (id) => document.getElementById(id);
  let canvas = null;
  let context = null;
  let pictures = [];
  let surround = [];      // the sunken edge and the face, as the desktop window draws them
  let titleShownAt = 0;   // when the title first reached the screen (performance.now())
  let running = false;    // from show() until the end
  let pressOnCanvas = false;
  const queue = [];
  let inputWaiter = null; // ends the current waitForInput, if one is waiting
  let sleeper = null;     // ends the current sleep early

  // A timer set from a timer's callback counts as nested, and past five levels the browser makes
  // one shorter than this wait this long; timers at least this long are never lengthened.
  const nestedTimerFloorMs = 4;

  // Wakes that do not come from a timer (input, the tab shown again) resume the loop from a
  // message task, so what the loop then sets is not nested in anything.
  const channel = new MessageChannel();
  const resumes = [];
  channel.port1.onmessage = () => {
    const resume = resumes.shift();
    if (resume) resume();
  };
  const resumeFromTask = (resume) => {
    resumes.push(resume);
    channel.port2.postMessage(0);
  };

  // Calls `fire` after `ms`, from the timer's own task: one task a wait, and the loop runs on
  // inside it. A short timer is set from a fresh message task, where it is not nested, so the
  // browser never lengthens it. Returns what cancels it.
  function startTimer(ms, fire) {
    let timer = null;
    let cancelled = false;
    const arm = () => {
      if (!cancelled) timer = setTimeout(fire, ms);
    };
    if (ms < nestedTimerFloorMs) resumeFromTask(arm);
    else arm();
    return () => {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
    };
  }

  function say(text, offerRestart) {
    for (const id of ['caption', 'screen']) {
      const element = byId(id);
      if (element) element.hidden = true;
    }
    const message = byId('message');
    message.textContent = text;
    message.hidden = false;
    byId('again').hidden = !offerRestart;
  }

  function stop() {
    running = false;
    queue.length = 0;
    if (canvas) canvas.remove();
    canvas = null;
  }

  // A hidden tab gets its timers slowed to about one a second; on return the loop is woken at
  // once, so it catches up with the ticks that passed meanwhile without waiting for a late timer.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && sleeper) sleeper();
  });

  // The fills the wasm handed over, five numbers each: x, y, width, height and 0xRRGGBB.
  function drawSurround() {
    for (let i = 0; i + 5 <= surround.length; i += 5) {
      context.fillStyle = '#' + surround[i + 4].toString(16).padStart(6, '0');
      context.fillRect(surround[i], surround[i + 1], surround[i + 2], surround[i + 3]);
    }
  }

  // One canvas pixel a surface pixel, so a picture is one plain copy, never scaled while drawn; the
  // compositor fits the canvas to the screen (sharp pixels where it is not shrunk: index.html).
  function prepareCanvas() {
    context = canvas.getContext('2d', { alpha: false });
    drawSurround();
  }

  function push(event) {
    if (!running) return;
    queue.push(event);
    if (inputWaiter) inputWaiter();
  }

  // The surface pixel under the pointer, whatever size the page shows the canvas at.
  function canvasPixel(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * surfaceWidth / r.width),
      Math.floor((e.clientY - r.top) * surfaceHeight / r.height)];
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
  }

  // The character a key types, as its code in the 8-bit set; -1 for keys that type nothing.
  function typedCode(e) {
    if (e.isComposing) return -1;
    if (e.key === 'Escape') return escapeCode;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGraph) return -1;
    const chars = [...e.key];
    return chars.length === 1 ? chars[0].codePointAt(0) : -1;
  }

  function listen() {
    canvas.addEventListener('keydown', (e) => {
      const code = typedCode(e);
      if (code < 0) return;
      e.preventDefault();  // space would scroll the page, '/' open a search
      if (code <= 0xff) push([eventKey, code, 0, 0]);
    });
    canvas.addEventListener('pointerdown', (e) => {
      canvas.focus();
      // Held buttons keep the moves coming wherever the pointer goes, as on the desktop.
      if (e.pointerType === 'mouse') canvas.setPointerCapture(e.pointerId);
    });
    canvas.addEventListener('pointermove', (e) => {
      const [x, y] = canvasPixel(e);
      push([eventMove, x, y, (e.buttons & 7) | (modifiers(e) << 8)]);
    });
    // Clicks come from the mouse events, which carry the browser's own click count; a tap on a
    // touch screen raises them too, with a double tap counted as a double click.
    canvas.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      pressOnCanvas = true;
      const [x, y] = canvasPixel(e);
      push([eventPress, e.detail, x, y]);
    });
    window.addEventListener('mouseup', (e) => {
      if (e.button !== 0 || !pressOnCanvas || !canvas) return;
      pressOnCanvas = false;
      const [x, y] = canvasPixel(e);
      const over = x >= 0 && y >= 0 && x < surfaceWidth && y < surfaceHeight;
      push([eventRelease, over ? 1 : 0, 0, 0]);
    });
  }

  return {
    // Decodes the stored streams with the browser's decoder; the page says which one failed.
    async decodePictures(table, count) {
      // Each stage in a task of its own: on a slow phone, one long task would hold up the page.
      const nextTask = () => new Promise(resumeFromTask);
      await nextTask();
      performance.mark('zintara:decode-start');
      const words = HEAPU32.subarray(table >> 2, (table >> 2) + 4 * count);
      const streams = [];
      for (let i = 0; i < count; ++i) {
        const [data, size, name, nameLength] = words.subarray(4 * i, 4 * i + 4);
        streams.push({ bytes: HEAPU8.slice(data, data + size), name: UTF8ToString(name, nameLength) });
      }
      try {
        if (typeof createImageBitmap !== 'function') {
          throw new Error('this browser cannot decode pictures for a canvas (no createImageBitmap)');
        }
        // One after another: each is handed to the decoder in a short task of its own.
        pictures = [];
        // (An index, not for-of: Emscripten's JavaScript optimiser drops a for-of's variable.)
        for (let i = 0; i < streams.length; ++i) {
          const { bytes, name } = streams[i];
          let bitmap;
          try {
            bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }),
              { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
          } catch (e) {
            throw new Error(`the picture ${name} could not be decoded (${e.message})`);
          }
          if (bitmap.width !== 900 || bitmap.height !== 600) {
            throw new Error(`the picture ${name} is ${bitmap.width} x ${bitmap.height}, not 900 x 600`);
          }
          pictures.push(bitmap);
        }
      } catch (e) {
        say(`Zintara cannot start: ${e.message}.`, false);
        return -1;
      }
      performance.measure('zintara:decode', 'zintara:decode-start');
      titleShownAt = await zintaraTitleShown;
      await nextTask();
      return pictures.length;
    },

    // When index.html's own title picture reached the screen, in ms of performance.now().
    titleShownMs() {
      return titleShownAt;
    },

    show(caption, fills) {
      byId('caption').textContent = caption;
      surround = Array.from(fills);
      canvas = byId('surface');
      prepareCanvas();
      listen();
      running = true;
      byId('caption').hidden = false;
      canvas.hidden = false;
      byId('title').hidden = true;  // the canvas, drawn in this same task, covers its place
      canvas.focus();
    },

    paint(index) {
      if (!canvas) return;
      context.drawImage(pictures[index], edge, edge);
    },

    inputPending() {
      return queue.length > 0;
    },

    takeEvent(out) {
      const e = queue.shift();
      if (!e) return false;
      HEAP32.set(e, out >> 2);
      return true;
    },

    // Resolves true once input is queued, or false after `ms` (never, for a negative `ms`).
    waitForInput(ms) {
      if (queue.length > 0) return Promise.resolve(true);
      return new Promise((resolve) => {
        let cancel = null;
        inputWaiter = () => {
          if (cancel) cancel();
          inputWaiter = null;
          resumeFromTask(() => resolve(true));
        };
        if (ms >= 0) {
          cancel = startTimer(ms, () => {
            inputWaiter = null;
            resolve(false);
          });
        }
      });
    },

    sleep(ms) {
      return new Promise((resolve) => {
        const cancel = startTimer(ms, () => {
          sleeper = null;
          resolve();
        });
        sleeper = () => {
          cancel();
          sleeper = null;
          resumeFromTask(resolve);
        };
      });
    },

    ended() {
      stop();
      say('Zintara has ended.', true);
    },

    errorStop(message) {
      stop();
      say(`Zintara stopped on an error: ${message}`, true);
    },

    // For anything the program did not see coming: the page says so instead of going blank.
    failed(what) {
      stop();
      say(`Zintara stopped: ${what}`, true);
    },
  };
})();

// The program's file is fetched whole and compiled off the page's thread: compiling it as it
// streams in would work through its 500 KB (mostly the pictures) on the page's own thread.
Module['instantiateWasm'] = (imports, receiveInstance) => {
  fetch('zintara.wasm', { credentials: 'same-origin' })
    .then((response) => {
      if (!response.ok) throw new Error(`its program file zintara.wasm did not load (${response.status})`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.instantiate(bytes, imports))
    .then(({ instance }) => receiveInstance(instance))
    .catch((e) => zintaraPage.failed(e.message));
  return {};  // the exports come later, through receiveInstance
};
Module['onAbort'] = (what) => zintaraPage.failed(String(what));
window.addEventListener('error', (e) => zintaraPage.failed(e.message || String(e.error)));
window.addEventListener('unhandledrejection', (e) => zintaraPage.failed(String(e.reason)));
