// A reply's web images, loaded only when the reader clicks one. The page may
// load nothing remote (its content policy allows images only as data): the
// click asks the application, which fetches the picture and hands it back
// through showRemoteImage as a data: URL, or with nothing when it failed.

const loaded = new Map();  // address -> data: URL, for re-renders of a streaming reply

function image(dataUrl, alt, onSettled) {
  const img = document.createElement('img');
  img.alt = alt;
  img.setAttribute('data-watched', '');
  img.addEventListener('load', onSettled, { once: true });
  img.addEventListener('error', onSettled, { once: true });
  img.src = dataUrl;
  return img;
}

export class RemoteImages {
  constructor(container, ask, onSettled) {
    this.container = container;
    this.ask = ask;
    this.onSettled = onSettled;
    container.addEventListener('click', (event) => this.activate(event));
    container.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') this.activate(event);
    });
  }

  // What stands in a rendered reply for the image at `address`.
  standIn(address, alt) {
    const known = loaded.get(address);
    if (known) return image(known, alt, this.onSettled);
    const placeholder = document.createElement('span');
    placeholder.className = 'remote-image';
    placeholder.setAttribute('role', 'button');
    placeholder.tabIndex = 0;
    placeholder.dataset.address = address;
    placeholder.dataset.alt = alt;
    placeholder.title = 'Load this image from the web';
    placeholder.textContent = `${alt ? `${alt}: ` : ''}${address}`;
    return placeholder;
  }

  activate(event) {
    const placeholder = event.target.closest && event.target.closest('.remote-image');
    if (!placeholder || !this.container.contains(placeholder)) return;
    event.preventDefault();
    if (placeholder.classList.contains('loading')) return;
    placeholder.classList.remove('failed');
    placeholder.classList.add('loading');
    this.ask(placeholder.dataset.address);
  }

  // The application's answer for `address`.
  show(address, dataUrl) {
    const placeholders = Array.from(this.container.querySelectorAll('.remote-image'))
      .filter((p) => p.dataset.address === address);
    if (!/^data:image\//i.test(dataUrl)) {
      for (const p of placeholders) {
        p.classList.remove('loading');
        p.classList.add('failed');
        p.title = 'The image could not be loaded; click to try again';
      }
      return;
    }
    loaded.set(address, dataUrl);
    for (const p of placeholders) p.replaceWith(image(dataUrl, p.dataset.alt, this.onSettled));
  }

  // An empty page starts with nothing loaded. It comes when the view goes to
  // another holder, and also while the reply shows as plain text: either way
  // no picture the page had loaded is on it any more, and a picture shown
  // again is asked for again.
  forget() {
    loaded.clear();
  }
}
