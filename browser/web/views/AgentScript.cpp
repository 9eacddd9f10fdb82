/*
 * Builds the JavaScript that reads and acts on a web page, one operation per run, chosen by the
 * switch at its end. A read walks the body, shadow roots and reachable frames into text and gives
 * each control it lists a reference; later operations such as click, type or select turn that
 * reference back into a live element through find(), which throws once the element has left the
 * page. The reference table sits on the global object, so it carries over between runs. A watch
 * comes before the act it measures; changes reads its count and removes it.
 */
#include "browser/web/views/AgentScript.h"

// The script runs as the body of a function of `op` and `args`; it returns the operation's result
// (a promise of it for the waits) or throws an error whose message is meant for the agent.
QString AgentScript::text()
{
    static const QString script = QStringLiteral(R"JS(
const MAX_TEXT = 102400;
const MAX_ELEMENTS = 2000;
const NO_TYPING = "Vantle doesn't let agents type passwords, codes or card numbers. Ask the user to type it in themselves.";
const REF_ALPHABET = 'abcdfghjkmnpqrstvwxyz23456789';
const WIDGETS = new Set(['button', 'link', 'textbox', 'searchbox', 'checkbox', 'radio', 'switch', 'combobox', 'listbox',
  'option', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'tab', 'slider', 'spinbutton', 'treeitem']);
const CONTROLS = ['a[href]', 'button', 'input', 'select', 'textarea', '[contenteditable="true"]']
  .concat([...WIDGETS].map(r => '[role="' + r + '"]')).join(',');
const g = globalThis;

const styles = new Map();
const backs = new Map();
const sizes = new Map();
const names = new Map();
const unreadables = new Map();
const labels = new Map();
const colours = new Map();
const contrasts = new Map();
const winOf = el => {
  const doc = el.ownerDocument;
  return doc === document ? window : (doc && doc.defaultView) || window;
};
const styleOf = el => {
  let s = styles.get(el);
  if (!s) { s = winOf(el).getComputedStyle(el); styles.set(el, s); }
  return s;
};
// The names of an element's attributes, asked once per call: most elements have none or one, and
// asking for one that isn't there costs as much as reading one that is.
const attributeNames = new Map();
const NO_NAMES = [];
const namesOf = el => {
  let n = attributeNames.get(el);
  if (n === undefined) { n = el.hasAttributes() ? el.getAttributeNames() : NO_NAMES; attributeNames.set(el, n); }
  return n;
};
const hasAttr = (el, name) => namesOf(el).includes(name);
const attr = (el, name) => (hasAttr(el, name) ? el.getAttribute(name) : null);
const lower = v => (v == null ? '' : String(v)).toLowerCase();
const tagOf = el => lower(el.localName || el.tagName);
const squash = t => (t || '').replace(/\s+/g, ' ').trim();
// The rendered text of an element that holds only text is its text content, unless its style
// changes the letters' case: no need to ask for the rendering, which costs the most.
const textOf = el => (!el.firstElementChild && styleOf(el).textTransform === 'none'
  ? squash(el.textContent) : squash(el.innerText || el.textContent || ''));
const firstWord = v => (v == null ? '' : lower(v).trim().split(/\s+/)[0]);

function refs() {
  if (!g.vantleRefs) {
    let token = '';
    for (let i = 0; i < 3; i++) token += REF_ALPHABET[Math.floor(Math.random() * REF_ALPHABET.length)];
    g.vantleRefs = { token, next: 1, byRef: new Map(), byElement: new WeakMap() };
  }
  return g.vantleRefs;
}
function refOf(el) {
  const t = refs();
  let ref = t.byElement.get(el);
  if (!ref) {
    ref = t.token + 'e' + t.next++;
    t.byElement.set(el, ref);
    t.byRef.set(ref, new WeakRef(el));
  }
  return ref;
}
function sweep() {
  const t = refs();
  for (const [ref, weak] of [...t.byRef]) {
    const el = weak.deref();
    if (!el || !el.isConnected) {
      t.byRef.delete(ref);
      if (el) t.byElement.delete(el);
    }
  }
}
function find(ref) {
  const weak = refs().byRef.get(String(ref));
  const el = weak && weak.deref();
  if (!el || !el.isConnected) throw new Error('No element ' + ref + ' on this page now: read it again.');
  return el;
}

function inputType(el) { return lower(attr(el, 'type')) || 'text'; }
function roleOf(el, tag = tagOf(el)) {
  const first = firstWord(attr(el, 'role'));
  if (first && WIDGETS.has(first)) return first;
  if (tag === 'a' && hasAttr(el, 'href')) return 'link';
  if (tag === 'button' || tag === 'summary') return 'button';
  if (tag === 'select') return 'combobox';
  if (tag === 'textarea') return 'textbox';
  if (tag === 'input') {
    const type = inputType(el);
    if (['button', 'submit', 'reset', 'image', 'file'].includes(type)) return 'button';
    if (type === 'checkbox') return 'checkbox';
    if (type === 'radio') return 'radio';
    if (type === 'range') return 'slider';
    if (type === 'hidden') return null;
    return 'textbox';
  }
  if (el.isContentEditable) return 'textbox';
  return null;
}
const words = el => (hasAttr(el, 'autocomplete') ? lower(attr(el, 'autocomplete')).split(/\s+/).filter(Boolean) : NO_NAMES);
function isPassword(el, tag = tagOf(el), w = null) {
  if (tag !== 'input') return false;
  if (lower(attr(el, 'type')) === 'password') return true;
  w = w || words(el);
  return w.includes('current-password') || w.includes('new-password');
}
function refusesTyping(el, tag = tagOf(el)) {
  const w = words(el);
  if (isPassword(el, tag, w)) return true;
  return w.includes('one-time-code') || w.includes('cc-number') || w.includes('cc-csc');
}
function nameOf(el) {
  let name = names.get(el);
  if (name === undefined) { name = nameFrom(el); names.set(el, name); }
  return name;
}
function nameFrom(el) {
  const aria = (attr(el, 'aria-label') || '').trim();
  if (aria) return aria;
  const labelledby = attr(el, 'aria-labelledby');
  if (labelledby != null) {
    const root = el.getRootNode();
    const joined = labelledby.split(/\s+/).filter(Boolean)
      .map(id => root.getElementById ? root.getElementById(id) : null).filter(Boolean).map(textOf).join(' ').trim();
    if (joined) return joined;
  }
  if (hasAttr(el, 'id') && el.id) {
    const label = labelFor(el.getRootNode(), el.id);
    if (label) return textOf(label);
  }
  const around = el.closest && el.closest('label');
  if (around) return textOf(around);
  if (tagOf(el) === 'input' && ['submit', 'button', 'reset'].includes(inputType(el))) return el.value || '';
  return (textOf(el) || attr(el, 'alt') || attr(el, 'title') || attr(el, 'placeholder') || '').slice(0, 200);
}
// The first label for each id in a root, gathered once per call: looking through every label of
// the page for each element with an id would make a read of a long form quadratic.
function labelFor(root, id) {
  if (!root.querySelectorAll) return null;
  let byId = labels.get(root);
  if (!byId) {
    byId = new Map();
    for (const label of root.querySelectorAll('label[for]')) {
      const target = label.getAttribute('for');
      if (!byId.has(target)) byId.set(target, label);
    }
    labels.set(root, byId);
  }
  return byId.get(id) || null;
}
function formOf(el) { return el.form || (el.closest && el.closest('form')) || null; }
let base = null;
function absolute(address) {
  if (base === null) base = document.baseURI;
  try { return new URL(address, base).href; } catch (e) { return null; }
}
// Links resolved without parsing their addresses again, where the outcome can't differ from
// absolute(): a path from the site's root of characters no address escapes, without "." or ".."
// segments, is the base's scheme and host followed by the path as written; a link of this document
// with another plain relative address (printable ASCII, no scheme, no host, no escapes) answers
// that same resolved address itself, several times cheaper. Anything else is resolved as before,
// so an address that can't be resolved still gives none.
let webBase = null, siteRoot = null;
const PLAIN_RELATIVE = /^(?![A-Za-z][A-Za-z0-9+.-]*:|\/\/)[!-$&-\[\]-~]*$/;
const FROM_ROOT = /^\/(?!\/)[A-Za-z0-9\-._~!$&()*+,;=:@\/]*(\?[A-Za-z0-9\-._~!$&()*+,;=:@\/?]*)?(#[A-Za-z0-9\-._~!$&()*+,;=:@\/?]*)?$/;
const DOT_SEGMENT = /(^|\/)\.\.?(\/|$)/;
function linkAddress(el, address) {
  if (webBase === null) {
    webBase = /^https?:\/\//i.test(document.baseURI) && document.characterSet === 'UTF-8';
    if (webBase) siteRoot = absolute('/').slice(0, -1);
  }
  if (!webBase || !PLAIN_RELATIVE.test(address)) return absolute(address);
  if (FROM_ROOT.test(address) && !DOT_SEGMENT.test(address.split(/[?#]/, 1)[0])) return siteRoot + address;
  if (el.ownerDocument === document) {
    const href = el.href;
    if (typeof href === 'string') return href;
  }
  return absolute(address);
}
function describe(el, detail, known) {
  const d = { ref: refOf(el) };
  const tag = tagOf(el);
  const password = isPassword(el, tag);
  const role = known === undefined ? roleOf(el, tag) : known;
  d.role = password ? 'password field' : (role || tagOf(el));
  d.name = nameOf(el);
  if (password) {
    if (detail) {
      d.secret = true;
      d.noTyping = true;
      d.inputType = inputType(el);
      d.autocomplete = lower(attr(el, 'autocomplete'));
    }
    return d;
  }
  // A field that refuses typing (a card number, a one-time code) never tells its value either.
  const refuses = refusesTyping(el, tag);
  if ('value' in el && role !== 'button' && role !== 'link' && !refuses) d.value = String(el.value ?? '').slice(0, 500);
  if (el.disabled === true || attr(el, 'aria-disabled') === 'true') d.disabled = true;
  if (tag === 'input' && ['checkbox', 'radio'].includes(inputType(el))) d.checked = !!el.checked;
  if (role === 'link' && hasAttr(el, 'href')) {
    const href = tag === 'a' ? linkAddress(el, attr(el, 'href')) : absolute(attr(el, 'href'));
    if (href) d.href = href;
  }
  if (hasAttr(el, 'download')) d.download = true;
  const form = formOf(el);
  const type = lower(attr(el, 'type'));
  d.submits = !!form && ((tag === 'button' && (type === '' || type === 'submit'))
    || (tag === 'input' && (type === 'submit' || type === 'image')));
  if (!detail) return d;
  if (refuses) d.noTyping = true;
  if (tag === 'input') d.inputType = inputType(el);
  d.autocomplete = lower(attr(el, 'autocomplete'));
  if (aria(el)) d.ariaLabel = aria(el);
  if (role === 'button' && 'value' in el) d.shownValue = String(el.value ?? '').slice(0, 200);
  if (form) {
    d.formFields = [...form.elements].slice(0, 200).map(c => ({
      autocomplete: lower(c.getAttribute('autocomplete')), name: c.getAttribute('name') || '', id: c.id || '' }));
    const action = absolute(form.getAttribute('action') || document.URL);
    if (action) d.formAction = action;
  }
  return d;
}
function aria(el) { return (attr(el, 'aria-label') || '').trim().slice(0, 200); }

function isHidden(el, s = styleOf(el)) {
  return el.hidden === true || attr(el, 'aria-hidden') === 'true' || s.display === 'none' || s.visibility === 'hidden';
}
function numbers(text) { return text.split(/[\s,\/]+/).filter(Boolean).map(n => parseFloat(n)); }
function nothingShows(el, s = styleOf(el)) {
  const position = s.position;
  if ((position === 'absolute' || position === 'fixed') && /^rect\(/.test(s.clip)) {
    const n = numbers(s.clip.slice(5, -1)).map(v => (isNaN(v) ? 0 : v));
    const [top, right, bottom, left] = [n[0] || 0, n[1] || 0, n[2] || 0, n[3] || 0];
    if (bottom - top <= 0 || right - left <= 0) return true;
  }
  const cp = s.clipPath || '';
  if (cp !== 'none') {
    let m = /^inset\(\s*([\d.]+)%/.exec(cp);
    if (m && parseFloat(m[1]) >= 50 && parseFloat(m[1]) <= 100) return true;
    m = /^circle\(\s*([^\s)]+)/.exec(cp);
    if (m && ['0', '0px', '0%'].includes(m[1])) return true;
  }
  const ox = s.overflowX, oy = s.overflowY;
  const clipped = ox === 'hidden' || ox === 'clip' || oy === 'hidden' || oy === 'clip';
  // An element in the normal flow lies where its shown parent put it: only one that is
  // positioned, transformed, pulled by a negative margin or clipped can leave the page, and
  // measuring every other one would cost the most of a read.
  if (!clipped && position === 'static' && s.transform === 'none' && !(parseFloat(s.marginLeft) < 0)
    && !(parseFloat(s.marginTop) < 0)) return false;
  const box = el.getBoundingClientRect();
  if (clipped && box.width <= 1 && box.height <= 1 && squash(el.textContent)) return true;
  if (box.width === 0 && box.height === 0) return false;
  const w = winOf(el);
  if (position === 'fixed')
    return box.right <= 0 || box.bottom <= 0 || box.left >= w.innerWidth || box.top >= w.innerHeight;
  const [dw, dh] = docSize(el.ownerDocument);
  const left = box.left + w.scrollX, top = box.top + w.scrollY;
  return left + box.width <= 0 || top + box.height <= 0 || left >= dw || top >= dh;
}
// A document's scrolled size, measured once per operation: asking it again for every element
// costs more than everything else read does.
function docSize(doc) {
  let size = sizes.get(doc);
  if (!size) {
    const root = doc.documentElement;
    size = [Math.max(root.scrollWidth, root.clientWidth), Math.max(root.scrollHeight, root.clientHeight)];
    sizes.set(doc, size);
  }
  return size;
}
// Pages use few colours: each text is parsed once per call.
function rgba(text) {
  let parsed = colours.get(text);
  if (parsed === undefined) { parsed = parseColour(text); colours.set(text, parsed); }
  return parsed;
}
function parseColour(text) {
  const m = /^rgba?\((.*)\)$/.exec((text || '').trim());
  if (!m) return null;
  const n = numbers(m[1]);
  if (n.length < 3 || n.slice(0, 3).some(isNaN)) return null;
  return [n[0], n[1], n[2], n.length > 3 && !isNaN(n[3]) ? n[3] : 1];
}
// The colour behind an element: its own when mostly opaque, else its parent's; none over a
// picture. Kept for every element on the way, since siblings share their parents.
const WHITE = [255, 255, 255, 1];
function backOf(el) {
  if (!el || el.nodeType !== 1) return WHITE;
  if (backs.has(el)) return backs.get(el);
  const s = styleOf(el);
  let found;
  if (s.backgroundImage && s.backgroundImage !== 'none') found = null;
  else {
    const c = rgba(s.backgroundColor);
    found = c && c[3] >= 0.5 ? c : backOf(el.parentElement);
  }
  backs.set(el, found);
  return found;
}
function luminance(c) {
  const lin = v => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}
function unreadable(el) {
  let known = unreadables.get(el);
  if (known === undefined) { known = lowContrast(el); unreadables.set(el, known); }
  return known;
}
function lowContrast(el) {
  const s = styleOf(el);
  if (parseFloat(s.fontSize) < 4) return true;
  const fg = rgba(s.color);
  if (!fg) return false;
  if (fg[3] < 0.1) return true;
  const bg = backOf(el);
  if (!bg) return false;
  // Parsed colours are kept per text, so a text colour on a background is worked out once.
  let on = contrasts.get(bg);
  if (!on) { on = new Map(); contrasts.set(bg, on); }
  let low = on.get(fg);
  if (low === undefined) { low = contrastBelow(fg, bg); on.set(fg, low); }
  return low;
}
function contrastBelow(fg, bg) {
  const a = fg[3];
  const blend = [0, 1, 2].map(i => fg[i] * a + bg[i] * (1 - a));
  const l1 = luminance(blend), l2 = luminance(bg);
  return (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05) < 1.2;
}
function holdsSomething(el) {
  if (squash(el.textContent) || squash(attr(el, 'alt'))) return true;
  if (el.querySelector && el.querySelector(CONTROLS)) return true;
  return !!(el.querySelectorAll && [...el.querySelectorAll('img[alt]')].some(i => i.getAttribute('alt')));
}

function read() {
  sweep();
  let text = '';
  const elements = [];
  let truncated = false;
  let hidden = 0;
  const counted = new Set();
  const fit = piece => {
    if (text.length + piece.length > MAX_TEXT) { truncated = true; return; }
    text += piece;
  };
  const add = piece => { if (!truncated) fit(piece); };
  const list = (el, role) => {
    if (elements.length < MAX_ELEMENTS) elements.push(describe(el, false, role));
    else truncated = true;
  };
  const leaveOut = el => { if (holdsSomething(el)) hidden++; };
  const skipped = new Set(['script', 'style', 'noscript', 'template', 'svg']);
  const openers = new Set(['p', 'div', 'section', 'article', 'header', 'footer', 'main', 'nav', 'ul', 'ol', 'table', 'form', 'br']);
  const closers = new Set(['p', 'div', 'section', 'article', 'ul', 'ol', 'table']);
  const walkChildren = (parent, opacity) => {
    for (let child = parent.firstChild; child; child = child.nextSibling) {
      if (truncated) return;
      walk(child, opacity);
    }
  };
  const walk = (node, opacity) => {
    if (truncated) return;
    if (node.nodeType === 3) {
      const t = node.nodeValue.replace(/\s+/g, ' ');
      if (!t.trim()) return;
      const parent = node.parentElement;
      if (parent && unreadable(parent)) {
        if (!counted.has(parent)) { counted.add(parent); hidden++; }
        return;
      }
      add(t);
      return;
    }
    if (node.nodeType !== 1) return;
    const el = node;
    const tag = tagOf(el);
    if (skipped.has(tag)) return;
    const s = styleOf(el);
    if (isHidden(el, s)) { leaveOut(el); return; }
    const own = parseFloat(s.opacity);
    opacity *= isNaN(own) ? 1 : own;
    if (!(opacity >= 0.1) || nothingShows(el, s)) { leaveOut(el); return; }
    // The element past the list's end is still in the text, where it fits; nothing after it.
    if (isPassword(el, tag)) { list(el); fit(' [password field] '); return; }
    const role = roleOf(el, tag);
    if (role) {
      list(el, role);
      fit(' [' + role + ' ' + refOf(el) + ': ' + nameOf(el) + '] ');
      if (el.firstElementChild && el.querySelector(CONTROLS)) walkInside(el, opacity);
      return;
    }
    let level = tag.length === 2 && tag[0] === 'h' && tag[1] >= '1' && tag[1] <= '6' ? Number(tag[1]) : 0;
    if (!level && firstWord(attr(el, 'role')) === 'heading') {
      const n = parseInt(attr(el, 'aria-level'), 10);
      level = !n ? 2 : Math.min(6, Math.max(1, n));
    }
    if (level) {
      if (unreadable(el)) { hidden++; return; }
      add('\n\n' + '#'.repeat(level) + ' ' + textOf(el) + '\n\n');
      return;
    }
    if (tag === 'pre') {
      if (unreadable(el)) { hidden++; return; }
      add('\n\n```\n' + (el.textContent || '').slice(0, 20000) + '\n```\n\n');
      return;
    }
    if (tag === 'li') add('\n- ');
    else if (tag === 'tr') add('\n|');
    else if (tag === 'img' && attr(el, 'alt')) add('[image: ' + attr(el, 'alt') + ']');
    else if (openers.has(tag)) add('\n');
    if (tag === 'iframe' || tag === 'frame') {
      let body = null;
      try { body = el.contentDocument && el.contentDocument.body; } catch (e) { body = null; }
      if (body) { add('\n'); walkChildren(body, opacity); add('\n'); }
      return;
    }
    walkInside(el, opacity);
    if (tag === 'td' || tag === 'th') add(' |');
    else if (closers.has(tag)) add('\n');
  };
  const walkInside = (el, opacity) => {
    if (el.shadowRoot) walkChildren(el.shadowRoot, opacity);
    walkChildren(el, opacity);
  };
  if (document.body) walkChildren(document.body, 1);
  text = text.replace(/[ \t]+\n/g, '\n').replace(/\n{3,}/g, '\n\n').trim();
  const result = { url: document.URL, title: document.title, text, elements, truncated };
  if (hidden > 0) result.hidden = hidden;
  return result;
}

function scrollToCentre(el, behavior) {
  el.scrollIntoView(behavior ? { block: 'center', inline: 'nearest' } : { block: 'center', inline: 'nearest', behavior: 'instant' });
}
function fire(el, type, init) {
  const w = winOf(el);
  const Kind = type.startsWith('pointer') ? w.PointerEvent : w.MouseEvent;
  el.dispatchEvent(new Kind(type, Object.assign({ bubbles: true, cancelable: true, composed: true, view: w, button: 0 }, init)));
}
function press(el) {
  scrollToCentre(el, false);
  const box = el.getBoundingClientRect();
  const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 };
  fire(el, 'pointerdown', Object.assign({ pointerId: 1, pointerType: 'mouse', isPrimary: true, buttons: 1 }, at));
  fire(el, 'mousedown', Object.assign({ buttons: 1 }, at));
  if (el.focus) el.focus();
  fire(el, 'pointerup', Object.assign({ pointerId: 1, pointerType: 'mouse', isPrimary: true, buttons: 0 }, at));
  fire(el, 'mouseup', Object.assign({ buttons: 0 }, at));
  el.click();
  return { ok: true };
}
function setValue(el, value) {
  const w = winOf(el);
  const proto = tagOf(el) === 'textarea' ? w.HTMLTextAreaElement.prototype
    : tagOf(el) === 'select' ? w.HTMLSelectElement.prototype : w.HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value');
  if (setter && setter.set) setter.set.call(el, value); else el.value = value;
  el.dispatchEvent(new w.Event('input', { bubbles: true, composed: true }));
  el.dispatchEvent(new w.Event('change', { bubbles: true, composed: true }));
}
function typeInto(el, text) {
  scrollToCentre(el, true);
  el.focus();
  const doc = el.ownerDocument;
  const w = winOf(el);
  if (el.isContentEditable) {
    const range = doc.createRange();
    range.selectNodeContents(el);
    const sel = w.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    let done = false;
    try { done = doc.execCommand('insertText', false, text); } catch (e) { done = false; }
    if (!done) {
      const before = new w.InputEvent('beforeinput', { bubbles: true, cancelable: true, composed: true, inputType: 'insertText', data: text });
      if (el.dispatchEvent(before)) el.textContent = text;
      el.dispatchEvent(new w.InputEvent('input', { bubbles: true, composed: true, inputType: 'insertText', data: text }));
    }
    return;
  }
  if (el.select) { try { el.select(); } catch (e) { /* not selectable */ } }
  let done = false;
  try { done = doc.execCommand('insertText', false, text); } catch (e) { done = false; }
  if (!done || el.value !== text) setValue(el, text);
}
function focusedIn(doc) {
  let active = doc.activeElement;
  while (active && active.shadowRoot && active.shadowRoot.activeElement) active = active.shadowRoot.activeElement;
  return active;
}
function rect(el, scroll) {
  if (scroll !== false) el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
  const box = el.getBoundingClientRect();
  if (box.width === 0 && box.height === 0) return null;
  let x = box.left, y = box.top;
  let w = winOf(el);
  while (w !== window.top && w.frameElement) {
    const frame = w.frameElement.getBoundingClientRect();
    x += frame.left + w.frameElement.clientLeft;
    y += frame.top + w.frameElement.clientTop;
    w = w.parent;
  }
  const top = window.top;
  return { x, y, width: box.width, height: box.height, viewWidth: top.innerWidth, viewHeight: top.innerHeight,
    scrollX: top.scrollX, scrollY: top.scrollY };
}
// Quiet for `ms`: no mutation (and, with a `max`, no finished network resource) for that long.
// The quiet is counted from the document's last change as its change clock saw it, so a page
// still for longer answers at once; without the clock, or `fromNow` (just after an act, whose
// input may still be on its way to the page), it is counted from now.
function quiet(ms, max, fromNow) {
  return new Promise(resolve => {
    const start = performance.now();
    const clock = g.vantleChanges;
    let last = start;
    if (clock && !fromNow) {
      if (clock.observer.takeRecords().length) clock.last = start;
      last = Math.min(clock.last, start);
    }
    const left = ms - (start - last);
    if (left <= 0) { resolve({ settled: true, ms: 0 }); return; }
    let timer = null, maxTimer = null, ended = false, perf = null;
    const mutations = new MutationObserver(() => restart(ms));
    const end = settled => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      clearTimeout(maxTimer);
      mutations.disconnect();
      if (perf) perf.disconnect();
      resolve({ settled, ms: Math.round(performance.now() - start) });
    };
    const restart = wait => { clearTimeout(timer); timer = setTimeout(() => end(true), wait); };
    mutations.observe(document, { childList: true, attributes: true, characterData: true, subtree: true });
    if (max !== null) {
      try {
        perf = new PerformanceObserver(list => { if (list.getEntries().length) restart(ms); });
        perf.observe({ type: 'resource' });
      } catch (e) { perf = null; }
    }
    restart(left);
    maxTimer = setTimeout(() => end(max === null), max === null ? 5000 : max);
  });
}

switch (op) {
case 'read': return read();
case 'describe': return describe(find(args.ref), true);
case 'click': return press(find(args.ref));
case 'rect': {
  const el = find(args.ref);
  if (args.typing && refusesTyping(el)) throw new Error(NO_TYPING);
  return rect(el, args.scroll);
}
case 'type': {
  const el = find(args.ref);
  if (refusesTyping(el)) throw new Error(NO_TYPING);
  typeInto(el, String(args.text ?? ''));
  if (args.submit) {
    const form = formOf(el);
    if (form && form.requestSubmit) form.requestSubmit();
    else el.dispatchEvent(new (winOf(el).KeyboardEvent)('keydown', { key: 'Enter', bubbles: true }));
  }
  return { ok: true };
}
case 'watch': {
  if (window.__vantleWatch) window.__vantleWatch.observer.disconnect();
  const watch = { count: 0, url: document.URL, observer: null };
  watch.observer = new MutationObserver(records => { watch.count += records.length; });
  watch.observer.observe(document.documentElement, { childList: true, attributes: true, characterData: true, subtree: true });
  window.__vantleWatch = watch;
  return { ok: true };
}
case 'changes': {
  const watch = window.__vantleWatch;
  if (!watch) return { changed: true, newPage: true };
  watch.count += watch.observer.takeRecords().length;
  watch.observer.disconnect();
  delete window.__vantleWatch;
  return { changed: watch.count > 0 || watch.url !== document.URL, mutations: watch.count };
}
case 'focus': {
  const el = find(args.ref);
  const active = focusedIn(el.ownerDocument);
  const had = !!active && (active === el || el.contains(active));
  if (!had) el.focus();
  return { ok: true, had };
}
case 'value': {
  const el = find(args.ref);
  if (refusesTyping(el)) return { value: '' };
  if (el.isContentEditable) return { value: el.innerText || '' };
  if ('value' in el && el.value != null) return { value: String(el.value) };
  return { value: el.textContent || '' };
}
case 'select': {
  const el = find(args.ref);
  if (tagOf(el) !== 'select') throw new Error(args.ref + ' isn\u2019t a list to choose from.');
  const wanted = String(args.value ?? '');
  const option = [...el.options].find(o => o.value === wanted || o.text.trim() === wanted);
  if (!option) throw new Error('No choice called ' + wanted + ' in ' + args.ref + '.');
  setValue(el, option.value);
  return { ok: true, value: option.value };
}
case 'scroll': {
  const to = args.to;
  if (to === 'top') window.scrollTo(0, 0);
  else if (to === 'bottom') window.scrollTo(0, document.documentElement.scrollHeight);
  else if (to) scrollToCentre(find(to), true);
  else { const by = Number(args.by); window.scrollBy(0, isNaN(by) ? 0 : by); }
  return { ok: true, x: window.scrollX, y: window.scrollY };
}
case 'contains': return { found: !!document.body && (document.body.innerText || '').includes(String(args.text ?? '')) };
case 'visible': return { x: window.scrollX, y: window.scrollY, width: window.innerWidth, height: window.innerHeight };
case 'ready': return { complete: document.readyState === 'complete' };
case 'settle': return quiet(300, null, args.act === true).then(() => ({ ok: true }));
case 'settled': {
  let ms = typeof args.quiet === 'number' ? args.quiet : 500;
  if (document.hidden) ms = Math.max(ms, 1100);
  const max = typeof args.max === 'number' ? args.max : 5000;
  return quiet(ms, max, false);
}
default: return null;
}
)JS");
    // The static text is set up on the first call, and later calls return a QString sharing its
    // data. An op the switch doesn't know gives null, and changes without a watch reports a new
    // page. A settled wait counts from the last change where the change clock exists: with a quiet
    // of 500 ms and a change 200 ms ago, 300 ms remain, and a new mutation starts the full 500
    // again. At its maximum, 5000 ms by default, it resolves with settled false, while settle,
    // which has no maximum, stops at 5000 ms and still answers ok.
    return script;
}
