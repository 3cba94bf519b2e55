import MarkdownIt from 'markdown-it';
import hljs from 'highlight.js/lib/common';

// Labelled code is highlighted; unlabelled code stays plain (guessing the
// language would cost a pass of every grammar on each render of a
// streaming block).
function highlight(code, language) {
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

export function createMarkdown() {
  const md = new MarkdownIt({ html: true, linkify: true, highlight });
  md.core.ruler.push('morlane_alignment', alignmentClasses);
  return md;
}
