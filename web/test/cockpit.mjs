// The page in a real browser: Debian's Chromium headless (WebGL through SwiftShader) driven by
// playwright-core, against a vantor-sim serve started here on a free loopback port.
//   node cockpit.mjs VANTOR_SIM ROOT OUTDIR
// Screenshots stay in OUTDIR. Exit status 0 when every check passed.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [exe, root, out] = process.argv.slice(2);
if (!exe || !root || !out) {
  console.error('usage: node cockpit.mjs VANTOR_SIM ROOT OUTDIR');
  process.exit(2);
}
if (!existsSync(join(root, 'web', 'index.html'))) {
  console.error(`the page is not staged in ${root}/web (make test or make serve builds it)`);
  process.exit(77);
}
mkdirSync(out, { recursive: true });
const saves = mkdtempSync(join(tmpdir(), 'vantor-saves-'));
let passed = 0, failed = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  ok ? passed++ : failed++;
}
async function until(f, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 100));
  }
}

function which(name) {
  try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { return ''; }
}

// The Keys section shows the hello's table of the class, row by row (the key texts without
// their marks), and a key of that class among its <kbd>s.
function keysShownIn(page) {
  return (cls, key) => until(() => page.evaluate(([cls, key]) => {
    const table = window.vantor.hello?.keys?.[cls];
    const box = document.getElementById('keys');
    if (!table || !box.querySelector('h3')?.textContent.includes(cls)) return false;
    const rows = [...box.querySelectorAll('tr')].map((tr) => [...tr.cells].map((c) => c.textContent));
    const want = table.rows.map((r) => [r.keys.replaceAll('`', ''), r.effect.replaceAll('`', '')]);
    const kbds = [...box.querySelectorAll('kbd')].map((k) => k.textContent);
    return JSON.stringify(rows) === JSON.stringify(want) && kbds.includes(key);
  }, [cls, key]), 'keys', 10000);
}

// The perihelion probe under a name that is markup: the page must show it as text.
const kMarkupName = '<img/src=x/onerror=window.pwned=1>';
function markupScenario() {
  const text = readFileSync(join(root, 'Scenarios', 'Vantor', 'Perihelion.scn'), 'utf8')
    .replace(/^(\s*Ship )VantorCraft$/m, `$1${kMarkupName}`)
    .replace(/^VantorCraft:/m, `${kMarkupName}:`);
  if (!text.includes(`${kMarkupName}:VantorCraft/vantor_craft`)) throw new Error('the probe was not renamed');
  const file = join(saves, 'markup-name.scn');
  writeFileSync(file, text);
  return file;
}

async function main() {
  const server = spawn(exe, ['serve', markupScenario(), '--root', root, '--port', '0', '--saves', saves], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/http:\/\/127\.0\.0\.1:\d+\/\S*/);
      if (m) resolve(m[0]);
    });
    server.on('exit', (c) => reject(new Error('server exited with ' + c)));
    setTimeout(() => reject(new Error('no URL printed')), 10000);
  });
  const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: which('chromium') || '/usr/bin/chromium', headless: true, args });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    page.on('pageerror', (e) => console.log('page error:', e.message));
    const keysShown = keysShownIn(page);
    await page.goto(url);
    check(await until(() => page.evaluate(() => !!(window.vantor && window.vantor.state))), 'the page loads and streams states');
    const shown = await page.evaluate(() => ({
      option: document.querySelector('#focus option')?.textContent,
      images: document.querySelectorAll('#panel img').length,
      pwned: window.pwned,
    }));
    check(shown.option === kMarkupName && shown.images === 0 && shown.pwned === undefined,
      `a vessel named ${kMarkupName} shows as that text, not as markup (${JSON.stringify(shown)})`);
    check(await keysShown('VantorCraft/vantor_craft', 'G'), 'the Keys section shows the probe\'s key table, from the hello');
    // The meshes arrive over HTTP and the view draws them when they have: try for a while.
    await page.locator('#view').focus();
    const litShare = async () => {
      const shot = await page.locator('#scene').screenshot({ path: join(out, 'view.png') });
      return page.evaluate(async (b64) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width; c.height = img.height;
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        const w = img.width, h = img.height;
        const d = ctx.getImageData(Math.round(w * 0.35), Math.round(h * 0.3), Math.round(w * 0.3), Math.round(h * 0.4)).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) n++;
        return n / (d.length / 4);
      }, shot.toString('base64'));
    };
    let lit = 0;
    await until(async () => (lit = await litShare()) > 0.02, 'probe', 30000);
    check(lit > 0.02, `the probe shows in the middle of the view (${(lit * 100).toFixed(1)} % of its pixels lit)`);

    // "Solar Flux" drawn in the HUD's colour where its draw call puts it.
    await until(() => page.evaluate(() => !!window.vantor.hud), 'hud', 20000);
    const flux = await page.evaluate(() => {
      const c = document.getElementById('hud');
      const ctx = c.getContext('2d');
      // The last HUD message the page drew is kept by the Hud object; find its flux call.
      const last = window.vantor.hud;
      if (!last) return null;
      const call = last.calls.find((k) => k.text.startsWith('Solar Flux'));
      if (!call) return null;
      const dpr = window.devicePixelRatio || 1;
      const w = Math.ceil(ctx.measureText(call.text).width || 200);
      const d = ctx.getImageData(call.x * dpr, call.y * dpr, w * dpr, last.font_px * 1.3 * dpr).data;
      const want = [1, 3, 5].map((i) => parseInt(call.colour.slice(i, i + 2), 16));
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (d[i + 3] > 200 && Math.abs(d[i] - want[0]) < 40 && Math.abs(d[i + 1] - want[1]) < 40 && Math.abs(d[i + 2] - want[2]) < 40) n++;
      return { n, colour: call.colour };
    });
    check(flux && flux.n > 20, `the HUD shows "Solar Flux" in its colour ${flux && flux.colour} (${flux && flux.n} pixels)`);
    await page.screenshot({ path: join(out, 'cockpit.png') });

    // G through the keyboard: the perihelion probe has its wings out, so G starts stowing them.
    const wingsBefore = await page.textContent('#wings');
    await page.keyboard.press('KeyG');
    const wingsAfter = await until(async () => {
      const t = await page.textContent('#wings');
      return t !== wingsBefore ? t : null;
    }, 'wings');
    check(!!wingsAfter, `G changes the wings in the panel: "${wingsBefore}" -> "${wingsAfter}"`);

    // B off (Sun pointing would fight the wheels), then Shift+keypad 8 held turns the probe.
    await page.keyboard.press('KeyB');
    await page.waitForTimeout(300);
    const spin0 = await page.textContent('#spin');
    await page.keyboard.down('Shift');
    await page.keyboard.down('Numpad8');
    const spin1 = await until(async () => {
      const t = await page.textContent('#spin');
      return t !== spin0 && /[1-9]/.test(t) ? t : null;
    }, 'spin', 20000);
    await page.keyboard.up('Numpad8');
    await page.keyboard.up('Shift');
    check(!!spin1, `Shift+keypad 8 turns the probe: ${spin0} -> ${spin1}`);

    await page.click('#warps [data-warp="100"]');
    check(await until(() => page.evaluate(() => window.vantor.state.warp === 100)), 'the 100× button sets warp 100');
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(out, 'cockpit-warp.png') });

    await page.fill('#savename', 'browser-test');
    await page.click('#save');
    const saved = await until(() => existsSync(join(saves, 'browser-test.scn')), 'save');
    check(!!saved && readFileSync(join(saves, 'browser-test.scn'), 'utf8').includes('BEGIN_SHIPS'), 'Save writes the scenario into the saves folder');

    // The mission: the stage with the probe on it.
    await page.selectOption('#scenarios', 'Vantor/Mission');
    await page.click('#load');
    check(await until(() => page.evaluate(() => window.vantor.hello && window.vantor.hello.scenario === 'Vantor/Mission')), 'Load switches to Vantor/Mission');
    check(await keysShown('VantorCraft/vantor_stage', 'J'), 'the Keys section follows the focus to the stage\'s table');
    await page.waitForTimeout(2000);
    await page.screenshot({ path: join(out, 'cockpit-stage.png') });

    // J releases the probe; with the focus on it, G deploys its wings: SOLP panel_status
    // reaches 2 by name in the state, and the panel says so.
    await page.locator('#view').focus();
    await page.keyboard.press('KeyJ');
    check(await until(() => page.evaluate(() => window.vantor.hello.vessels.some((v) => v.name === 'VantorCraft'))), 'J releases the probe as VantorCraft');
    await page.selectOption('#focus', 'VantorCraft');
    check(await until(() => page.evaluate(() => window.vantor.state.focus === 'VantorCraft')), 'the focus list moves the focus to the probe');
    check(await keysShown('VantorCraft/vantor_craft', 'G'), 'the Keys section follows the focus to the probe\'s table');
    await page.locator('#keys').screenshot({ path: join(out, 'keys-probe.png') });
    await page.click('#warps [data-warp="100"]');
    await page.locator('#view').focus();
    await page.keyboard.press('KeyG');
    const solp = await until(() => page.evaluate(() => {
      const s = window.vantor.state;
      const f = s.vessels.find((v) => v.name === s.focus);
      return f && f.lines.SOLP && f.lines.SOLP.panel_status === 2 ? f.lines.SOLP : null;
    }));
    check(!!solp && Number.isInteger(solp.panel_status) && typeof solp.panel_proc === 'number',
      `G deploys the released probe's wings: SOLP ${JSON.stringify(solp)}`);
    const wings = await until(async () => {
      const t = await page.textContent('#wings');
      return t.startsWith('deployed') ? t : null;
    }, 'wings deployed', 10000);
    check(!!wings, `the panel shows the wings deployed ("${wings}")`);
    await page.screenshot({ path: join(out, 'cockpit-released.png') });
  } finally {
    await browser.close();
    server.kill('SIGTERM');
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
