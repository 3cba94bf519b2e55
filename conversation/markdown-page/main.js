import { installMessageHandlers } from './bridge.js';
import { createMarkdown } from './markdown.js';
import { RemoteImages } from './remote-images.js';
import { IncrementalRenderer } from './renderer.js';

// The page's script interface: markdownPreview, markdownAppend, getImageLoad,
// getMarkdownSize and showRemoteImage, and the messages mdPreviewDidReady,
// mdImageDidLoaded, mdContentDidResize and mdRemoteImageWanted.

const content = document.getElementById('content');

function imageSettled() {
  window.webkit.messageHandlers.mdImageDidLoaded.postMessage('mdImageDidLoaded');
}

const remoteImages = new RemoteImages(content,
  (address) => window.webkit.messageHandlers.mdRemoteImageWanted.postMessage(address),
  imageSettled);
const renderer = new IncrementalRenderer(createMarkdown(), content,
  (address, alt) => remoteImages.standIn(address, alt));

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

// The text the page was last asked to show, as it was sent.
let shown = '';

function markdownPreview(markdown) {
  if (markdown === '') remoteImages.forget();
  shown = String(markdown);
  renderer.render(shown);
}

// The text shown, continued by `tail`: a streaming reply sends only what
// came since its last render. Refused unless the text shown is
// `shownLength` long, as the one the sender continued was (the page may have
// been loaded again in between); the sender then sends the whole text.
function markdownAppend(tail, shownLength) {
  if (shown.length !== shownLength) throw new Error('the page shows another text');
  tail = String(tail);
  shown += tail;
  if (!renderer.append(tail)) renderer.render(shown);
}

// The picture the reader asked for, as a data: URL ('' when it could not be
// had); the reply grows when it has loaded (mdImageDidLoaded).
function showRemoteImage(address, dataUrl) {
  remoteImages.show(String(address), String(dataUrl));
}

// The height last handed to the native side.
let reportedHeight = -1;

// The content's height in CSS pixels, padding included.
function getMarkdownSize() {
  reportedHeight = Math.ceil(content.getBoundingClientRect().height);
  return reportedHeight;
}

Object.assign(window, {
  markdownPreview, markdownAppend, getImageLoad, getMarkdownSize, showRemoteImage,
});

// The content's height can change with no render: a new width wraps the
// text anew, and the first layout after the page has loaded may still change
// once the view has its size (a first reply measured then kept a row too
// short for it). Any height other than the one last measured is asked for
// again (its padding included, as measured); a render measures its own, so
// it posts nothing.
new ResizeObserver(() => {
  if (Math.ceil(content.getBoundingClientRect().height) === reportedHeight) return;
  window.webkit.messageHandlers.mdContentDidResize.postMessage('mdContentDidResize');
}).observe(content, { box: 'border-box' });

installMessageHandlers();
getImageLoad();
window.webkit.messageHandlers.mdPreviewDidReady.postMessage('mdPreviewDidReady');
