#!/usr/bin/env bash
# stage.sh DEST ROOT MODULES HOST_ROOT: the real simulator's tree for our flights, at ROOT.
#   DEST       the platform's build (platform/kit.sh), whose runtime files are linked, not copied
#   MODULES    our modules and the script driver, cross-built (*.dll; the driver goes to Plugin/)
#   HOST_ROOT  the host build's staged tree, for the vessel meshes its mesh generator makes
# The project's own data (vessel classes, scenarios) comes from data/ beside this script.
# Folders are real and files links, so a flight can add files (logs, saves) without touching
# the platform's build; Orbiter.cfg is a copy, as the platform rewrites it at start.
set -euo pipefail
dest=$1 root=$2 modules=$3 host_root=$4
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$dest/build"
[ -f "$build/Orbiter.exe" ] || { echo "stage.sh: no $build/Orbiter.exe: run platform/kit.sh" >&2; exit 1; }
[ -d "$host_root/Meshes/VantorCraft" ] || {
  echo "stage.sh: no meshes in $host_root/Meshes: build the host first (make build-run)" >&2; exit 1; }

rm -rf "$root"
mkdir -p "$root"
for f in "$build"/*.exe "$build"/*.dll "$build"/keymap.cfg; do ln -s "$f" "$root/"; done
# Orbiter.cfg is the platform's own, written at its first start.
[ -f "$build/Orbiter.cfg" ] && cp "$build/Orbiter.cfg" "$root/Orbiter.cfg"
for d in Config GravityModels Meshes Modules Scenarios Script Textures Flights Html Images; do
  [ -d "$build/$d" ] && cp -rs "$build/$d" "$root/$d"
done

# Phobos and Deimos come only as 32-bit modules the 64-bit platform cannot load; left to its
# integrator they turn Mars's position into NaN within minutes, and every vessel created or
# focused after that flies without gravity. The solar system is staged without them.
rm "$root/Config/Sol.cfg"
sed -e '/^Mars:Moon[0-9]* = \(Phobos\|Deimos\)[[:space:]]*$/d' "$build/Config/Sol.cfg" > "$root/Config/Sol.cfg"

# Ours replace, never write through, whatever links stand at their names.
put() { cp -r --remove-destination "$@"; }
mkdir -p "$root/Modules/Plugin" "$root/Config/Vessels" "$root/Meshes" "$root/Scenarios/Vantor"
for m in vantor_craft vantor_early vantor_stage; do put "$modules/$m.dll" "$root/Modules/"; done
put "$modules/vantor_driver.dll" "$root/Modules/Plugin/"
put "$src/data/Config/Vessels/." "$root/Config/Vessels/"
put "$host_root/Meshes/VantorCraft" "$host_root/Meshes/VantorEarly" "$root/Meshes/"
put "$src/data/Scenarios/Vantor/"*.scn "$root/Scenarios/Vantor/"
# Which build the tree links to, for the flights' Wine prefix.
echo "$dest" > "$root/.vantor-platform-dest"
echo "stage.sh: the platform's tree with our modules in $root" >&2
