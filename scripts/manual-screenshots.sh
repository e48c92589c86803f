#!/usr/bin/env bash
# Takes the manual's seven screenshots from the built test program under a
# 1600x1000 X screen and writes them as WebP to frontend/public/manuale/img/.
# Build first: the front-end (npm run build in frontend/) and the targets
# ventora-studio and ventora-studio-test. The images are committed; the build
# embeds the committed files and never runs this script.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for tool in xvfb-run cwebp webpinfo WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$ROOT/build/tests/ventora-studio-test" ] || { echo "build the target ventora-studio-test first" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$ROOT/tests/window/manual/screenshots.mjs" "$@"
