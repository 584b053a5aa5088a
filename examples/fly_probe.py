#!/usr/bin/python3
"""Fly the probe through vantor-sim serve's WebSocket: release it from the kick stage if it is
still carried, turn Sun pointing on, deploy the wings, and print the temperatures as they
stream.

    vantor-sim serve --port 8080 &
    examples/fly_probe.py ws://127.0.0.1:8080/ws --states 200

The state carries the focus vessel's scenario lines by name: lines["SOLP"]["panel_status"],
lines["KROT"]["bus_temp"], ... (docs/protocol.md). Uses Debian's python3-websockets. Exits 0
once the wings are deployed (SOLP panel_status 2) and Sun pointing is on, 1 if the states
printed end before that.
"""
import argparse
import asyncio
import json
import sys

import websockets

KEY_B, KEY_G, KEY_J = 0x30, 0x22, 0x24
PANEL_WORDS = ["stowed", "deploying", "deployed", "retracting", "turning back"]
PANEL_DEPLOYED = 2


def focus_vessel(state):
    return next(v for v in state["vessels"] if v["name"] == state["focus"])


async def press(ws, key):
    await ws.send(json.dumps({"type": "keydown", "key": key, "mods": []}))
    await ws.send(json.dumps({"type": "keyup", "key": key, "mods": []}))


async def next_state(ws):
    while True:
        msg = json.loads(await ws.recv())
        if msg["type"] == "state":
            return msg
        if msg["type"] == "error":
            print("server:", msg["message"], file=sys.stderr)


async def fly(url, states, warp):
    async with websockets.connect(url, max_size=2**24) as ws:
        hello = json.loads(await ws.recv())
        print(f"connected: {hello['scenario']}, vessels {[v['name'] for v in hello['vessels']]}")
        state = await next_state(ws)
        if "SOLP" not in focus_vessel(state)["lines"]:
            # The kick stage still carries the probe: J releases it as the vessel VantorCraft.
            await press(ws, KEY_J)
            while not any(v["name"] == "VantorCraft" for v in state["vessels"]):
                state = await next_state(ws)
            await ws.send(json.dumps({"type": "focus", "vessel": "VantorCraft"}))
            while state["focus"] != "VantorCraft":
                state = await next_state(ws)
        await ws.send(json.dumps({"type": "warp", "warp": warp}))
        await press(ws, KEY_B)  # Sun pointing on
        await press(ws, KEY_G)  # wings out
        for _ in range(states):
            state = await next_state(ws)
            lines = focus_vessel(state)["lines"]
            wings, mode = lines["SOLP"], lines["KROT"]
            print(f"t = {state['t']:9.2f} s  bus {mode['bus_temp']:7.2f} K  TPS {mode['tps_temp']:7.2f} K  "
                  f"wings {PANEL_WORDS[wings['panel_status']]} {wings['panel_proc'] * 100:3.0f} %  "
                  f"Sun pointing {mode['sunpoint_active']}")
            if wings["panel_status"] == PANEL_DEPLOYED and mode["sunpoint_active"] == 1:
                return 0
        return 1


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("url", help="the server's WebSocket, ws://HOST:PORT/ws (add ?token=T when it has one)")
    p.add_argument("--states", type=int, default=100, help="states to print")
    p.add_argument("--warp", type=float, default=10, help="time acceleration while printing")
    a = p.parse_args()
    sys.exit(asyncio.run(fly(a.url, a.states, a.warp)))


if __name__ == "__main__":
    main()
