import { installMessageHandlers } from './bridge.js';
import { createMarkdown } from './markdown.js';
import { IncrementalRenderer } from './renderer.js';

// The page's script interface: markdownPreview, getImageLoad and
// getMarkdownSize, and the messages mdPreviewDidReady and mdImageDidLoaded.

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

installMessageHandlers();
getImageLoad();
window.webkit.messageHandlers.mdPreviewDidReady.postMessage('mdPreviewDidReady');
