#!/usr/bin/python3
"""Fly the probe through vantor-sim serve's WebSocket: release it from the kick stage if it is
still carried, turn Sun pointing on, deploy the wings, and print the temperatures as they
stream.

    vantor-sim serve --port 8080 &
    examples/fly_probe.py ws://127.0.0.1:8080/ws --states 200

Uses Debian's python3-websockets. Exits 0 once the wings are deploying and Sun pointing is on.
"""
import argparse
import asyncio
import json
import sys

import websockets

KEY_B, KEY_G, KEY_J = 0x30, 0x22, 0x24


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
        if "SOLP" not in focus_vessel(state).get("module", {}):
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
        deploying = pointing = False
        for _ in range(states):
            state = await next_state(ws)
            lines = focus_vessel(state)["module"]
            panel = int(lines["SOLP"].split()[0])
            failure, _, sunpoint, bus, tps = lines["KROT"].split()
            deploying = deploying or panel in (1, 2)
            pointing = sunpoint == "1"
            print(f"t = {state['t']:9.2f} s  bus {float(bus):7.2f} K  TPS {float(tps):7.2f} K  "
                  f"wings {panel}  Sun pointing {sunpoint}")
        return 0 if deploying and pointing else 1


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("url", help="the server's WebSocket, ws://HOST:PORT/ws (add ?token=T when it has one)")
    p.add_argument("--states", type=int, default=100, help="states to print")
    p.add_argument("--warp", type=float, default=10, help="time acceleration while printing")
    a = p.parse_args()
    sys.exit(asyncio.run(fly(a.url, a.states, a.warp)))


if __name__ == "__main__":
    main()
