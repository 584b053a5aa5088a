#!/usr/bin/env bash
# addon.sh ROOT ZIP: the add-on as the real simulator lays it out, from the staged tree ROOT
# (platform/stage.sh): Modules/ (the three modules, built with MinGW-w64 against its SDK),
# Config/Vessels/, Meshes/ and Scenarios/Vantor/, in a zip to unpack over the simulator's folder.
set -euo pipefail
root=$(cd "$1" && pwd) zip=$2
for m in vantor_craft vantor_early vantor_stage; do
  [ -f "$root/Modules/$m.dll" ] || { echo "addon.sh: no $root/Modules/$m.dll: make platform first" >&2; exit 1; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Modules" "$stage/Config/Vessels" "$stage/Meshes" "$stage/Scenarios/Vantor"
cp "$root"/Modules/vantor_{craft,early,stage}.dll "$stage/Modules/"
cp -rL "$root"/Config/Vessels/Vantor* "$stage/Config/Vessels/"
cp -rL "$root"/Meshes/Vantor* "$stage/Meshes/"
cp -L "$root"/Scenarios/Vantor/*.scn "$stage/Scenarios/Vantor/"
mkdir -p "$(dirname "$zip")"
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip Modules Config Meshes Scenarios)
echo "addon.sh: $zip" >&2
