import DOMPurify from 'dompurify';

// What may reach the page from a reply: plain HTML without scripts, frames,
// forms, styles or event handlers; links only to the web and to mail; images
// as inline data, or as a placeholder for one on the web.
const config = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'iframe', 'frame',
    'frameset', 'object', 'embed', 'link', 'meta', 'base', 'template', 'dialog'],
  // poster and background load pictures by themselves.
  FORBID_ATTR: ['style', 'target', 'srcset', 'ping', 'formaction', 'action', 'poster', 'background'],
  // The sanitiser checks every attribute value against this: values with a
  // scheme must name the web or mail; values without one (numbers, relative
  // references, which the view refuses to follow) pass.
  ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i,
  RETURN_DOM_FRAGMENT: true,
};

const REMOTE = 'data-remote-src';

// Nothing of a reply loads from the web until the reader asks: an image's
// web address moves aside (the page shows a placeholder for it) and other
// sources (video, audio, tracks) go. This runs while the nodes are still
// in the sanitiser's inert document; an image put into the page's own
// document starts loading at once, even before it is shown.
DOMPurify.addHook('afterSanitizeAttributes', (node) => {
  if (!node.hasAttribute || !node.hasAttribute('src')) return;
  const source = node.getAttribute('src').trim();
  if (/^data:/i.test(source)) return;
  node.removeAttribute('src');
  if (node.nodeName === 'IMG' && /^https?:/i.test(source)) node.setAttribute(REMOTE, source);
});

export function sanitizedFragment(html, remoteImage) {
  const fragment = DOMPurify.sanitize(html, config);
  for (const image of fragment.querySelectorAll(`img[${REMOTE}]`)) {
    const replacement = remoteImage(image.getAttribute(REMOTE), image.getAttribute('alt') || '');
    if (replacement) image.replaceWith(replacement);
  }
  return fragment;
}

// Markdown's own markup, when the reply put neither raw HTML nor an address
// (a link or an image) in it, as nodes to show. Such markup holds only the
// engine's elements, text it escaped, and classes and list numbers for
// attributes: nothing the policy above removes, so it is parsed without
// walking each node through the sanitiser, which would cost more than
// all else a render does. Parsed in a template, whose document loads and
// runs nothing.
export function markupFragment(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content;
}
