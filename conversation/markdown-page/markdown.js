import MarkdownIt from 'markdown-it';
import hljs from 'highlight.js/lib/common';

// Labelled code is highlighted; unlabelled code stays plain (guessing the
// language would cost a pass of every grammar on each render of a
// streaming block).
export function highlight(code, language) {
  const name = (language || '').trim().split(/\s+/)[0];
  if (!name || !hljs.getLanguage(name)) return '';
  try {
    return hljs.highlight(code, { language: name, ignoreIllegals: true }).value;
  } catch (error) {
    return '';
  }
}

// Column alignment as classes rather than inline styles, which the page's
// content policy refuses.
function alignmentClasses(state) {
  for (const token of state.tokens) {
    if (token.type !== 'th_open' && token.type !== 'td_open') continue;
    const style = token.attrGet('style');
    if (!style) continue;
    const match = /text-align:\s*(left|right|center)/.exec(style);
    token.attrs = token.attrs.filter(([name]) => name !== 'style');
    if (match) token.attrJoin('class', `align-${match[1]}`);
  }
}

// A table of more cells than this shows as its source text in a code block.
// Every cell is a few page elements and a part of the table's layout: a
// table of 5,000 columns and 200 rows took the renderer past 4.5 GB.
export const MAX_TABLE_CELLS = 20000;

function cellsOf(line) {
  const cells = line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|');
  return cells.length;
}

// Measures a table before the engine builds it: columns from the delimiter
// row, rows up to the first blank line. Past the bound the lines become one
// code block, so no cell is ever made.
function boundedTables(tableRule) {
  return (state, startLine, endLine, silent) => {
    if (!tableRule(state, startLine, endLine, true)) return false;
    const columns = cellsOf(state.getLines(startLine + 1, startLine + 2, 0, false));
    let last = startLine + 2;
    let rows = 1;
    while (last < endLine && !state.isEmpty(last)) {
      last++;
      rows++;
      if (rows * columns > MAX_TABLE_CELLS) break;
    }
    if (rows * columns <= MAX_TABLE_CELLS) return tableRule(state, startLine, endLine, silent);
    if (silent) return true;
    while (last < endLine && !state.isEmpty(last)) last++;
    const token = state.push('code_block', 'code', 0);
    token.content = state.getLines(startLine, last, state.blkIndent, true);
    token.map = [startLine, last];
    state.line = last;
    return true;
  };
}

const LANGUAGE_PREFIX = 'language-';

// Highlights the fenced code under `root`, rendered plain (without the
// `highlight` option) and sanitised since. The highlighter's markup is many
// small elements, most of what a sanitiser would walk in a reply with code,
// and it has nothing to remove from it: the highlighter escapes all of the
// code's text and adds only its own spans. Only for HTML without raw HTML
// of the reply's, which could hold code elements of its own.
export function highlightFences(root) {
  for (const code of root.querySelectorAll(`pre > code[class^="${LANGUAGE_PREFIX}"]`)) {
    const html = highlight(code.textContent, code.className.slice(LANGUAGE_PREFIX.length));
    if (html) code.innerHTML = html;
  }
}

export function createMarkdown() {
  const md = new MarkdownIt({ html: true, linkify: true, highlight });
  const tableRule = md.block.ruler.__rules__.find((rule) => rule.name === 'table').fn;
  md.block.ruler.at('table', boundedTables(tableRule), { alt: ['paragraph', 'reference'] });
  md.core.ruler.push('morlane_alignment', alignmentClasses);
  return md;
}
