#!/usr/bin/env bash
# Sets up and starts ventora Studio: installs what is missing, builds the
# front-end and the back-end into build/, and starts build/ventora-studio.
#   scripts/start.sh            set up, build and start
#   scripts/start.sh --no-run   set up and build only
set -euo pipefail
source "$(dirname "$0")/lib.sh"

run=1
if [ "${1:-}" = "--no-run" ]; then run=0; shift; fi

ensure_packages
build_all
[ "$run" -eq 1 ] || exit 0

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "ventora Studio needs a display: none is set (DISPLAY and WAYLAND_DISPLAY are empty); run it in a desktop session or with: xvfb-run bash scripts/start.sh" >&2
  exit 1
fi
exec "$BUILD/ventora-studio" "$@"
