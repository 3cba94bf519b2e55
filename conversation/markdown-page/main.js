import { installMessageHandlers } from './bridge.js';
import { createMarkdown } from './markdown.js';
import { IncrementalRenderer } from './renderer.js';

// The page's script interface: markdownPreview, getImageLoad and
// getMarkdownSize, and the messages mdPreviewDidReady, mdImageDidLoaded and
// mdContentDidResize.

const content = document.getElementById('content');
const renderer = new IncrementalRenderer(createMarkdown(), content);

function imageSettled() {
  window.webkit.messageHandlers.mdImageDidLoaded.postMessage('mdImageDidLoaded');
}

// Watches the images not watched yet; one that is already complete was laid
// out before the size was read.
function getImageLoad() {
  for (const image of content.querySelectorAll('img:not([data-watched])')) {
    image.setAttribute('data-watched', '');
    if (image.complete) continue;
    image.addEventListener('load', imageSettled, { once: true });
    image.addEventListener('error', imageSettled, { once: true });
  }
}

function markdownPreview(markdown) {
  renderer.render(markdown);
}

// The content's height in CSS pixels, padding included.
function getMarkdownSize() {
  return Math.ceil(content.getBoundingClientRect().height);
}

Object.assign(window, { markdownPreview, getImageLoad, getMarkdownSize });

// A new width wraps the text anew, so its height is asked for again. Only
// the width counts: the view's height changes as the list scrolls it.
let shownWidth = window.innerWidth;
window.addEventListener('resize', () => {
  if (window.innerWidth === shownWidth) return;
  shownWidth = window.innerWidth;
  window.webkit.messageHandlers.mdContentDidResize.postMessage('mdContentDidResize');
});

installMessageHandlers();
getImageLoad();
window.webkit.messageHandlers.mdPreviewDidReady.postMessage('mdPreviewDidReady');
