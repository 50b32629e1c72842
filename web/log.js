// The story log of the page (txtMain): one running text that only grows, wrapped at word
// boundaries, that the player may also click into and type in, kept as the desktop keeps its log.
//
// The game's messages follow one another with no line break, so the log is one paragraph that can
// reach megabytes while the knight leans on a locked door, and a browser lays a paragraph out whole
// on every change: in a text area each message costs in proportion to the log's length. So the log
// is an editable box of short stretches, each cut where the box wraps a line anyway: a wrapped line
// begins the same way whatever came before it, so the stretches show exactly the lines of the one
// paragraph, and a message lays out only the last stretch (the stretches lie in groups, so that
// the box has few children to place again either). The cuts are invisible: the log's text
// and what is copied from it join the stretches again, and only the line breaks that are really in
// the log (the player may press Enter) come back.
//
// The log keeps at least the newest keepAtLeast characters (1 MiB, about 20,000 of the game's
// messages). Once it holds a quarter more, the oldest stretches (whole lines, as they are shown)
// are dropped, down to just above that size; the lines on show stay where they are.
'use strict';

// eslint-disable-next-line no-unused-vars
class QuillmoorLog {
  constructor(box) {
    this.box = box;
    this.length = 0;
    this.keep = QuillmoorLog.KEEP_AT_LEAST;
    box.replaceChildren();
    box.addEventListener('input', () => this.edited());
    const copy = (event) => {
      const text = this.selectedText();
      if (text === null) return;
      event.preventDefault();
      event.clipboardData.setData('text/plain', text);
      if (event.type === 'cut') {
        document.getSelection().deleteFromDocument();
        this.edited();
      }
    };
    box.addEventListener('copy', copy);
    box.addEventListener('cut', copy);
    // The web fonts change the letters' widths, and so where lines wrap: the stretches are cut anew.
    if (document.fonts) document.fonts.addEventListener('loadingdone', () => this.set(this.text()));
  }

  // The whole log, its stretches joined.
  text() {
    let out = '';
    for (const stretch of this.stretches()) out += stretch.firstChild.data;
    return out;
  }

  // The stretches lie in groups of about GROUP, so that a message, which changes the last
  // stretch of the last group, leaves the box as few children to place again as a group has.
  * stretches() {
    for (const group of this.box.children) yield* group.children;
  }

  firstStretch() {
    const group = this.box.firstElementChild;
    return group ? group.firstElementChild : null;
  }

  static next(stretch) {
    return stretch.nextElementSibling || stretch.parentNode.nextElementSibling?.firstElementChild || null;
  }

  static previous(stretch) {
    return stretch.previousElementSibling || stretch.parentNode.previousElementSibling?.lastElementChild || null;
  }

  // A new stretch at the end of the log, in a new group where the last one is full.
  appendStretch(stretch) {
    let group = this.box.lastElementChild;
    if (!group || group.childElementCount >= QuillmoorLog.GROUP) group = this.box.appendChild(document.createElement('div'));
    group.append(stretch);
    return stretch;
  }

  // Adds text directly behind the log, nothing between. The caret, the selection and the view
  // stay where they are: the text only grows at the end of the last stretch.
  append(text) {
    if (!text) return;
    let last = this.box.lastElementChild?.lastElementChild;
    if (!last) last = this.appendStretch(QuillmoorLog.stretch(''));
    last.firstChild.appendData(text);
    this.length += text.length;
    if (last.firstChild.length > QuillmoorLog.STRETCH) this.cutLastLine(last);
    this.dropOldest();
  }

  // Replaces the whole log.
  set(text) {
    const place = this.box.scrollTop;
    this.box.replaceChildren();
    this.length = 0;
    this.pour(text, null);
    this.box.scrollTop = place;
  }

  keepAtLeast(characters) {
    this.keep = characters;
    this.dropOldest();
  }

  // ---- cutting into stretches -------------------------------------------------------------------

  static stretch(text) {
    const block = document.createElement('div');
    block.append(document.createTextNode(text));
    return block;
  }

  // Where the shown line that holds the character at `offset` of the stretch's text begins.
  static lineStart(node, offset) {
    const range = document.createRange();
    const top = (k) => {
      range.setStart(node, k);
      range.setEnd(node, k + 1);
      const rects = range.getClientRects();
      return rects.length ? rects[0].top : -Infinity;
    };
    const line = top(offset);
    let low = 0;
    let high = offset;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (top(mid) >= line - 0.5) high = mid; else low = mid + 1;
    }
    return low;
  }

  // A place in the stretch, as near its end as can be, where a shown line begins after a space or
  // a line break (a line that begins inside a word too long for the box is no place to cut), or
  // -1 where the stretch has none.
  static cutPlace(block) {
    const node = block.firstChild;
    const data = node.data;
    let at = data.length - 1;
    for (let tries = 0; tries < 8 && at > 0; ++tries) {
      const start = QuillmoorLog.lineStart(node, at);
      if (start > 0 && (data[start - 1] === ' ' || data[start - 1] === '\n')) return start;
      at = start - 1;
    }
    return -1;
  }

  // The stretch's last shown line becomes a stretch of its own.
  cutLastLine(block) {
    const at = QuillmoorLog.cutPlace(block);
    if (at <= 0) return;
    const kept = this.saveSelection();
    const tail = block.firstChild.data.slice(at);
    block.firstChild.deleteData(at, tail.length);
    const piece = QuillmoorLog.stretch(tail);
    if (block === this.box.lastElementChild.lastElementChild) this.appendStretch(piece); else block.after(piece);
    this.restoreSelection(kept);
  }

  // Puts text in as stretches before `before` (null: at the end), front to back, each cut at the
  // last line start within its first STRETCH characters, so that no long text is laid out whole.
  pour(text, before) {
    let rest = text;
    while (rest.length) {
      const block = QuillmoorLog.stretch(rest.slice(0, QuillmoorLog.STRETCH));
      if (before) before.before(block); else this.appendStretch(block);
      let taken = block.firstChild.length;
      if (taken < rest.length) {
        const at = QuillmoorLog.cutPlace(block);
        if (at > 0) {
          block.firstChild.deleteData(at, taken - at);
          taken = at;
        }
      }
      this.length += taken;
      rest = rest.slice(taken);
    }
  }

  // ---- the bound ------------------------------------------------------------------------------

  dropOldest() {
    if (this.length <= this.keep + (this.keep >> 2)) return;
    const box = this.box;
    const dropped = [];
    let chars = 0;
    for (const stretch of this.stretches()) {
      if (this.length - chars - stretch.firstChild.length < this.keep) break;
      chars += stretch.firstChild.length;
      dropped.push(stretch);
    }
    if (!dropped.length) return;
    const first = QuillmoorLog.next(dropped[dropped.length - 1]);
    const height = first ? first.getBoundingClientRect().top - dropped[0].getBoundingClientRect().top : 0;
    const place = box.scrollTop;
    for (const stretch of dropped) {
      const group = stretch.parentNode;
      stretch.remove();
      if (!group.childElementCount) group.remove();
    }
    this.length -= chars;
    box.scrollTop = Math.max(0, place - height);
  }

  // ---- the player's edits -----------------------------------------------------------------------

  // The stretch that holds a node of the box.
  stretchOf(node) {
    while (node && node.parentNode && node.parentNode.parentNode !== this.box) node = node.parentNode;
    return node && node.parentNode && node.parentNode.parentNode === this.box ? node : null;
  }

  // After typing, a paste, a cut: every stretch goes back to one text node (a line break the editor
  // made is a "\n" of the text); a stretch the edit made long is poured anew; the lines after the
  // edit may pull words up onto the line before or push words on, so the stretches round it are
  // joined until a cut is a line start again.
  edited() {
    const kept = this.saveSelection();
    const box = this.box;
    // Text the editor put straight into the box or a group, outside any stretch, goes into one.
    const stray = (node) => node.nodeType !== Node.ELEMENT_NODE || node.tagName !== 'DIV';
    const textOf = (node) => (node.nodeType === Node.ELEMENT_NODE && node.tagName === 'BR' ? '\n' : node.textContent);
    for (const node of [...box.childNodes]) {
      if (stray(node)) {
        const group = document.createElement('div');
        group.append(QuillmoorLog.stretch(textOf(node)));
        node.replaceWith(group);
      }
    }
    for (const group of [...box.children]) {
      for (const node of [...group.childNodes]) if (stray(node)) node.replaceWith(QuillmoorLog.stretch(textOf(node)));
      if (!group.childElementCount) group.remove();
    }
    let touched = kept ? this.stretchOf(document.getSelection().focusNode) : null;
    this.length = 0;
    const all = [...this.stretches()];
    for (const stretch of all) {
      const plain = stretch.childNodes.length === 1 && stretch.firstChild.nodeType === Node.TEXT_NODE;
      if (!plain) {
        const text = QuillmoorLog.plainText(stretch);
        stretch.replaceChildren(document.createTextNode(text));
      }
      if (!stretch.firstChild.length && all.length > 1) {
        if (touched === stretch) touched = QuillmoorLog.previous(stretch) || QuillmoorLog.next(stretch);
        const group = stretch.parentNode;
        stretch.remove();
        if (!group.childElementCount) group.remove();
        continue;
      }
      this.length += stretch.firstChild.length;
    }
    if (touched) this.settle(touched);
    this.restoreSelection(kept);
    this.dropOldest();
  }

  static plainText(node) {
    let out = '';
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) out += child.data;
      else if (child.tagName === 'BR') out += '\n';
      else out += (out && !out.endsWith('\n') ? '\n' : '') + QuillmoorLog.plainText(child);
    }
    return out;
  }

  // Whether the first word of `after` starts a shown line when it follows `block`'s text.
  static startsLine(block, after) {
    const node = block.firstChild;
    const data = node.data;
    if (!data.length || data.endsWith('\n')) return true;
    const next = after.firstChild.data;
    const word = next.match(/^(\s*\S*)/)[1] || next.slice(0, 1);
    if (!word) return true;
    const end = data.length;
    node.appendData(word);
    const start = QuillmoorLog.lineStart(node, end + word.length - 1);
    node.deleteData(end, word.length);
    return start >= end;
  }

  // Joins the edited stretch with those before and after it until both of its cuts are line
  // starts, then pours it anew if it grew long.
  settle(block) {
    const remove = (stretch) => {
      const group = stretch.parentNode;
      stretch.remove();
      if (!group.childElementCount) group.remove();
    };
    let at = block;
    for (let prev = QuillmoorLog.previous(at); prev && !QuillmoorLog.startsLine(prev, at); prev = QuillmoorLog.previous(at)) {
      prev.firstChild.appendData(at.firstChild.data);
      remove(at);
      at = prev;
    }
    for (let next = QuillmoorLog.next(at); next && !QuillmoorLog.startsLine(at, next); next = QuillmoorLog.next(at)) {
      at.firstChild.appendData(next.firstChild.data);
      remove(next);
    }
    if (at.firstChild.length > 2 * QuillmoorLog.STRETCH) {
      const text = at.firstChild.data;
      const before = QuillmoorLog.next(at);
      remove(at);
      this.length -= text.length;
      this.pour(text, before);
    }
  }

  // ---- the selection across cuts ----------------------------------------------------------------

  // A place in the box as an offset in the log's text.
  offsetOf(node, offset) {
    const stretch = this.stretchOf(node);
    if (!stretch) return null;
    let at = 0;
    for (let s = this.firstStretch(); s && s !== stretch; s = QuillmoorLog.next(s)) at += s.textContent.length;
    const range = document.createRange();
    range.selectNodeContents(stretch);
    range.setEnd(node, offset);
    return at + range.toString().length;
  }

  placeAt(offset) {
    let at = offset;
    for (const stretch of this.stretches()) {
      const length = stretch.firstChild.length;
      if (at <= length) return [stretch.firstChild, at];
      at -= length;
    }
    const last = this.box.lastElementChild?.lastElementChild;
    return last ? [last.firstChild, last.firstChild.length] : [this.box, 0];
  }

  saveSelection() {
    const selection = document.getSelection();
    if (!selection.rangeCount || !this.box.contains(selection.anchorNode)) return null;
    const anchor = this.offsetOf(selection.anchorNode, selection.anchorOffset);
    const focus = this.offsetOf(selection.focusNode, selection.focusOffset);
    return anchor === null || focus === null ? null : { anchor, focus };
  }

  restoreSelection(kept) {
    if (!kept) return;
    const [anchorNode, anchorOffset] = this.placeAt(kept.anchor);
    const [focusNode, focusOffset] = this.placeAt(kept.focus);
    document.getSelection().setBaseAndExtent(anchorNode, anchorOffset, focusNode, focusOffset);
  }

  // The selected text of the log, its stretches joined, or null where the selection is not the
  // log's.
  selectedText() {
    const kept = this.saveSelection();
    if (!kept) return null;
    const from = Math.min(kept.anchor, kept.focus);
    const to = Math.max(kept.anchor, kept.focus);
    return this.text().slice(from, to);
  }
}

QuillmoorLog.KEEP_AT_LEAST = 1 << 20;
// A stretch is cut once it holds more than this: a message lays out no more than this many letters.
QuillmoorLog.STRETCH = 1024;
QuillmoorLog.GROUP = 32;
