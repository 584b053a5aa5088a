// The cockpit page: one WebSocket to vantor-sim serve; the view, the HUD and the panel follow
// its states; the keyboard and the panel's controls send commands.
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import './style.css';
import { Hud } from './hud.js';
import { Keyboard, moduleKeys } from './keys.js';
import { View } from './view.js';

const kAu = 149597870700; // [m]
const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

const view = new View($('scene'), token);
const hud = new Hud($('hud'));
let socket = null;
let hello = null;
let last = null;

function send(msg) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(msg));
}
const keyboard = new Keyboard(send);

// --- Plot ----------------------------------------------------------------------------
// Sun distance ticks with as many decimals as their spacing needs, so that close ticks
// never read alike.
function sunTicks(vals) {
  const step = vals.length > 1 ? Math.abs(vals[1] - vals[0]) : 1;
  const decimals = Math.min(6, Math.max(0, Math.ceil(-Math.log10(step || 1))));
  return vals.map((v) => v.toFixed(decimals));
}
const plotData = [[], [], [], []];
const plot = new uPlot({
  width: 284, height: 180,
  series: [
    { label: 't [s]' },
    { label: 'Sun [Gm]', stroke: '#ffd24d', scale: 'au', value: (u, v) => (v == null ? '–' : v.toFixed(3)) },
    { label: 'bus [K]', stroke: '#66ff66', scale: 'K' },
    { label: 'TPS [K]', stroke: '#ff6666', scale: 'K' },
  ],
  axes: [
    { stroke: '#aab' },
    { scale: 'K', stroke: '#aab' },
    { scale: 'au', side: 1, stroke: '#ffd24d', size: 64, values: (u, vals) => sunTicks(vals) },
  ],
  scales: { x: { time: false } },
}, plotData, $('plot'));
let lastPlotT = -Infinity;

// --- Panel ---------------------------------------------------------------------------
const panelWords = ['stowed', 'deploying', 'deployed', 'retracting', 'turning back'];
const moveWords = ['stowed', 'moving', 'out'];

// The module's own scenario lines, by their fields' names, in words the panel shows.
function moduleReadout(lines) {
  const rows = [];
  const { SOLP: solp, LDMA: ldma, ANTS: ants, ENST: enst } = lines;
  const mode = lines.KROT || lines.KRTP;
  if (solp) {
    rows.push(['Wings', `${panelWords[solp.panel_status] ?? solp.panel_status} (${(solp.panel_proc * 100).toFixed(0)} %)`, 'wings']);
    rows.push(['Boom', moveWords[solp.boom_status] ?? solp.boom_status]);
  }
  if (ldma) rows.push(['Antennas', moveWords[ldma.antenna_status] ?? ldma.antenna_status], ['Cover', moveWords[ldma.cover_status] ?? ldma.cover_status]);
  if (ants) rows.push(['Antenna', `${ants.hga_status ? 'tracking' : 'stowed'} (${(ants.hga_proc * 100).toFixed(0)} %)`, 'wings']);
  if (enst) rows.push(['Motor', ['not lit', 'burning', 'burnt out'][enst.motor_status] ?? enst.motor_status], ['Probe', enst.payload_released ? 'released' : 'carried']);
  if (mode) {
    rows.push(['Mode', mode.failure_status === 1 ? 'FAILED' : mode.sunpoint_active ? 'Sun pointing' : mode.killrot_active ? 'kill rotation' : 'free']);
    rows.push(['Bus', `${mode.bus_temp.toFixed(1)} K`, 'bus'], ['TPS', `${mode.tps_temp.toFixed(1)} K`, 'tps']);
  }
  return { rows, mode };
}

function showState(s) {
  last = s;
  $('date').textContent = s.date + ' TDB';
  $('simtime').textContent = s.t.toFixed(2) + ' s';
  $('warp').textContent = s.paused ? 'paused' : s.warp + '×';
  $('pace').textContent = s.paused ? '–' : s.behind ? `slower than real time (${(s.realtime * 100).toFixed(0)} %)` : 'real time';
  $('pace').className = s.behind ? 'warn' : '';
  $('pause').textContent = s.paused ? 'Resume' : 'Pause';
  for (const b of document.querySelectorAll('#warps [data-warp]')) b.classList.toggle('on', Number(b.dataset.warp) === s.warp);
  const f = s.vessels.find((v) => v.name === s.focus);
  if (!f) return;
  $('sundist').textContent = (f.sun_distance / kAu).toFixed(6) + ' AU';
  $('speed').textContent = (f.speed / 1000).toFixed(3) + ' km/s';
  $('spin').textContent = f.vrot.map((x) => x.toFixed(3)).join(' ') + ' °/s';
  const { rows, mode } = moduleReadout(f.lines || {});
  $('module').innerHTML = rows.map(([k, v, id]) => `<div class="row"><span>${k}</span><b${id ? ` id="${id}"` : ''}>${v}</b></div>`).join('');
  if (s.t - lastPlotT >= Math.max(0.5, s.warp * 0.25) || s.t < lastPlotT) {
    if (s.t < lastPlotT) plotData.forEach((a) => (a.length = 0));
    lastPlotT = s.t;
    plotData[0].push(s.t);
    plotData[1].push(f.sun_distance / 1e9);
    plotData[2].push(mode ? mode.bus_temp : null);
    plotData[3].push(mode ? mode.tps_temp : null);
    if (plotData[0].length > 2000) plotData.forEach((a) => a.shift());
    plot.setData(plotData);
  }
}

function showHello(h) {
  if (!hello || hello.focus !== h.focus || hello.scenario !== h.scenario) view.frameFocus = true;
  hello = h;
  view.setVessels(h);
  const sel = $('focus');
  sel.innerHTML = h.vessels.map((v) => `<option>${v.name}</option>`).join('');
  sel.value = h.focus;
  const classes = [...new Set(h.vessels.map((v) => v.class))];
  $('keys').innerHTML = classes.map((c) => `<h3>${c}</h3><table>${(moduleKeys[c] || [])
    .map(([k, what]) => `<tr><td><kbd>${k}</kbd></td><td>${what}</td></tr>`).join('')}</table>`).join('');
  document.title = 'Vantor cockpit: ' + h.scenario;
  if (view.frameFocus) {
    plotData.forEach((a) => (a.length = 0));
    lastPlotT = -Infinity;
  }
}

function message(text, error) {
  $('message').textContent = text;
  $('message').className = error ? 'warn' : '';
}

// --- Socket --------------------------------------------------------------------------
function connect() {
  const url = `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/ws${token ? '?token=' + encodeURIComponent(token) : ''}`;
  socket = new WebSocket(url);
  socket.onopen = () => sendViewport();
  socket.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.type === 'state') {
      showState(m);
      view.update(m);
      if (view.frameFocus && view.fit(m.focus)) view.frameFocus = false;
    } else if (m.type === 'hud') {
      hud.draw(m);
    } else if (m.type === 'hello') {
      showHello(m);
    } else if (m.type === 'saved') {
      message(`saved ${m.name} at t = ${m.t.toFixed(2)} s`);
    } else if (m.type === 'error') {
      message(m.message, true);
    } else if (m.type === 'event') {
      message(m.event + (m.vessel ? ': ' + m.vessel : '') + (m.message ? ': ' + m.message : ''));
    } else if (m.type === 'bye') {
      $('banner').textContent = m.reason;
      $('banner').hidden = false;
    }
  };
  socket.onclose = () => {
    $('banner').textContent = 'disconnected from the server';
    $('banner').hidden = false;
  };
}

function sendViewport() {
  const r = $('view').getBoundingClientRect();
  const w = Math.max(1, Math.round(r.width)), h = Math.max(1, Math.round(r.height));
  view.resize(w, h);
  hud.resize(w, h);
  send({ type: 'viewport', width: w, height: h });
}
window.addEventListener('resize', sendViewport);

// --- Input ---------------------------------------------------------------------------
function typing(e) {
  return e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement;
}
window.addEventListener('keydown', (e) => {
  if (typing(e) || e.altKey || e.metaKey) return;
  if (e.repeat) {
    if (keyboard.held.size) e.preventDefault();
    return;
  }
  // The modules' keys are theirs, not the browser's shortcuts (Ctrl+B, Ctrl+K, ...).
  if (keyboard.down(e.code)) e.preventDefault();
});
window.addEventListener('keyup', (e) => {
  if (keyboard.up(e.code)) e.preventDefault();
});
window.addEventListener('blur', () => keyboard.releaseAll());

for (const b of document.querySelectorAll('#warps [data-warp]'))
  b.addEventListener('click', () => send({ type: 'warp', warp: Number(b.dataset.warp) }));
$('pause').addEventListener('click', () => send({ type: last?.paused ? 'resume' : 'pause' }));
$('main-on').addEventListener('click', () => send({ type: 'thrust', group: 'MAIN', level: 1 }));
$('main-off').addEventListener('click', () => send({ type: 'thrust', group: 'MAIN', level: 0 }));
$('step').addEventListener('click', () => send({ type: 'step' }));
$('focus').addEventListener('change', (e) => send({ type: 'focus', vessel: e.target.value }));
$('save').addEventListener('click', () => send({ type: 'save', name: $('savename').value }));
$('load').addEventListener('click', () => send({ type: 'load', scenario: $('scenarios').value }));
for (const el of ['scene', 'hud']) $(el).addEventListener('pointerdown', () => $('view').focus());

fetch('scenarios.json' + (token ? '?token=' + encodeURIComponent(token) : ''))
  .then((r) => r.json())
  .then((list) => {
    $('scenarios').innerHTML = list.map((s) => `<option title="${s.description.replace(/"/g, '&quot;')}">${s.name}</option>`).join('');
  });

function frame() {
  view.render();
  requestAnimationFrame(frame);
}
connect();
requestAnimationFrame(frame);
window.vantor = { send, get state() { return last; }, get hello() { return hello; }, get hud() { return hud.last; } };
