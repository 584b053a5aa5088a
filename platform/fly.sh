#!/usr/bin/env bash
# fly.sh ROOT OUT SCENARIO SCRIPT FRAME END: one flight in the real simulator.
#   ROOT      the staged tree (platform/stage.sh); the flight runs in a copy of its own under OUT
#   OUT       receives final.scn (the state at the end), Orbiter.log and any saves (saves/)
#   SCENARIO  a .scn file; SCRIPT a vantor-sim script (or an empty file), played by the driver
#   FRAME     the fixed frame length [s], multiplied by the time acceleration as in vantor-sim
#   END       frames start while t < END [s], as vantor-sim run --until END
# The platform's build (for its Wine prefix) is the one the tree was staged from, or
# VANTOR_PLATFORM_DEST. Exit status 0; 1 when the platform crashed or wrote no final state (its
# log and what it printed are in OUT).
set -euo pipefail
root=$1 out=$2 scenario=$3 script=$4 frame=$5 end=$6
VANTOR_PLATFORM_DEST=${VANTOR_PLATFORM_DEST:-$(cat "$root/.vantor-platform-dest" 2>/dev/null || true)}
: "${VANTOR_PLATFORM_DEST:?is not set, and the tree does not say which build it came from}"
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
run="$out/root"
cp -rs "$(cd "$root" && pwd)/." "$run/"
# The files the platform writes are its own here.
if [ -f "$root/Orbiter.cfg" ]; then rm "$run/Orbiter.cfg" && cp "$root/Orbiter.cfg" "$run/Orbiter.cfg"; fi
mkdir -p "$run/Scenarios/Case"
cp "$scenario" "$run/Scenarios/Case/case.scn"
cp "$script" "$out/case.script"

export WINEPREFIX="$VANTOR_PLATFORM_DEST/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export VANTOR_DRIVER_SCRIPT="$out/case.script"
# The platform stops after the frame that reaches END; one that would start within 1e-9 s of
# it does not start in vantor-sim either.
stop=$(awk -v e="$end" 'BEGIN { printf "%.17g", e - 5e-10 }')
set +e
(cd "$run" && wine Orbiter.exe '--scenariox=Case\case' "--fixedstep=$frame" "--maxsimtime=$stop" \
  --plugin=vantor_driver >"$out/platform.out" 2>&1)
status=$?
set -e
cp "$run/Orbiter.log" "$out/Orbiter.log" 2>/dev/null || true
state="$run/Scenarios/(Current state).scn"
mkdir -p "$out/saves"
find "$run/Scenarios" -maxdepth 1 -type f -name '*.scn' ! -name '(Current state).scn' -exec cp {} "$out/saves/" \;
if grep -q 'Unhandled' "$out/platform.out" || [ ! -f "$state" ]; then
  echo "fly.sh: the platform crashed or wrote no final state (exit status $status); see $out/platform.out" >&2
  exit 1
fi
cp "$state" "$out/final.scn"
rm -rf "$run"
