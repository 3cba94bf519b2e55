import { highlightFences } from './markdown.js';
import { markupFragment, sanitizedFragment } from './sanitize.js';

// Renders Markdown into a container, re-rendering only from the top-level
// block before the first changed one, so a streaming reply costs about the
// same per render whether it is short or long.
//
// Each top-level block is rendered and sanitised on its own and its nodes
// are kept. A new text re-parses from the start of the block before the one
// holding the first changed character (that earlier block may have ended
// only because of what followed it, unless it is of a kind that ends for
// good) and replaces the nodes from there.
// Raw HTML, which can span blocks, and reference definitions, which reach
// back to earlier blocks, make the whole text render in one piece.

const SEPARATOR_ATTRIBUTE = 'data-block-end';
const SEPARATOR = `<hr ${SEPARATOR_ATTRIBUTE}>`;

function normalise(text) {
  return String(text).replace(/\r\n?/g, '\n').replace(/\0/g, '\uFFFD');
}

function commonPrefixLength(a, b) {
  if (b.startsWith(a)) return a.length;
  const limit = Math.min(a.length, b.length);
  let i = 0;
  while (i < limit && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

function lineStartsOf(text, from, firstLine, starts) {
  starts.length = firstLine + 1;
  for (let i = text.indexOf('\n', from); i !== -1; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  return starts;
}

function lineOf(starts, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid; else hi = mid - 1;
  }
  return lo;
}

function hasRawHtml(tokens) {
  return tokens.some((t) => t.type === 'html_block'
    || (t.children && t.children.some((c) => c.type === 'html_inline')));
}

function hasAddresses(tokens) {
  const addressed = (t) => t.type === 'link_open' || t.type === 'image';
  return tokens.some((t) => addressed(t) || (t.children && t.children.some(addressed)));
}

// A block no later text can change or extend: a fenced code block followed
// by anything was closed, and a heading or a rule is a line (or two) of its
// own. The block after one is re-parsed from its own start, so a long code
// block is not highlighted and laid out again at each render of the text
// after it.
function endsForGood(tokens) {
  return ['fence', 'heading_open', 'hr'].includes(tokens[0].type);
}

// Top-level blocks as token ranges with their first line.
function topLevelBlocks(tokens, lineOffset) {
  const blocks = [];
  let start = -1;
  tokens.forEach((token, index) => {
    if (token.level !== 0) return;
    if (token.nesting === 1) {
      start = index;
    } else if (token.nesting === -1) {
      blocks.push({ tokens: tokens.slice(start, index + 1), line: tokens[start].map[0] + lineOffset });
    } else {
      blocks.push({ tokens: [token], line: (token.map ? token.map[0] : 0) + lineOffset });
    }
  });
  return blocks;
}

export class IncrementalRenderer {
  // `standIn(address, alt)` gives what shows for a web image.
  constructor(md, container, standIn) {
    this.md = md;
    // Blocks render their code plain, to be highlighted once sanitised.
    this.plainCode = { ...md.options, highlight: null };
    this.container = container;
    this.standIn = standIn;
    this.failed = false;
    this.reset();
  }

  reset() {
    this.text = '';
    this.lineStarts = [0];
    this.blocks = null;  // null: the last render was whole, start over
    // The text as given ended in a carriage return, which a line feed
    // starting the next piece joins into one line end.
    this.endsInReturn = false;
  }

  render(markdown) {
    const given = String(markdown);
    this.renderText(normalise(given), null);
    this.endsInReturn = given.endsWith('\r');
  }

  // The text last rendered, continued by `tail`. Only the tail is read: a
  // streamed reply grows by a little each frame, and normalising or
  // comparing the whole text at each render would cost in proportion to
  // the reply's length, many times over as it grows. False when the last
  // render failed: the page then shows nothing of the text to continue, and
  // the caller renders it whole.
  append(tail) {
    if (this.failed) return false;
    const given = String(tail);
    if (given === '') return true;
    let added = normalise(given);
    if (this.endsInReturn && given.startsWith('\n')) added = added.slice(1);
    this.renderText(this.text + added, this.text.length);
    this.endsInReturn = given.endsWith('\r');
    return true;
  }

  // `change`: where `text` first differs from the text shown, when known.
  renderText(text, change) {
    try {
      if (!this.renderChange(text, change)) this.renderWhole(text);
      this.failed = false;
    } catch (error) {
      this.reset();
      this.failed = true;
      this.container.replaceChildren();
      throw error;
    }
  }

  renderChange(text, knownChange) {
    if (!this.blocks || this.blocks.length === 0) return false;
    const change = knownChange ?? commonPrefixLength(this.text, text);
    const changeLine = lineOf(this.lineStarts, change);
    let holding = -1;
    for (let i = this.blocks.length - 1; i >= 0; i--) {
      if (this.blocks[i].line <= changeLine) { holding = i; break; }
    }
    if (holding < 0) return false;
    const restart = holding > 0 && !this.blocks[holding - 1].final ? holding - 1 : holding;
    const restartLine = this.blocks[restart].line;
    const tailOffset = this.lineStarts[restartLine];
    const env = {};
    const tokens = this.md.parse(text.slice(tailOffset), env);
    if (hasRawHtml(tokens) || (env.references && Object.keys(env.references).length)) return false;

    for (const block of this.blocks.splice(restart)) block.nodes.forEach((node) => node.remove());
    this.appendBlocks(topLevelBlocks(tokens, restartLine), env);
    this.text = text;
    this.lineStarts = lineStartsOf(text, tailOffset, restartLine, this.lineStarts);
    return true;
  }

  renderWhole(text) {
    const env = {};
    const tokens = this.md.parse(text, env);
    this.container.replaceChildren();
    this.text = text;
    this.lineStarts = lineStartsOf(text, 0, 0, [0]);
    if (hasRawHtml(tokens) || (env.references && Object.keys(env.references).length)) {
      this.blocks = null;
      this.container.append(sanitizedFragment(this.md.renderer.render(tokens, this.md.options, env),
        this.standIn));
      return;
    }
    this.blocks = [];
    this.appendBlocks(topLevelBlocks(tokens, 0), env);
  }

  // The blocks go through the sanitiser together: most of its cost is per
  // call (an inert document each time), and a streamed chunk often holds
  // many short blocks. A separator element between their HTML tells their
  // nodes apart again; blocks without raw HTML are whole elements, so the
  // parser never moves one across it.
  appendBlocks(blocks, env) {
    if (blocks.length === 0) return;
    const html = blocks.map((block) => this.md.renderer.render(block.tokens, this.plainCode, env));
    const sanitise = blocks.some((block) => hasAddresses(block.tokens));
    const fragment = this.fragmentOf(html.join(SEPARATOR), sanitise);
    const nodes = [[]];
    for (const node of Array.from(fragment.childNodes)) {
      if (node.nodeType === Node.ELEMENT_NODE && node.hasAttribute(SEPARATOR_ATTRIBUTE)) {
        node.remove();
        nodes.push([]);
      } else {
        nodes[nodes.length - 1].push(node);
      }
    }
    if (nodes.length !== blocks.length) {
      this.appendEach(blocks, html, sanitise);
      return;
    }
    this.container.append(fragment);
    blocks.forEach((block, i) => this.blocks.push({
      line: block.line, nodes: nodes[i], final: endsForGood(block.tokens),
    }));
  }

  // Blocks' HTML, which holds no raw HTML, as nodes to show; through the
  // sanitiser when it holds addresses.
  fragmentOf(html, sanitise) {
    const fragment = sanitise ? sanitizedFragment(html, this.standIn) : markupFragment(html);
    highlightFences(fragment);
    return fragment;
  }

  appendEach(blocks, html, sanitise) {
    blocks.forEach((block, i) => {
      const fragment = this.fragmentOf(html[i], sanitise);
      const nodes = Array.from(fragment.childNodes);
      this.container.append(fragment);
      this.blocks.push({ line: block.line, nodes, final: endsForGood(block.tokens) });
    });
  }
}
