#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own inside the build
# folder. The prefix is made once; concurrent first runs wait for each other.
set -euo pipefail
prog=$1
shift
build_dir=${LOBBYSTORE_WINE_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
  # Programs live in <build>/bin.
  build_dir=$(cd "$(dirname "$prog")/.." && pwd)
fi
export WINEPREFIX="$build_dir/wineprefix"
# Quiet, except for the loader: a missing or refused DLL is reported
# ("err:module:import_dll ..."), never a bare exit code. A WINEDEBUG of the
# caller's own wins.
export WINEDEBUG=${WINEDEBUG:--all,err+module}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/.ready" ]; then
  mkdir -p "$build_dir"
  exec 9>"$build_dir/.wineprefix.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.ready"
  fi
  flock -u 9
fi
exec wine "$prog" "$@"
