// The side panel: the flight's time and pace, the focus vessel's readout in words, the key
// table of its class, the scenario list and the messages. Everything the server names
// (vessels, scenarios, messages, key texts) goes in as text, never as markup.
const kAu = 149597870700; // [m]
const panelWords = ['stowed', 'deploying', 'deployed', 'retracting', 'turning back'];
const moveWords = ['stowed', 'moving', 'out'];
const motorWords = ['not lit', 'burning', 'burnt out'];

const $ = (id) => document.getElementById(id);

function el(tag, text, attrs = {}) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  for (const [k, v] of Object.entries(attrs)) e[k] = v;
  return e;
}

// A key table's text: `...` spans are keys or commands as typed, shown as <kbd>.
function keyText(text) {
  const f = document.createDocumentFragment();
  text.split('`').forEach((part, i) => {
    if (part) f.append(i % 2 ? el('kbd', part) : document.createTextNode(part));
  });
  return f;
}

const word = (words, n) => words[n] ?? String(n);
const percent = (proc) => `${(proc * 100).toFixed(0)} %`;

// The module's own scenario lines, by their fields' names, as rows [label, text, id].
function moduleRows(lines) {
  const rows = [];
  const { SOLP: solp, LDMA: ldma, ANTS: ants, ENST: enst } = lines;
  const mode = lines.KROT || lines.KRTP;
  if (solp) {
    rows.push(['Wings', `${word(panelWords, solp.panel_status)} (${percent(solp.panel_proc)})`, 'wings']);
    rows.push(['Boom', word(moveWords, solp.boom_status)]);
  }
  if (ldma) rows.push(['Antennas', word(moveWords, ldma.antenna_status)], ['Cover', word(moveWords, ldma.cover_status)]);
  if (ants) rows.push(['Antenna', `${ants.hga_status ? 'tracking' : 'stowed'} (${percent(ants.hga_proc)})`, 'wings']);
  if (enst) rows.push(['Motor', word(motorWords, enst.motor_status)], ['Probe', enst.payload_released ? 'released' : 'carried']);
  if (mode) {
    rows.push(['Mode', mode.failure_status === 1 ? 'FAILED' : mode.sunpoint_active ? 'Sun pointing' : mode.killrot_active ? 'kill rotation' : 'free']);
    rows.push(['Bus', `${mode.bus_temp.toFixed(1)} K`, 'bus'], ['TPS', `${mode.tps_temp.toFixed(1)} K`, 'tps']);
  }
  return rows;
}

export class Panel {
  constructor() {
    this.hello = null;
    this.keysClass = null; // the class whose keys are shown
  }

  // The state's readout; returns the focus vessel and its mode line (temperatures), if any.
  showState(s) {
    $('date').textContent = s.date + ' TDB';
    $('simtime').textContent = s.t.toFixed(2) + ' s';
    $('warp').textContent = s.paused ? 'paused' : s.warp + '×';
    $('pace').textContent = s.paused ? '–' : s.behind ? `slower than real time (${(s.realtime * 100).toFixed(0)} %)` : 'real time';
    $('pace').className = s.behind ? 'warn' : '';
    $('pause').textContent = s.paused ? 'Resume' : 'Pause';
    for (const b of document.querySelectorAll('#warps [data-warp]')) b.classList.toggle('on', Number(b.dataset.warp) === s.warp);
    const f = s.vessels.find((v) => v.name === s.focus);
    if (!f) return { focus: null, mode: null };
    if ($('focus').value !== s.focus) $('focus').value = s.focus;
    this.showKeys(s.focus);
    $('sundist').textContent = (f.sun_distance / kAu).toFixed(6) + ' AU';
    $('speed').textContent = (f.speed / 1000).toFixed(3) + ' km/s';
    $('spin').textContent = f.vrot.map((x) => x.toFixed(3)).join(' ') + ' °/s';
    const lines = f.lines || {};
    $('module').replaceChildren(...moduleRows(lines).map(([label, text, id]) => {
      const row = el('div', undefined, { className: 'row' });
      row.append(el('span', label), el('b', text, id ? { id } : {}));
      return row;
    }));
    return { focus: f, mode: lines.KROT || lines.KRTP || null };
  }

  showHello(h) {
    this.hello = h;
    this.keysClass = null;
    $('focus').replaceChildren(...h.vessels.map((v) => el('option', v.name, { value: v.name })));
    $('focus').value = h.focus;
    this.showKeys(h.focus);
    document.title = 'Vantor cockpit: ' + h.scenario;
  }

  // The key table of the focus vessel's class, when the class has one.
  showKeys(focus) {
    const cls = this.hello?.vessels.find((v) => v.name === focus)?.class ?? '';
    if (cls === this.keysClass) return;
    this.keysClass = cls;
    const table = this.hello?.keys?.[cls];
    const box = $('keys');
    if (!table) {
      box.replaceChildren(el('p', cls ? `no key table for ${cls}` : 'no focus vessel', { className: 'note' }));
      return;
    }
    const rows = el('table');
    for (const r of table.rows) {
      const tr = rows.insertRow();
      tr.insertCell().append(keyText(r.keys));
      tr.insertCell().append(keyText(r.effect));
    }
    box.replaceChildren(el('h3', `${table.title}, ${cls}`), rows);
    if (table.note) box.append(el('p', table.note, { className: 'note' }));
  }

  showScenarios(list) {
    $('scenarios').replaceChildren(...list.map((s) => el('option', s.name, { value: s.name, title: s.description })));
  }

  message(text, error) {
    $('message').textContent = text;
    $('message').className = error ? 'warn' : '';
  }

  banner(text) {
    $('banner').textContent = text;
    $('banner').hidden = false;
  }
}
