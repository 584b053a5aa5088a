// Browser key codes onto the simulator's scan codes (PC keyboard numbering) and the held
// set. Each module's keys, for the panel, come from the server's hello.
const letters = {
  A: 0x1e, B: 0x30, C: 0x2e, D: 0x20, E: 0x12, F: 0x21, G: 0x22, H: 0x23, I: 0x17, J: 0x24, K: 0x25, L: 0x26, M: 0x32,
  N: 0x31, O: 0x18, P: 0x19, Q: 0x10, R: 0x13, S: 0x1f, T: 0x14, U: 0x16, V: 0x2f, W: 0x11, X: 0x2d, Y: 0x15, Z: 0x2c,
};

export const scanCodes = {
  ShiftLeft: 0x2a, ShiftRight: 0x36, ControlLeft: 0x1d, ControlRight: 0x9d,
  Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07, Digit7: 0x08, Digit8: 0x09,
  Digit9: 0x0a, Digit0: 0x0b,
  Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d,
  NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
  NumpadEnter: 0x9c, NumpadDivide: 0xb5, NumpadMultiply: 0x37,
};
for (const [l, c] of Object.entries(letters)) scanCodes['Key' + l] = c;

export const modifierCodes = new Set([0x2a, 0x36, 0x1d, 0x9d]);

// Tracks held keys and turns browser events into protocol messages through send().
export class Keyboard {
  constructor(send) {
    this.send = send;
    this.held = new Set();
  }
  mods(except) {
    return [...this.held].filter((c) => modifierCodes.has(c) && c !== except);
  }
  down(code) {
    const sc = scanCodes[code];
    if (sc === undefined) return false;
    if (!this.held.has(sc)) {
      this.held.add(sc);
      this.send({ type: 'held', keys: [...this.held] });
    }
    this.send({ type: 'keydown', key: sc, mods: this.mods(sc) });
    return true;
  }
  up(code) {
    const sc = scanCodes[code];
    if (sc === undefined) return false;
    this.send({ type: 'keyup', key: sc, mods: this.mods(sc) });
    if (this.held.delete(sc)) this.send({ type: 'held', keys: [...this.held] });
    return true;
  }
  releaseAll() {
    if (this.held.size === 0) return;
    this.held.clear();
    this.send({ type: 'held', keys: [] });
  }
}
