// What the user does, as commands through send(): the keyboard to the focus vessel's
// module, and the panel's buttons, lists and fields.
import { Keyboard } from './keys.js';

const $ = (id) => document.getElementById(id);

// Keys typed into the panel's own fields stay there.
function typing(e) {
  return e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement;
}

// paused() tells whether the flight is paused now, for the Pause button.
export function bindInput(send, paused) {
  const keyboard = new Keyboard(send);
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
  $('pause').addEventListener('click', () => send({ type: paused() ? 'resume' : 'pause' }));
  $('main-on').addEventListener('click', () => send({ type: 'thrust', group: 'MAIN', level: 1 }));
  $('main-off').addEventListener('click', () => send({ type: 'thrust', group: 'MAIN', level: 0 }));
  $('step').addEventListener('click', () => send({ type: 'step' }));
  $('focus').addEventListener('change', (e) => send({ type: 'focus', vessel: e.target.value }));
  $('save').addEventListener('click', () => send({ type: 'save', name: $('savename').value }));
  $('load').addEventListener('click', () => send({ type: 'load', scenario: $('scenarios').value }));
  for (const id of ['scene', 'hud']) $(id).addEventListener('pointerdown', () => $('view').focus());
  return keyboard;
}
