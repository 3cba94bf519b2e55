import { sanitizedFragment } from './sanitize.js';

// Renders Markdown into a container, re-rendering only from the top-level
// block before the first changed one, so a streaming reply costs about the
// same per render whether it is short or long.
//
// Each top-level block is rendered and sanitised on its own and its nodes
// are kept. A new text re-parses from the start of the block before the one
// holding the first changed character (that earlier block may have ended
// only because of what followed it) and replaces the nodes from there.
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
    this.container = container;
    this.standIn = standIn;
    this.reset();
  }

  reset() {
    this.text = '';
    this.lineStarts = [0];
    this.blocks = null;  // null: the last render was whole, start over
  }

  render(markdown) {
    const text = normalise(markdown);
    try {
      if (!this.renderChange(text)) this.renderWhole(text);
    } catch (error) {
      this.reset();
      this.container.replaceChildren();
      throw error;
    }
  }

  renderChange(text) {
    if (!this.blocks || this.blocks.length === 0) return false;
    const change = commonPrefixLength(this.text, text);
    const changeLine = lineOf(this.lineStarts, change);
    let holding = -1;
    for (let i = this.blocks.length - 1; i >= 0; i--) {
      if (this.blocks[i].line <= changeLine) { holding = i; break; }
    }
    if (holding < 0) return false;
    const restart = Math.max(0, holding - 1);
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
    const html = blocks.map((block) => this.md.renderer.render(block.tokens, this.md.options, env));
    const fragment = sanitizedFragment(html.join(SEPARATOR), this.standIn);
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
      this.appendEach(blocks, html);
      return;
    }
    this.container.append(fragment);
    blocks.forEach((block, i) => this.blocks.push({ line: block.line, nodes: nodes[i] }));
  }

  appendEach(blocks, html) {
    blocks.forEach((block, i) => {
      const fragment = sanitizedFragment(html[i], this.standIn);
      const nodes = Array.from(fragment.childNodes);
      this.container.append(fragment);
      this.blocks.push({ line: block.line, nodes });
    });
  }
}
