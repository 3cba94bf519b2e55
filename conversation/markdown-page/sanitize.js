import DOMPurify from 'dompurify';

// What may reach the page from a reply: plain HTML without scripts, frames,
// forms, styles or event handlers; links only to the web and to mail; images
// from the web or inline data.
const config = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'iframe', 'frame',
    'frameset', 'object', 'embed', 'link', 'meta', 'base', 'template', 'dialog'],
  FORBID_ATTR: ['style', 'target', 'srcset', 'ping', 'formaction', 'action'],
  // The sanitiser checks every attribute value against this: values with a
  // scheme must name the web or mail; values without one (numbers, relative
  // references, which the view refuses to follow) pass.
  ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i,
  RETURN_DOM_FRAGMENT: true,
};

export function sanitizedFragment(html) {
  return DOMPurify.sanitize(html, config);
}
