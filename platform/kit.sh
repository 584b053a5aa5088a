#!/usr/bin/env bash
# kit.sh [--check]: the real simulator built from its kit, once per kit, in the cache; prints
# its folder. With --check, only says whether it can be built here (exit status 0 or 1).
#   VANTOR_PLATFORM_KIT    the kit (default: shared/platform beside the project, or beside its
#                          folder)
#   VANTOR_PLATFORM_CACHE  where builds are kept (default: ~/.cache/vantor/platform)
# The build is named after the kit's source archive, so another kit builds anew and this one
# never again; a build that did not finish is started over. The Wine prefix the platform runs
# in is made here too (about 700 MB, once). Exit status 1 with a message when the kit or a
# tool is missing.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=0
[ "${1:-}" = --check ] && check=1
kit=${VANTOR_PLATFORM_KIT:-}
if [ -z "$kit" ]; then
  for k in "$src/../shared/platform" "$src/../../shared/platform"; do
    [ -x "$k/build.sh" ] && kit=$k && break
  done
  kit=${kit:-$src/../shared/platform}
fi
cache=${VANTOR_PLATFORM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantor/platform}
archive=$(ls "$kit"/src/orbiter-*.tar.xz 2>/dev/null | head -n 1 || true)
if [ ! -x "$kit/build.sh" ] || [ -z "$archive" ]; then
  echo "kit.sh: no platform kit at $kit (set VANTOR_PLATFORM_KIT to the folder with build.sh and src/)" >&2
  exit 1
fi
for tool in wine wineboot x86_64-w64-mingw32-g++-posix ninja xz; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "kit.sh: $tool is missing: tools/setup-deps.sh installs it" >&2
    exit 1
  }
done
[ $check = 1 ] && exit 0
dest="$cache/kit-$(sha256sum "$archive" | cut -c1-12)"
if [ ! -f "$dest/.vantor-built" ]; then
  echo "kit.sh: building the platform from $kit into $dest (a few minutes, once per kit)" >&2
  rm -rf "$dest"
  mkdir -p "$dest"
  "$kit/build.sh" "$dest" "${JOBS:-$(nproc)}" >&2
  touch "$dest/.vantor-built"
fi
if [ ! -f "$dest/wineprefix/.vantor-ready" ]; then
  echo "kit.sh: making the Wine prefix in $dest/wineprefix (once)" >&2
  (
    export WINEPREFIX="$dest/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    wineboot -i >"$dest/wineboot.log" 2>&1 || true
    wineserver -w
  )
  touch "$dest/wineprefix/.vantor-ready"
fi
echo "$dest"
