// Messages to the application go through the web channel's "bridge"
// object, under the handler names the page has always used
// (window.webkit.messageHandlers.NAME.postMessage). The channel and these
// handlers exist only in the world the application runs the page's scripts
// in, not in the one the reply's content is in. The channel connects
// asynchronously: posts made before it is up are kept and sent in order.

const waiting = [];
let bridge = null;

function post(name, body) {
  if (bridge) {
    bridge.post(name, body === undefined ? null : body);
  } else {
    waiting.push([name, body === undefined ? null : body]);
  }
}

export function installMessageHandlers() {
  const handlers = new Proxy({}, {
    get: (_, name) => ({ postMessage: (body) => post(String(name), body) }),
  });
  window.webkit = Object.freeze({ messageHandlers: handlers });
  if (typeof QWebChannel !== 'function' || !window.qt || !window.qt.webChannelTransport) return;
  new QWebChannel(window.qt.webChannelTransport, (channel) => {
    bridge = channel.objects.bridge;
    for (const [name, body] of waiting.splice(0)) bridge.post(name, body);
  });
}
