// The focus vessel's HUD from its draw calls, over the 3D view, in the modules' colours.
import { withToken } from './url.js';

export class Hud {
  constructor(canvas) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.last = null;
    this.fontReady = false;
    const face = new FontFace('DejaVu Sans Mono', `url(${withToken('fonts/DejaVuSansMono.ttf')})`);
    face.load().then((f) => {
      document.fonts.add(f);
      this.fontReady = true;
      if (this.last) this.draw(this.last);
    }).catch(() => {});
  }
  resize(width, height) {
    const dpr = window.devicePixelRatio || 1;
    this.canvas.width = Math.round(width * dpr);
    this.canvas.height = Math.round(height * dpr);
    this.canvas.style.width = width + 'px';
    this.canvas.style.height = height + 'px';
    this.ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    if (this.last) this.draw(this.last);
  }
  draw(hud) {
    this.last = hud;
    const ctx = this.ctx;
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    ctx.font = `${hud.font_px}px "DejaVu Sans Mono", monospace`;
    ctx.textBaseline = 'alphabetic';
    for (const c of hud.calls) {
      ctx.fillStyle = c.colour;
      ctx.textAlign = c.align;
      ctx.fillText(c.text, c.x, c.y + hud.ascent_px);
    }
  }
}
