// The cockpit page: one WebSocket to vantor-sim serve; the view, the HUD, the panel and the
// plot follow its states; the keyboard and the panel's controls send commands.
import './style.css';
import { Hud } from './hud.js';
import { bindInput } from './input.js';
import { Panel } from './panel.js';
import { Plot } from './plot.js';
import { Socket } from './socket.js';
import { withToken } from './url.js';
import { View } from './view.js';

const $ = (id) => document.getElementById(id);

const view = new View($('scene'));
const hud = new Hud($('hud'));
const panel = new Panel();
const plot = new Plot($('plot'));
let hello = null;
let last = null;

const socket = new Socket({
  state(s) {
    // The focus moved (the panel's list, a script): frame the camera on it, plot it anew.
    if (last && last.focus !== s.focus) {
      view.frameFocus = true;
      plot.clear();
    }
    last = s;
    const { focus, mode } = panel.showState(s);
    if (focus) plot.add(s.t, s.warp, focus.sun_distance, mode);
    view.update(s);
    if (view.frameFocus && view.fit(s.focus)) view.frameFocus = false;
  },
  hud: (m) => hud.draw(m),
  hello(h) {
    // A new scenario or focus: frame the camera on it and start the plot anew.
    if (!hello || hello.focus !== h.focus || hello.scenario !== h.scenario) {
      view.frameFocus = true;
      plot.clear();
    }
    hello = h;
    view.setVessels(h);
    panel.showHello(h);
  },
  saved: (m) => panel.message(`saved ${m.name} at t = ${m.t.toFixed(2)} s`),
  error: (m) => panel.message(m.message, true),
  event: (m) => panel.message(m.event + (m.vessel ? ': ' + m.vessel : '') + (m.message ? ': ' + m.message : '')),
  bye: (m) => panel.banner(m.reason),
}, {
  onOpen: () => sendViewport(),
  onClose: () => panel.banner('disconnected from the server'),
});
const send = (msg) => socket.send(msg);

function sendViewport() {
  const r = $('view').getBoundingClientRect();
  const w = Math.max(1, Math.round(r.width)), h = Math.max(1, Math.round(r.height));
  view.resize(w, h);
  hud.resize(w, h);
  send({ type: 'viewport', width: w, height: h });
}
window.addEventListener('resize', sendViewport);

bindInput(send, () => !!last?.paused);

fetch(withToken('scenarios.json'))
  .then((r) => r.json())
  .then((list) => panel.showScenarios(list));

function frame() {
  view.render();
  requestAnimationFrame(frame);
}
socket.connect();
requestAnimationFrame(frame);
window.vantor = { send, get state() { return last; }, get hello() { return hello; }, get hud() { return hud.last; } };
