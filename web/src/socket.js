// The one WebSocket to vantor-sim serve: JSON messages in, each to the handler of its type;
// commands out while it is open.
import { socketUrl } from './url.js';

export class Socket {
  // handlers: {state(m), hud(m), ...} by message type; onOpen() and onClose() besides.
  constructor(handlers, { onOpen, onClose }) {
    this.handlers = handlers;
    this.onOpen = onOpen;
    this.onClose = onClose;
    this.ws = null;
  }

  connect() {
    this.ws = new WebSocket(socketUrl());
    this.ws.onopen = () => this.onOpen();
    this.ws.onmessage = (e) => {
      const m = JSON.parse(e.data);
      const handle = this.handlers[m.type];
      if (handle) handle(m);
    };
    this.ws.onclose = () => this.onClose();
  }

  send(msg) {
    if (this.ws && this.ws.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(msg));
  }
}
