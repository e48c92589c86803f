#!/usr/bin/env bash
# Sets up, builds and runs every test suite: the back-end's GoogleTest suite
# through CTest, the front-end's Vitest suite, the browser tests in Chromium
# and the window tests through WebKitWebDriver under Xvfb.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
set -e
ensure_packages
build_all
set +e

status=0
summary=()
run_suite() {
  local name="$1"; shift
  log "suite: $name"
  local out rc
  out="$(mktemp)"
  "$@" 2>&1 | tee "$out"
  rc="${PIPESTATUS[0]}"
  local line
  line="$(grep -E "$SUMMARY_PATTERN" "$out" | tail -n 3 | tr '\n' ' ')"
  summary+=("$name: $( [ "$rc" -eq 0 ] && echo passed || echo "FAILED ($rc)") ${line}")
  [ "$rc" -eq 0 ] || status=1
  rm -f "$out"
}

SUMMARY_PATTERN='tests passed|tests failed|Tests +[0-9]|Test Files|^# (pass|fail) |^Done [0-9]+ runs'
run_suite "back-end (CTest)" ctest --test-dir "$BUILD" --output-on-failure -j 2 --timeout 300

if [ -f "$ROOT/frontend/package.json" ]; then
  run_suite "front-end (Vitest)" bash -c "cd '$ROOT/frontend' && npx vitest run"
  if node -e "process.exit(require('$ROOT/frontend/package.json').scripts['test:browser']?0:1)"; then
    run_suite "browser (Chromium)" bash -c "cd '$ROOT/frontend' && npm run --silent test:browser"
  fi
fi
if [ -f "$ROOT/tablet/package.json" ] && node -e "process.exit(require('$ROOT/tablet/package.json').scripts.test?0:1)"; then
  run_suite "tablet page (Vitest)" bash -c "cd '$ROOT/tablet' && npm run --silent test"
  if node -e "process.exit(require('$ROOT/tablet/package.json').scripts['test:browser']?0:1)"; then
    run_suite "tablet page (Chromium)" bash -c "cd '$ROOT/tablet' && VT_TABLET_SERVER='$BUILD/tests/vt_tablet_server' npm run --silent test:browser"
  fi
fi

# libFuzzer's progress lines are left out of the log; its summary stays.
run_suite "CRM import fuzzing (libFuzzer, 60 s)" bash -c "set -o pipefail; bash '$ROOT/scripts/fuzz.sh' crm_import_fuzz 60 '$ROOT/build-fuzz' 2>&1 | grep -v -E '^#[0-9]+[[:space:]]'"
run_suite "CRM entry fuzzing (libFuzzer, 120 s)" bash -c "set -o pipefail; bash '$ROOT/scripts/fuzz.sh' crm_entry_fuzz 120 '$ROOT/build-fuzz' -max_len=8192 2>&1 | grep -v -E '^#[0-9]+[[:space:]]'"
run_suite "check-in request fuzzing (libFuzzer, 60 s)" bash -c "set -o pipefail; bash '$ROOT/scripts/fuzz.sh' ingressi_http_fuzz 60 '$ROOT/build-fuzz' -max_len=20000 2>&1 | grep -v -E '^#[0-9]+[[:space:]]'"

export VT_PROGRAM="$BUILD/ventora-studio" VT_WM_CLOSE="$BUILD/tests/vt_wm_close"
run_suite "window (WebKitWebDriver under Xvfb)" \
  xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 "$ROOT/tests/window/"

echo
echo "==> summary"
for s in "${summary[@]}"; do echo "    $s"; done
exit "$status"
