// Quillmoor in a web browser: the title, main and fight windows as panels of the page, the
// pictures, the rooms and the two timers. The game itself runs in quillmoor.wasm (the same core
// as the desktop game); this file shows what the game asks for and hands it the double-click, the
// keys and focus of the map view, the ticks and the clicks, and nothing else.
'use strict';

(() => {
  const PICTURE = 32;
  const TILE_COUNT = 57;
  const VIEW_COLUMNS = 17;
  const VIEW_ROWS = 8;
  const AREA_WIDTH = 549;   // the map view's drawing area inside its border; the view is 544 x 256
  const AREA_HEIGHT = 261;
  // The map view's sunken border is painted into its canvas with the drawing area, so that no
  // edge of the area falls between two device pixels: outer and inner ring, top-left and
  // bottom-right colours.
  const BORDER = 2;
  const FRAME_WIDTH = AREA_WIDTH + 2 * BORDER;
  const FRAME_HEIGHT = AREA_HEIGHT + 2 * BORDER;
  const BORDER_RINGS = [[[128, 128, 128], [255, 255, 255]], [[64, 64, 64], null]];  // null: the face
  const ROOMS = ['Room1.dat', 'Room2.dat'];
  const KEY_CODES = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, ' ': 32, Escape: 27 };
  const KEY_ESCAPE = 27;
  const DOUBLE_TAP_MS = 500;
  const DOUBLE_TAP_PX = 24;
  const KNIGHT_LEFT = 37;
  const MONSTER_KNIGHT = 29;

  // The sea serpent on the title: 7 x 2 pieces edge to edge from (176, 264), each [tile, control].
  const SERPENT = [
    [[52, 20], [18, 17], [18, 9], [18, 3], [18, 4], [18, 5], [18, 12]],
    [[51, 19], [48, 16], [18, 10], [49, 1], [50, 0], [48, 2], [18, 13]],
  ];
  const SERPENT_LEFT = 176;
  const SERPENT_TOP = 264;

  // The speech bubble around "Help Me!", in the title's pixels, [x1, y1, x2, y2]: the four sides
  // along the label's edges, the bottom open where the tail leaves it, the tail down to the princess.
  const BUBBLE_LINES = [
    [144, 256, 144, 240], [144, 240, 200, 240], [200, 256, 200, 240],
    [152, 256, 200, 256], [136, 264, 144, 256], [152, 256, 136, 264],
  ];
  const BUBBLE_LEFT = 136;
  const BUBBLE_TOP = 240;
  const BUBBLE_WIDTH = 65;
  const BUBBLE_HEIGHT = 25;

  const $ = (root, name) => root.querySelector(`[data-name="${name}"]`);
  const frmStart = document.getElementById('frmStart');
  const frmMain = document.getElementById('frmMain');
  const picMain = document.getElementById('picMain');
  const txtMain = document.getElementById('txtMain');
  const log = new QuillmoorLog(txtMain);  // the story log, bounded, a message costing the same at any length
  const news = document.getElementById('news');
  const Inv = [];
  let FrmMonster = null;
  let view = null;      // the map view's back buffer, its border around the drawing area
  let pictures = null;  // Pic(0)..Pic(56) and the title's knight, as RGBA bytes
  let titleKnight = null;
  let titlePainted;  // called once the title's first frame is painted
  const titleShown = new Promise((resolve) => { titlePainted = resolve; });
  let game = null;      // the module once it has loaded
  let timers = [];
  let started = false;
  let ended = false;
  let topZ = 10;

  // ---- pictures -------------------------------------------------------------------------------

  const tileName = (k) => `tiles/${String(k).padStart(2, '0')}.bmp`;

  // The browser decodes the BMP; no colour management may touch the pixels, since the knight's
  // masks rely on exact black and white.
  async function loadPicture(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (error) {
      throw new Error(`The picture ${name} could not be fetched (${error.message}); ` +
                      'load the page again from its web server.');
    }
    if (!response.ok) {
      throw new Error(`The picture ${name} is missing beside the page (HTTP ${response.status}); ` +
                      'put the game\'s pictures beside index.html and load the page again.');
    }
    let bitmap;
    try {
      bitmap = await createImageBitmap(await response.blob(),
                                       { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    } catch (error) {
      throw new Error(`The picture ${name} is not a picture the browser can read; ` +
                      'put the game\'s own pictures beside index.html and load the page again.');
    }
    if (bitmap.width !== PICTURE || bitmap.height !== PICTURE) {
      throw new Error(`The picture ${name} is ${bitmap.width} x ${bitmap.height} pixels, ` +
                      'but every picture must be 32 x 32.');
    }
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = PICTURE;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.imageSmoothingEnabled = false;
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return context.getImageData(0, 0, PICTURE, PICTURE).data;
  }

  // Every canvas is sized in device pixels and shows its picture's pixels as blocks of whole
  // device pixels, nearest neighbour, never a blend. `shown` keeps each canvas's own picture so
  // that a change of the screen's scale (a zoom, a move to another screen) can show it anew.
  const shown = new Map();
  const staging = document.createElement('canvas');

  // A picture whose edge falls between two device pixels is blended with what lies beside it: at
  // 1.25 or 1.5 screen pixels to one, light seams would run between the serpent's pieces. The
  // browser puts a box exactly on a device pixel only where its place in CSS pixels is a whole
  // number that the scale takes to a whole number (a multiple of 4 at 1.25, of 2 at 1.5): so each
  // panel is put where its first picture lies on such a place, and so do the others, whose places
  // differ from it by multiples of 4. Each canvas then has as many pixels as the device pixels it
  // covers (`deviceSize`), and every one of them shows a pixel of its picture.
  const deviceSize = new Map();

  function placePictures(root) {
    const scale = window.devicePixelRatio || 1;
    const canvases = [...root.querySelectorAll('canvas.picture')].filter((c) => c.getClientRects().length);
    const places = canvases.map((c) => c.getBoundingClientRect());
    canvases.forEach((c, k) => {
      const r = places[k];
      const width = Math.max(1, Math.round(r.right * scale) - Math.round(r.left * scale));
      const height = Math.max(1, Math.round(r.bottom * scale) - Math.round(r.top * scale));
      deviceSize.set(c, [width, height]);
      if (shown.has(c)) present(c, shown.get(c));
    });
  }

  // The fewest CSS pixels that make a whole number of device pixels (4 at 1.25, 2 at 1.5, 1 at
  // whole scales); no more than 64, the finest step the browser lays boxes out in.
  function devicePeriod() {
    const scale = window.devicePixelRatio || 1;
    for (let p = 1; p <= 64; ++p) {
      if (Math.abs(p * scale - Math.round(p * scale)) < 1e-6) return p;
    }
    return 1;
  }

  // Puts a panel's corner at (left, top) in CSS pixels of the page, on the nearest whole device
  // pixel, and its pictures on whole device pixels.
  function placePanel(panel, left, top) {
    const period = devicePeriod();
    const corner = panel.getBoundingClientRect();
    const first = (panel.querySelector('canvas.picture') || panel).getBoundingClientRect();
    const dx = first.left - corner.left;
    const dy = first.top - corner.top;
    panel.style.left = `${Math.round((left + dx) / period) * period - dx}px`;
    panel.style.top = `${Math.round((top + dy) / period) * period - dy}px`;
    placePictures(panel);
  }

  // Shows the picture on its canvas; with `dirty` ([left, top, width, height] of the picture) only
  // that part of it changed since it was last shown whole. A canvas whose pixels are not the
  // picture's own is drawn through a staging canvas of the picture's size: the map view keeps one
  // of its own, so that it too takes only what changed and then one whole-picture copy.
  const stagings = new WeakMap();
  function present(canvas, image, dirty = null) {
    const scale = window.devicePixelRatio || 1;
    const [width, height] = deviceSize.get(canvas) ||
      [Math.max(1, Math.round(image.width * scale)), Math.max(1, Math.round(image.height * scale))];
    let part = dirty;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      part = null;
    }
    const context = canvas.getContext('2d');
    if (width === image.width && height === image.height) {
      if (part) context.putImageData(image, 0, 0, ...part); else context.putImageData(image, 0, 0);
      // The picture now changes without its staging canvas, which a later scale would find stale.
      stagings.delete(canvas);
      return;
    }
    let through = staging;
    if (dirty) {
      through = stagings.get(canvas);
      if (!through) stagings.set(canvas, through = document.createElement('canvas'));
    }
    if (through.width !== image.width || through.height !== image.height) {
      through.width = image.width;
      through.height = image.height;
      part = null;
    }
    if (part) through.getContext('2d').putImageData(image, 0, 0, ...part);
    else through.getContext('2d').putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(through, 0, 0, width, height);
  }

  function putPixels(canvas, pixels, width, height) {
    const image = new ImageData(new Uint8ClampedArray(pixels), width, height);
    shown.set(canvas, image);
    present(canvas, image);
  }

  // A zoom resizes the page's viewport; a move to a screen of another scale only changes the
  // resolution the page matches. Either way each canvas is shown anew at the new scale.
  let shownScale = window.devicePixelRatio || 1;
  function showAnew() {
    const scale = window.devicePixelRatio || 1;
    if (scale === shownScale) return;
    shownScale = scale;
    for (const canvas of shown.keys()) {
      if (!canvas.isConnected) shown.delete(canvas);
    }
    deviceSize.clear();
    for (const panel of document.querySelectorAll('#desk > .window')) {
      if (!panel.hidden) placePanel(panel, panel.offsetLeft, panel.offsetTop);
    }
    for (const [canvas, image] of shown) present(canvas, image);
  }
  function followScreenScale() {
    matchMedia(`(resolution: ${shownScale}dppx)`).addEventListener('change', () => {
      showAnew();
      followScreenScale();
    }, { once: true });
  }
  window.addEventListener('resize', showAnew);
  followScreenScale();

  // Each pixel of the stretched picture takes the nearest pixel of the small one: no smoothing.
  function stretch(pixels, from, width, height) {
    const out = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; ++y) {
      const sy = Math.floor((y * from) / height);
      for (let x = 0; x < width; ++x) {
        const sx = Math.floor((x * from) / width);
        out.set(pixels.subarray((sy * from + sx) * 4, (sy * from + sx) * 4 + 4), (y * width + x) * 4);
      }
    }
    return out;
  }

  // ---- the panels ------------------------------------------------------------------------------

  // A panel opens centred in the page, as a window opens centred on the screen, above the
  // on-screen controls where they are shown.
  function openCentred(panel) {
    panel.hidden = false;
    const controls = document.getElementById('controls');
    const height = window.innerHeight - (controls.hidden ? 0 : controls.offsetHeight);
    const left = Math.max(0, Math.floor((window.innerWidth - panel.offsetWidth) / 2));
    const top = Math.max(0, Math.floor((height - panel.offsetHeight) / 2));
    placePanel(panel, left + window.scrollX, top + window.scrollY);
  }

  // The immediate end: no tick, key or click reaches the game any more and the windows go at once.
  // A page cannot close itself, so it says that the game is over and offers a new one, which is
  // the page loaded anew.
  function showEnded() {
    ended = true;
    for (const timer of timers) clearInterval(timer);
    timers = [];
    document.getElementById('desk').hidden = true;
    document.getElementById('controls').hidden = true;
    document.getElementById('rooms').hidden = true;
    document.getElementById('ended').hidden = false;
    document.getElementById('playAgain').focus();
  }
  document.getElementById('playAgain').addEventListener('click', () => window.location.reload());

  // Something the game cannot go on without failed: the message goes to the console first, then
  // into a box over the windows; once the player has read it the game ends.
  function fatalError(message) {
    ended = true;
    for (const timer of timers) clearInterval(timer);
    timers = [];
    console.error(message);
    const box = document.getElementById('fatal');
    document.getElementById('fatalMessage').textContent = message;
    box.addEventListener('close', showEnded, { once: true });
    if (!box.open) box.showModal();
  }

  // A call into the game, unless the game is over.
  // What a screen reader is told, in the game's own words (the desktop's, from the same table).
  function words(name, ...texts) {
    return game ? game.ccall(name, 'string', texts.map(() => 'string'), texts) : '';
  }

  function play(name, ...args) {
    if (!ended && game) game[`_${name}`](...args);
  }

  function drawLine(pixels, width, [x1, y1, x2, y2]) {
    const steps = Math.max(Math.abs(x2 - x1), Math.abs(y2 - y1));
    for (let s = 0; s <= steps; ++s) {
      const x = Math.round(x1 + ((x2 - x1) * s) / steps) - BUBBLE_LEFT;
      const y = Math.round(y1 + ((y2 - y1) * s) / steps) - BUBBLE_TOP;
      pixels[y * width + x] = 1;
    }
  }

  function buildTitle() {
    const client = frmStart.querySelector('.client');
    putPixels($(frmStart, 'Image1'), stretch(titleKnight, PICTURE, 73, 72), 73, 72);
    putPixels($(frmStart, 'Image2'), pictures[30], PICTURE, PICTURE);
    SERPENT.forEach((row, r) => row.forEach(([tile, control], c) => {
      const piece = document.createElement('canvas');
      piece.className = 'picture';
      piece.dataset.name = `Monster(${control})`;
      // A screen reader hears of one sea serpent, not of fourteen pieces.
      if (r === 0 && c === 0) {
        piece.setAttribute('role', 'img');
        piece.setAttribute('aria-label', 'A sea serpent');
      } else {
        piece.setAttribute('aria-hidden', 'true');
      }
      piece.width = piece.height = PICTURE;
      piece.style.cssText = `left: ${SERPENT_LEFT + PICTURE * c}px; top: ${SERPENT_TOP + PICTURE * r}px; ` +
                            `width: ${PICTURE}px; height: ${PICTURE}px`;
      putPixels(piece, pictures[tile], PICTURE, PICTURE);
      client.append(piece);
    }));

    const bubble = $(frmStart, 'SpeechBubble');
    const onLine = new Uint8Array(BUBBLE_WIDTH * BUBBLE_HEIGHT);
    for (const line of BUBBLE_LINES) drawLine(onLine, BUBBLE_WIDTH, line);
    const ink = new Uint8ClampedArray(onLine.length * 4);
    onLine.forEach((on, i) => { if (on) ink[i * 4 + 3] = 255; });
    putPixels(bubble, ink, BUBBLE_WIDTH, BUBBLE_HEIGHT);

    // Only the background starts the game; the labels and pictures take the double-click and do
    // nothing with it. The bubble's lines take no mouse input, so a line counts as background,
    // even where it runs over "Help Me!".
    const onBackground = (event) => {
      const place = client.getBoundingClientRect();
      const x = Math.floor(event.clientX - place.left) - BUBBLE_LEFT;
      const y = Math.floor(event.clientY - place.top) - BUBBLE_TOP;
      const line = x >= 0 && y >= 0 && x < BUBBLE_WIDTH && y < BUBBLE_HEIGHT && onLine[y * BUBBLE_WIDTH + x];
      return event.target === client || line;
    };
    client.addEventListener('dblclick', (event) => {
      if (event.button === 0 && onBackground(event)) startGame();
    });
    // A click on the background moves no focus: a screen reader's click on its patch leaves the
    // screen reader there, so its second click lands there too.
    client.addEventListener('mousedown', (event) => {
      if (onBackground(event)) event.preventDefault();
    });
    // On a touch screen two quick taps close together on the background are the double-click.
    let lastTap = null;
    client.addEventListener('pointerup', (event) => {
      if (event.pointerType !== 'touch') return;
      const tap = { time: event.timeStamp, x: event.clientX, y: event.clientY, background: onBackground(event) };
      const twice = lastTap && tap.time - lastTap.time < DOUBLE_TAP_MS &&
                    Math.hypot(tap.x - lastTap.x, tap.y - lastTap.y) < DOUBLE_TAP_PX;
      lastTap = twice ? null : tap;
      if (twice && tap.background) startGame();
    });
    // Before the game has started this is the only window, so closing it ends the game.
    frmStart.querySelector('.close').addEventListener('click', () => {
      if (!started) showEnded();
    });
  }

  // In a game, Tab and Shift+Tab go round the controls of the window that has the focus, as in a
  // desktop window, and never on to the rest of the page.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const panel = document.activeElement && document.activeElement.closest('#frmMain, #FrmMonster');
    if (!panel || panel.hidden) return;
    const stops = [...panel.querySelectorAll('[tabindex="0"], button')].filter(
      (e) => e.tabIndex >= 0 && !e.hidden && !e.disabled && e.getClientRects().length > 0);
    if (stops.length === 0) return;
    const at = stops.indexOf(document.activeElement);
    const next = stops[(at + (event.shiftKey ? stops.length - 1 : 1)) % stops.length];
    event.preventDefault();
    next.focus();
  });

  function buildMain() {
    const frame = $(frmMain, 'Frame1');
    for (let k = 0; k < 12; ++k) {
      const label = document.createElement('div');
      label.className = 'label';
      label.dataset.name = `Inv(${k})`;
      label.setAttribute('role', 'listitem');
      label.style.cssText = `left: 8px; top: ${16 + 16 * k}px; width: 105px; height: 17px`;
      frame.append(label);
      Inv.push(label);
    }
    // Keys reach the game only through the map view. A held key's repeats are not presses.
    const keyHandler = (call) => (event) => {
      const code = KEY_CODES[event.key];
      if (code === undefined) return;
      event.preventDefault();
      if (!event.repeat) play(call, code);
    };
    picMain.addEventListener('keydown', keyHandler('qm_key_down'));
    picMain.addEventListener('keyup', keyHandler('qm_key_up'));
    // A key released while the view has no focus never reaches it, so each held key counts as
    // released now. The focus can move while the game itself is at work (the fight window takes
    // it), so the game hears of it once that work is done.
    picMain.addEventListener('blur', () => queueMicrotask(() => play('qm_focus_lost')));
    frmMain.querySelector('.close').addEventListener('click', () => play('qm_end_now'));
    view = new ImageData(FRAME_WIDTH, FRAME_HEIGHT);
    const face = getComputedStyle(picMain).backgroundColor.match(/\d+/g).slice(0, 3).map(Number);
    const paint = (x, y, rgb) => view.data.set([...rgb, 255], (y * FRAME_WIDTH + x) * 4);
    for (let y = 0; y < FRAME_HEIGHT; ++y) {
      for (let x = 0; x < FRAME_WIDTH; ++x) {
        const ring = Math.min(x, y, FRAME_WIDTH - 1 - x, FRAME_HEIGHT - 1 - y);
        if (ring >= BORDER) {
          paint(x, y, face);
        } else {
          const [topLeft, bottomRight] = BORDER_RINGS[ring];
          const bottomOrRight = x === FRAME_WIDTH - 1 - ring || y === FRAME_HEIGHT - 1 - ring;
          paint(x, y, (bottomOrRight ? bottomRight : topLeft) || face);
        }
      }
    }
    shown.set(picMain, view);
    present(picMain, view);
  }

  // ---- on a touch screen ------------------------------------------------------------------------

  // With no keyboard, buttons below the panels stand for the game's keys: the four arrows, Space
  // (Talk) and Escape (Quit). A finger down on one is the key's press, the finger lifted (or
  // taken off elsewhere, or the touch cancelled) its release; a held button sends nothing more,
  // as a held key's repeats are no presses. They act as the keys act on the map view, wherever
  // the focus is, and they take no focus, so pressing one never counts as the view losing it.
  // A screen that does not say it has touch shows them at its first touch.
  let touchSeen = false;
  const hasTouch = () => touchSeen || navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  document.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch' || touchSeen) return;
    touchSeen = true;
    if (started && !ended) document.getElementById('controls').hidden = false;
  }, { capture: true, passive: true });

  // A phone's screen is narrower than the main window: the page is then laid out as wide as the
  // window needs and shown whole, at a whole number of device pixels to one where that is not
  // too small, so the pictures stay sharp.
  const WIDEST_PANEL = 575;  // the main window and a margin, in CSS pixels
  function fitNarrowScreen() {
    if (!hasTouch() || screen.width >= WIDEST_PANEL) return;
    const device = screen.width * (window.devicePixelRatio || 1);
    const whole = Math.floor(device / WIDEST_PANEL);
    const width = whole >= 2 ? device / whole : WIDEST_PANEL;
    document.querySelector('meta[name="viewport"]').content = `width=${width}`;
  }
  fitNarrowScreen();

  function buildControls() {
    for (const button of document.querySelectorAll('#controls button')) {
      const code = Number(button.dataset.key);
      let finger = null;
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        if (finger !== null || ended) return;
        finger = event.pointerId;
        button.setPointerCapture(finger);
        button.classList.add('held');
        play('qm_key_down', code);
      });
      const lift = (event) => {
        if (event.pointerId !== finger) return;
        finger = null;
        button.classList.remove('held');
        play('qm_key_up', code);
      };
      for (const kind of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(kind, lift);
      // Pressed without a pointer (by assistive technology): a press and its release.
      button.addEventListener('click', (event) => {
        if (event.detail !== 0 || finger !== null) return;
        play('qm_key_down', code);
        if (code !== KEY_ESCAPE) play('qm_key_up', code);
      });
      button.addEventListener('contextmenu', (event) => event.preventDefault());
    }
  }

  // ---- what the game asks of the page ----------------------------------------------------------

  // ---- drawing the map view ---------------------------------------------------------------------

  // The view's buffer is kept between frames and only what changed is drawn again: a square whose
  // tile differs from the one shown there, or that the knight stood on, gets its tile copied whole;
  // then the knight's mask is ANDed and his sprite ORed over the buffer, channel by channel (four
  // channels at once, the alpha staying opaque), clipped to the drawing area; and only the
  // rectangle that changed goes to the canvas. A step copies four squares, not 136, and makes no
  // garbage for the collector to find. ANDing the mask and ORing the sprite again changes nothing,
  // so a knight drawn over what he was drawn over before shows as it did.
  let view32 = null;  // the buffer's pixels, four channels in one number
  const shownTiles = new Int16Array(VIEW_ROWS * VIEW_COLUMNS).fill(-1);
  let shownKnight = null;  // [left, top] in the drawing area of the knight drawn last
  const pictureWords = (k) => new Uint32Array(pictures[k].buffer, pictures[k].byteOffset, PICTURE * PICTURE);
  let tileWords = null;

  function drawMapView(tiles, knightX, knightY, sprite, mask) {
    if (!view32) view32 = new Uint32Array(view.data.buffer);
    if (!tileWords) tileWords = pictures.map((p, k) => pictureWords(k));
    const d = view32;
    let left = FRAME_WIDTH;
    let top = FRAME_HEIGHT;
    let right = 0;
    let bottom = 0;
    const touch = (x1, y1, x2, y2) => {
      left = Math.min(left, x1);
      top = Math.min(top, y1);
      right = Math.max(right, x2);
      bottom = Math.max(bottom, y2);
    };
    // The squares the knight covered last time: from column j0 to j1, row i0 to i1.
    const [oldX, oldY] = shownKnight || [-PICTURE * 2, -PICTURE * 2];
    const j0 = Math.floor(oldX / PICTURE);
    const j1 = Math.floor((oldX + PICTURE - 1) / PICTURE);
    const i0 = Math.floor(oldY / PICTURE);
    const i1 = Math.floor((oldY + PICTURE - 1) / PICTURE);
    for (let i = 0; i < VIEW_ROWS; ++i) {
      for (let j = 0; j < VIEW_COLUMNS; ++j) {
        const at = i * VIEW_COLUMNS + j;
        const tile = tiles[at];
        if (tile === shownTiles[at] && !(i >= i0 && i <= i1 && j >= j0 && j <= j1)) continue;
        shownTiles[at] = tile;
        const pic = tileWords[tile];
        const x0 = BORDER + PICTURE * j;
        const y0 = BORDER + PICTURE * i;
        for (let y = 0; y < PICTURE; ++y) {
          const o = (y0 + y) * FRAME_WIDTH + x0;
          const p = y * PICTURE;
          for (let x = 0; x < PICTURE; ++x) d[o + x] = pic[p + x];
        }
        touch(x0, y0, x0 + PICTURE, y0 + PICTURE);
      }
    }
    const m = tileWords[mask];
    const s = tileWords[sprite];
    const xFrom = Math.max(0, -knightX);
    const xTo = Math.min(PICTURE, AREA_WIDTH - knightX);
    const yFrom = Math.max(0, -knightY);
    const yTo = Math.min(PICTURE, AREA_HEIGHT - knightY);
    for (let y = yFrom; y < yTo; ++y) {
      const o = (BORDER + knightY + y) * FRAME_WIDTH + BORDER + knightX;
      const p = y * PICTURE;
      for (let x = xFrom; x < xTo; ++x) d[o + x] = (d[o + x] & m[p + x]) | s[p + x];
    }
    if (xFrom < xTo && yFrom < yTo) {
      touch(BORDER + knightX + xFrom, BORDER + knightY + yFrom, BORDER + knightX + xTo, BORDER + knightY + yTo);
    }
    shownKnight = [knightX, knightY];
    if (right > left) present(picMain, view, [left, top, right - left, bottom - top]);
  }

  function showFight(fight, state) {
    putPixels($(fight, 'Picture1').firstElementChild, pictures[state.portrait], PICTURE, PICTURE);
    $(fight, 'Picture1').setAttribute('aria-label', state.PortraitWords);
    $(fight, 'MonsterHP').textContent = state.MonsterHP;
    $(fight, 'YouHP').textContent = state.YouHP;
    // The numbers say whose they are to a screen reader, and they are the fight's own, also while
    // a new fight leaves the last fight's numbers on the labels; each blow's news comes from the game.
    $(fight, 'MonsterHP').setAttribute('aria-label', state.MonsterHealthWords);
    $(fight, 'YouHP').setAttribute('aria-label', state.YourHealthWords);
    $(fight, 'YouWin').textContent = state.YouWinCaption;
    $(fight, 'YouWin').hidden = !state.YouWinVisible;
    // The spell is cast: the keyboard goes on with the sword rather than falling to the page.
    const spellHadFocus = document.activeElement === $(fight, 'Spell');
    $(fight, 'Spell').hidden = !state.SpellVisible;
    if (spellHadFocus && !state.SpellVisible) $(fight, 'Command1').focus();
  }

  // The panel can be moved by its caption bar.
  function makeMovable(panel) {
    const caption = panel.querySelector('.caption');
    caption.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || event.target.closest('.close')) return;
      const startX = event.clientX - panel.offsetLeft;
      const startY = event.clientY - panel.offsetTop;
      caption.setPointerCapture(event.pointerId);
      const move = (e) => placePanel(panel, Math.max(0, e.clientX - startX), Math.max(0, e.clientY - startY));
      const stop = () => {
        caption.removeEventListener('pointermove', move);
        caption.removeEventListener('pointerup', stop);
        caption.removeEventListener('pointercancel', stop);
      };
      caption.addEventListener('pointermove', move);
      caption.addEventListener('pointerup', stop);
      caption.addEventListener('pointercancel', stop);
    });
  }

  // A new fight window, its controls as new, over the main window with the focus on the monster's
  // portrait, so that a key still held from the map view presses no button.
  function fightWindow(create, state) {
    if (ended) return;
    if (!create) {
      if (FrmMonster) showFight(FrmMonster, state);
      return;
    }
    if (FrmMonster) FrmMonster.remove();
    const fight = document.getElementById('fightTemplate').content.firstElementChild.cloneNode(true);
    fight.style.zIndex = String(++topZ);
    putPixels($(fight, 'Picture1').firstElementChild, pictures[MONSTER_KNIGHT], PICTURE, PICTURE);
    putPixels($(fight, 'Picture2').firstElementChild, pictures[KNIGHT_LEFT], PICTURE, PICTURE);
    $(fight, 'Command1').addEventListener('click', () => play('qm_sword'));
    $(fight, 'Spell').addEventListener('click', () => play('qm_spell'));
    fight.querySelector('.close').addEventListener('click', () => {
      // The keyboard goes back to the map view, as a desktop's main window takes it back when the
      // fight window is closed: a focus left on the page would leave a blind player lost.
      const hadFocus = fight.contains(document.activeElement);
      fight.remove();
      if (FrmMonster === fight) FrmMonster = null;
      play('qm_fight_window_closed');
      if (hadFocus && !ended && !frmMain.hidden) picMain.focus();
    });
    makeMovable(fight);
    document.getElementById('desk').append(fight);
    FrmMonster = fight;
    showFight(fight, state);
    openCentred(fight);
    $(fight, 'Picture1').focus();
  }

  // The one place the game's news is told to screen readers: a line in the unseen live region,
  // which is on the page from the start (a region that has just appeared is not read). The game
  // decides what is news; the region keeps only its newest lines.
  // What one moment of the game tells (a tick, a key, a click) is one line: a screen reader that
  // finds two lines added at once may say only the last (Orca in Firefox dropped a blow's numbers
  // told just before "Gone from the inventory: ...").
  const NEWS_LINES = 20;
  let moment = null;
  function announce(text) {
    if (!text) return;
    if (moment) {
      moment.push(text);
      return;
    }
    moment = [text];
    queueMicrotask(() => {
      const told = moment.join(' ');
      moment = null;
      tellLine(told);
    });
  }
  function tellLine(text) {
    // Once the region holds its lines, the oldest is told the news and moved to the end: no
    // element is made or thrown away, so a long game leaves the page's node count as it was.
    let line = news.childElementCount >= NEWS_LINES ? news.firstElementChild : null;
    if (line) {
      line.firstChild.data = text;
    } else {
      line = document.createElement('p');
      line.append(document.createTextNode(text));
    }
    news.append(line);
  }

  const host = {
    appendLog(text) {
      // Straight behind the current text; neither the caret nor the scroll position moves.
      log.append(text);
    },
    setLog(text) {
      log.set(text);
    },
    drawMapView,
    setInventoryCaption(index, caption) {
      const before = Inv[index].textContent;
      if (before === caption) return;
      Inv[index].textContent = caption;
      Inv[index].setAttribute('aria-label', words('qm_inventory_place', caption));
    },
    tell: announce,
    fightWindow,
    // A new fight in the open fight window: it comes over every other window of the page.
    // The keyboard goes with it, to the portrait, as in a new fight window.
    raiseFightWindow() {
      if (ended || !FrmMonster) return;
      FrmMonster.style.zIndex = String(++topZ);
      $(FrmMonster, 'Picture1').focus();
    },
    endProgram: showEnded,
    fatalError,
  };

  // ---- the game --------------------------------------------------------------------------------

  // Each tick is told on window.quillmoorTicks (an 'tick' event whose detail is 'movement' or
  // 'story') for whoever watches the game, the tests among them. A target of its own, off the
  // document and told only while somebody listens, costs a page at rest nothing.
  const ticks = new EventTarget();
  let watchers = 0;
  const listen = ticks.addEventListener.bind(ticks);
  const unlisten = ticks.removeEventListener.bind(ticks);
  ticks.addEventListener = (...args) => { ++watchers; listen(...args); };
  ticks.removeEventListener = (...args) => { watchers = Math.max(0, watchers - 1); unlisten(...args); };
  window.quillmoorTicks = ticks;
  const tick = (call, kind) => () => {
    play(call);
    if (watchers > 0) ticks.dispatchEvent(new CustomEvent('tick', { detail: kind }));
  };

  // The double-click: the main window comes up with the map view focused and the two timers
  // running, the game reads its first room, and then the title goes for good.
  async function startGame() {
    if (started || ended) return;
    started = true;
    try {
      await tilesLoaded;
      game = await modulePromise;
      await roomsFetched;
      await linkRead;
    } catch (error) {
      if (!ended) fatalError(error.message);
      return;
    }
    if (ended) return;
    Inv.forEach((label, k) => {
      label.textContent = game.UTF8ToString(game._qm_inventory_caption(k));
      label.setAttribute('aria-label', words('qm_inventory_place', label.textContent));
    });
    document.getElementById('controls').hidden = !hasTouch();
    frmMain.style.zIndex = String(++topZ);
    openCentred(frmMain);
    picMain.focus();
    timers = [setInterval(tick('qm_movement_tick', 'movement'), 100),
              setInterval(tick('qm_story_tick', 'story'), 200)];
    document.getElementById('roomFiles').disabled = true;
    handRooms(game, rooms.bytes);
    const ok = game._qm_start(rooms.from);
    if (ok && !ended) frmStart.hidden = true;
  }

  // The rooms are fetched at once; a room the server does not have is left out, so the game finds
  // it missing as it would on the desktop.
  async function fetchRoom(name) {
    try {
      const response = await fetch(name, { cache: 'no-cache' });
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch (error) {
      return null;
    }
  }

  // The game is handed the rooms' bytes before it starts: it reads them from its own memory, as it
  // reads files on the desktop. A room left out (null) is one the game finds missing.
  function handRooms(module, bytes) {
    (bytes ?? []).forEach((b, k) => {
      if (b) module.HEAPU8.set(b, module._qm_room_bytes(k, b.length));
    });
  }

  // The program and the rooms are fetched once the title is painted (nothing the title shows
  // needs them, and a phone's network is slow), while the player reads the title.
  const loadProgram = () => new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'quillmoor.js';
    script.onload = resolve;
    script.onerror = reject;
    document.head.append(script);
  });
  const modulePromise = titleShown.then(loadProgram).then(() => {
    if (typeof createQuillmoor !== 'function') throw new Error('no program');
  }).then(() => new Promise((resolve, reject) => {
    createQuillmoor({ host, printErr: (text) => console.error(text) }).then(resolve, () => reject(
      new Error('The game\'s program quillmoor.wasm could not be loaded; put it beside ' +
                'index.html and load the page again.')));
  }), () => {
    throw new Error('The game\'s program quillmoor.js could not be loaded; put it beside ' +
                    'index.html and load the page again.');
  });
  modulePromise.catch(() => {});  // reported at the double-click
  const roomsFetched = Promise.all(ROOMS.map((name) => titleShown.then(() => fetchRoom(name))));
  roomsFetched.catch(() => {});  // reported at the double-click

  // ---- the player's own rooms: two files chosen or dropped on the title, or a link --------------

  // The rooms the game will play: where they came from (as qm_start takes it: 0 the server's, 1
  // the player's files, 2 a link) and their bytes, which the game is handed and the share button
  // packs.
  const MAX_ROOM_BYTES = 8 << 20;  // twice the longest line the reader takes, so it says so itself
  let rooms = { from: 0, bytes: null };
  roomsFetched.then((shipped) => { if (rooms.from === 0) rooms.bytes = shipped; }, () => {});
  const note = (text) => { document.getElementById('roomsNote').textContent = text; };

  function useRooms(from, bytes, told) {
    rooms = { from, bytes };
    note(told);
  }

  // Two files: Room1.dat and Room2.dat by their names, else the first by name is the first room.
  async function takeRoomFiles(list) {
    if (started || ended) return;
    const files = [...list];
    if (files.length !== 2) {
      note(`Choose two room files, Room1.dat and Room2.dat (${files.length} chosen).`);
      return;
    }
    const rank = (f) => ({ 'room1.dat': 0, 'room2.dat': 1 })[f.name.toLowerCase()];
    files.sort((a, b) => (rank(a) ?? 2) - (rank(b) ?? 2) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const big = files.find((f) => f.size > MAX_ROOM_BYTES);
    if (big) {
      note(`${big.name} is ${Math.round(big.size / 1048576)} MiB, too large to be a room.`);
      return;
    }
    let bytes;
    try {
      bytes = await Promise.all(files.map(async (f) => new Uint8Array(await f.arrayBuffer())));
    } catch (error) {
      note(`The files could not be read (${error.message}); choose them again.`);
      return;
    }
    useRooms(1, bytes, `Your rooms: ${files[0].name} as Room1.dat, ${files[1].name} as ` +
                       'Room2.dat. Double-click the title to play them.');
  }

  // A link's rooms: "#rooms=" and the two files packed (the length of the first in decimal, ':',
  // the first, the second), deflated raw and written in base64url, as quillmoor-map link makes it.
  const LINK_LIMIT = 2 * MAX_ROOM_BYTES + 16;

  async function throughStream(bytes, stream, limit) {
    const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        throw new Error('it unpacks to more than two rooms can hold');
      }
      parts.push(value);
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  function unpackRooms(packed) {
    let colon = 0;
    while (colon < packed.length && colon < 10 && packed[colon] >= 48 && packed[colon] <= 57) ++colon;
    if (colon === 0 || packed[colon] !== 58) throw new Error('it does not hold two room files');
    const first = Number(new TextDecoder().decode(packed.subarray(0, colon)));
    if (first > packed.length - colon - 1) throw new Error('its first room is cut short');
    return [packed.slice(colon + 1, colon + 1 + first), packed.slice(colon + 1 + first)];
  }

  async function readLink(text) {
    if (!/^[A-Za-z0-9_-]+$/.test(text) || text.length % 4 === 1) throw new Error('it is not base64url text');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
    const deflated = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    let packed;
    try {
      packed = await throughStream(deflated, new DecompressionStream('deflate-raw'), LINK_LIMIT);
    } catch (error) {
      throw new Error(error.message.startsWith('it unpacks') ? error.message : 'its rooms are not deflated data');
    }
    return unpackRooms(packed);
  }

  const base64url = (bytes) => {
    let binary = '';
    for (let k = 0; k < bytes.length; k += 0x8000) binary += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };

  async function makeLink([first, second]) {
    const head = new TextEncoder().encode(`${first.length}:`);
    const packed = new Uint8Array(head.length + first.length + second.length);
    packed.set(head);
    packed.set(first, head.length);
    packed.set(second, head.length + first.length);
    const deflated = await throughStream(packed, new CompressionStream('deflate-raw'), Infinity);
    return `${window.location.href.split('#')[0]}#rooms=${base64url(deflated)}`;
  }

  // A link that is no room pair gets the room error box as soon as the page is up.
  const linkText = new URLSearchParams(window.location.hash.slice(1)).get('rooms');
  const linkRead = linkText === null ? Promise.resolve() : readLink(linkText).then(
    (pair) => useRooms(2, pair, 'The rooms of the link. Double-click the title to play them.'),
    (error) => {
      const message = `The rooms in this page's link cannot be read: ${error.message}; ask for ` +
                      'the link again, or make it anew with quillmoor-map link or the Share button.';
      fatalError(message);
      throw new Error(message);
    });
  linkRead.catch(() => {});
  // Another link pasted into the address bar: its rooms, played from the title.
  window.addEventListener('hashchange', () => window.location.reload());

  function buildRooms() {
    const input = document.getElementById('roomFiles');
    input.addEventListener('change', () => takeRoomFiles(input.files));
    frmStart.addEventListener('dragover', (event) => {
      if (started || !event.dataTransfer.types.includes('Files')) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    frmStart.addEventListener('drop', (event) => {
      event.preventDefault();
      takeRoomFiles(event.dataTransfer.files);
    });
    const shown = document.getElementById('shareLink');
    document.getElementById('share').addEventListener('click', async () => {
      await roomsFetched.catch(() => {});
      if (!rooms.bytes || rooms.bytes.some((b) => !b)) {
        note('There are no rooms to share: the server has not both of them.');
        return;
      }
      const link = await makeLink(rooms.bytes);
      shown.value = link;
      shown.hidden = false;
      shown.select();
      try {
        await navigator.clipboard.writeText(link);
        note(`The link to these rooms (${link.length} characters) is copied.`);
      } catch (error) {
        note(`The link to these rooms (${link.length} characters): copy it from the box.`);
      }
    });
  }

  // The title shows as soon as its own pictures are there (the knight, the princess and the
  // serpent's pieces); the other tiles are fetched once it is painted, so that nothing holds up
  // its first paint, and the game starts once they are all in.
  const TITLE_TILES = [30, ...new Set(SERPENT.flat().map(([tile]) => tile))];
  pictures = new Array(TILE_COUNT).fill(null);
  const tilePicture = (k) => loadPicture(tileName(k)).then((p) => { pictures[k] = p; });
  const titlePictures = Promise.all([loadPicture('title-knight.bmp'), ...TITLE_TILES.map(tilePicture)]);
  const tilesLoaded = titleShown.then(() => Promise.all(
    Array.from({ length: TILE_COUNT }, (_, k) => (pictures[k] ? null : tilePicture(k)))));
  tilesLoaded.catch(() => {});  // reported once, below

  titlePictures.then(([knight]) => {
    titleKnight = knight;
    tilesLoaded.catch((error) => fatalError(error.message));
    buildTitle();
    buildMain();
    buildControls();
    buildRooms();
    document.getElementById('rooms').hidden = false;
    frmStart.style.zIndex = String(++topZ);
    openCentred(frmStart);
    // A screen reader's click on the focus lands on this patch of bare background.
    $(frmStart, 'StartPlace').focus();
    // The title is painted straight after this frame; a test reads the time from here.
    requestAnimationFrame(() => {
      performance.mark('quillmoor:title');
      setTimeout(titlePainted, 0);
    });
    // The worker fills its cache once the page has fetched its files, so none is fetched twice.
    tilesLoaded.then(keepForOffline, () => {});
  }, (error) => fatalError(error.message));

  // ---- offline and new builds ------------------------------------------------------------------

  // Once the title is up, the service worker keeps the whole folder, so the next visit loads and
  // plays without a network. A page opened from the disk has none, and plays as it is.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || window.location.protocol === 'file:') return;
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      console.warn(`Quillmoor will not play offline: ${error.message}`);
    });
  }

  // The page came from the worker's cache, so it is the build the worker kept. When the worker
  // of a newer build has fetched that build and taken over, the next page loaded is the new one:
  // one line says so, with a button that loads it now (a game under way is left to the player).
  const keptBuild = 'serviceWorker' in navigator ? navigator.serviceWorker.controller : null;
  if (keptBuild) {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      const line = document.getElementById('newBuild');
      line.hidden = false;
    });
    document.getElementById('newBuildLoad').addEventListener('click', () => window.location.reload());
  }

  // For a test or a curious player: where the knight is and the room as it stands.
  window.quillmoor = {
    state: () => (game ? JSON.parse(game.UTF8ToString(game._qm_state())) : null),
    log,  // its text(), and keepAtLeast(characters) to try the bound on a short log
  };
})();
