#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/). Run from anywhere;
the seeds are small on purpose: libFuzzer grows its own corpus from them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "corpus")

CLASSES = ["VantorCraft/vantor_craft", "VantorEarly/vantor_early", "VantorCraft/vantor_stage"]


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def whole(cls, block):
    return ("BEGIN_DESC\nseed\nEND_DESC\n\nBEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60310.5\nEND_ENVIRONMENT\n\n"
            "BEGIN_FOCUS\n  Ship P\nEND_FOCUS\n\nBEGIN_SHIPS\nP:%s\n  STATUS Orbiting Sun\n"
            "  RPOS 74798935345.000 0.000 0.000\n  RVEL 0.0000 0.0000 42122.0000\n"
            "  AROT 0.000000 90.000000 0.000000\n  VROT 0.500000 0.000000 0.000000\n%sEND\nEND_SHIPS\n") % (cls, block)


# Scenario loader: byte 0 = module + 3 * whole-file, byte 1 = frames.
scenario_blocks = {
    0: ["  SOLP 2 0.7312 0 0.2500 1 0.4000\n  LDMA 1 0.5000 0 0.0000\n  KROT 0 1 0 293.1235 400.0000\n",
        "  KROT 1 0 0 600.0000 400.0000\n",
        "  solp 1\n  krotX 0 0 1 nan 1e999\n  SOLP 3 0.5 x 1\n  LDMA\t2\t1.0\t2\t1.0\n",
        "  KROT 0 0 0 -5 2000000\n  PRPLEVEL 0:0.500000\n  THLEVEL 0:1.000000\n"],
    1: ["  ANTS 1 0.2000 1 0.3000 2 1.0000\n  FPMA 1 0.5000 1 0.6671\n  KRTP 0 0 1 293.0000 293.0000\n",
        "  KRTP 1 0 0 600.0000 400.0000\n",
        "  ants 3 inf 1 0.5\n  FPMA 1 -0.5 1 2.0\n  KRTP 0 1 1 0x1p9 1e400\n"],
    2: ["  ENST 1 0\n", "  ENST 2 1\n", "  enst 1\n  ENST x 1\n  ENST 99999999999 1\n  PRPLEVEL 0:0.100000 1:1.000000\n"],
}
for m, blocks in scenario_blocks.items():
    for k, block in enumerate(blocks):
        write("scenario", "block_%d_%d" % (m, k), bytes([m, 8 if k % 2 == 0 else 0]) + block.encode())
        write("scenario", "whole_%d_%d" % (m, k), bytes([m + 3, 4]) + whole(CLASSES[m], block).encode())
write("scenario", "host_lines", bytes([0, 2]) + b"  STATUS Orbiting Earth\n  RPOS 7000000.0 0 0\n  RVEL 0 0 7500\n"
      b"  AROT 10 -20 30\n  VROT 1 2 3\n  RPOS nan 0 0\n")
write("scenario", "two_ships", bytes([3, 3]) + whole(CLASSES[2], "  ENST 0 0\n").replace(
    "END\nEND_SHIPS", "END\nQ:VantorEarly/vantor_early\n  STATUS Orbiting Sun\n  RPOS 1e11 0 0\nEND\nEND_SHIPS").encode())

# Keys: byte 0 = module, then state bytes (status/fraction pairs), then operations.
G, K, V, B, J, NUM5 = 0, 1, 2, 3, 5, 4  # indices into the fuzzer's known-key table


def press(key_index, mods=0):
    return bytes([0, key_index, mods])


def steps(n):
    return bytes([4, n])


keys_state = bytes([2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 2])  # all stowed, modes off
write("keys", "craft_deploy", bytes([0]) + keys_state + press(G) + steps(15) + press(K) + press(V) + steps(15)
      + press(G) + steps(3) + press(G) + steps(15))
write("keys", "craft_modes", bytes([0]) + keys_state + press(B) + steps(10) + press(NUM5, 1) + steps(10)
      + bytes([3, 1, 2, 0x7E, 0x4F]) + steps(15) + press(B, 4))
write("keys", "craft_failed", bytes([0]) + bytes([2] * 12) + bytes([3, 2, 2]) + press(G) + press(NUM5, 2) + steps(3))
write("keys", "early_all", bytes([1]) + keys_state + press(G) + press(K) + press(V) + steps(15) + press(V)
      + steps(15) + press(V) + press(B) + press(NUM5, 2))
write("keys", "stage_release", bytes([2, 3, 2]) + press(J) + steps(3) + bytes([6, 1]) + press(G) + press(B)
      + steps(15) + bytes([7, 0, 255]) + steps(15))
write("keys", "stage_burn", bytes([2, 3, 2]) + bytes([7, 0, 255]) + steps(15) + bytes([2, 1, 5, 0, 2, 0x2A, 0x80])
      + steps(15) + press(J, 8))
write("keys", "direct_events", bytes([0]) + keys_state + bytes([2, 0, 0xFF, 0xFF, 0, 3, 0x2A, 0x80, 0x1D, 0x01,
                                                                0x4C, 0xFF]) + steps(2)
      + bytes([2, 1, 0x22, 1, 0]) + steps(2))


# HUD: byte 0 = module, W and H (u16 little end), frames, distance step, then numbers.
def num_int(v):
    return bytes([0, (v + 16) & 0xFF])


def num_fix(v):
    return bytes([1]) + struct.pack("<H", int(round(v * 100)))


def num_f64(v):
    return bytes([2]) + struct.pack("<d", v)


def hud(m, w, h, frames, dist, numbers):
    return bytes([m]) + struct.pack("<HH", w, h) + bytes([frames, dist]) + b"".join(numbers)


craft_nums = [num_int(0), num_fix(0), num_int(0), num_fix(0), num_int(0), num_fix(0),
              num_int(0), num_fix(0), num_int(0), num_fix(0),
              num_int(0), num_int(0), num_int(0), num_fix(293), num_fix(293)]
hot = [num_int(2), num_fix(0.7), num_int(0), num_fix(0.25), num_int(1), num_fix(0.4),
       num_int(0), num_fix(0), num_int(0), num_fix(0),
       num_int(0), num_int(1), num_int(1), num_f64(313.0), num_f64(2313.0)]
write("hud", "craft_1024x768", hud(0, 1024, 768, 2, 32, craft_nums))
write("hud", "craft_1920x1080_hot", hud(0, 1920, 1080, 5, 1, hot))
write("hud", "craft_tiny", hud(0, 1, 1, 1, 63, craft_nums))
write("hud", "early_wide", hud(1, 2560, 1080, 3, 20, craft_nums))
write("hud", "early_extreme", hud(1, 8192, 8192, 7, 0, hot[:13] + [num_f64(1e300), num_f64(-1e300)]))
write("hud", "stage_1024x768", hud(2, 1024, 768, 1, 32, [num_int(0), num_int(0)]))
write("hud", "stage_released", hud(2, 1280, 720, 4, 32, [num_int(2), num_int(1)]))
write("hud", "zero_size", hud(2, 0, 0, 0, 0, [num_int(1), num_int(0)]))


# Script language: the script's text, then each --do text after a NUL; a first byte 0x01 makes
# the whole input one script.
SCENARIOS = os.path.join(HERE, "..", "..", "data", "Scenarios", "Vantor")
for name in sorted(os.listdir(SCENARIOS)):
    if name.endswith(".script"):
        with open(os.path.join(SCENARIOS, name), encoding="utf-8") as f:
            write("script", "bundled_" + name[:-len(".script")].lower(), f.read())
script_seeds = {
    "every_command": "0 key b\n0 KEY rshift+ctrl+0x22\n0.5 hold shift+numpad1+numpad3 1e-3\n2 thrust pitchup 0.5\n"
                     "2 visual ON\n2 visual off\n3 hud page.txt\n3 hud page.png\n1e3 warp 1e-3\n# comment\n\t  \r\n"
                     "4 focus Stage # trailing comment\n4 focus name#hash\n4 save end.scn\n",
    "script_and_dos": "0 key G\n1 key K\n\x005 key B\x006 key SHIFT+NUMPAD5\x000 warp 10",
    "same_times": "5 key B\x002 key G\x005 key K\n5 key V\n2 thrust MAIN 1\x000 warp 2",
    "nul_in_script": "\x010 key B\n1 focus A\x00B\n",
    "extremes": "1e308 hold B 1e308\n-0 key B\n0x10 key B\n",
    "refused_modifier_only": "0 key SHIFT\n",
    "refused_do_nan": "1 key B\x00nan key B",
    "refused_code": "0 key 0x100\n",
    "refused_level": "0 thrust MAIN 1.0000001\n",
    "refused_hold": "0 hold B 0\n",
    "refused_save": "0 save dir/\n",
}
for name, text in script_seeds.items():
    write("script", name, text)
