// The Sun distance and the two temperatures over simulated time (uPlot): a point at most
// every quarter second of wall time and half a second of flight, the last 2000 kept.
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';

const kMaxPoints = 2000;
const kAxisFont = '12px "DejaVu Sans Mono", monospace';
const kCharPx = 7.3; // [px] a character of kAxisFont

// The Sun axis as wide as its longest label, which has as many decimals as the ticks need.
function sunAxisSize(u, values) {
  const longest = values ? Math.max(0, ...values.map((v) => String(v).length)) : 6;
  return Math.ceil(longest * kCharPx) + 16;
}

// Sun distance ticks with as many decimals as their spacing needs, so that close ticks
// never read alike.
function sunTicks(vals) {
  const step = vals.length > 1 ? Math.abs(vals[1] - vals[0]) : 1;
  const decimals = Math.min(6, Math.max(0, Math.ceil(-Math.log10(step || 1))));
  return vals.map((v) => v.toFixed(decimals));
}

export class Plot {
  constructor(el) {
    this.data = [[], [], [], []];
    this.lastT = -Infinity;
    this.plot = new uPlot({
      width: 284, height: 180,
      series: [
        { label: 't [s]' },
        { label: 'Sun [Gm]', stroke: '#ffd24d', scale: 'au', value: (u, v) => (v == null ? '–' : v.toFixed(3)) },
        { label: 'bus [K]', stroke: '#66ff66', scale: 'K' },
        { label: 'TPS [K]', stroke: '#ff6666', scale: 'K' },
      ],
      axes: [
        { stroke: '#aab', font: kAxisFont },
        { scale: 'K', stroke: '#aab', font: kAxisFont },
        { scale: 'au', side: 1, stroke: '#ffd24d', font: kAxisFont, size: sunAxisSize, values: (u, vals) => sunTicks(vals) },
      ],
      scales: { x: { time: false } },
    }, this.data, el);
  }

  clear() {
    this.data.forEach((a) => (a.length = 0));
    this.lastT = -Infinity;
  }

  // A state's point: t [s], the Sun distance [m], the probe's mode line (null for a vessel
  // without temperatures).
  add(t, warp, sunDistance, mode) {
    if (t - this.lastT < Math.max(0.5, warp * 0.25) && t >= this.lastT) return;
    if (t < this.lastT) this.clear();
    this.lastT = t;
    this.data[0].push(t);
    this.data[1].push(sunDistance / 1e9);
    this.data[2].push(mode ? mode.bus_temp : null);
    this.data[3].push(mode ? mode.tps_temp : null);
    if (this.data[0].length > kMaxPoints) this.data.forEach((a) => a.shift());
    this.plot.setData(this.data);
  }
}
