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
  line="$(grep -E "$SUMMARY_PATTERN" "$out" | tail -n 8 | tr '\n' ' ')"
  summary+=("$name: $( [ "$rc" -eq 0 ] && echo passed || echo "FAILED ($rc)") ${line}")
  [ "$rc" -eq 0 ] || status=1
  rm -f "$out"
}

# The fuzz targets are built one after the other and then run side by side
# (each one process bounded by its own time), all in the background while the
# back-end, front-end and browser suites run; their logs are printed after
# those suites. libFuzzer's progress lines are left out, its summary stays.
# The CRM entry runs with libFuzzer's plain schedule (-entropic=0): with its
# ~30,000 features the entropic schedule keeps nearly all of them in its list
# of rare ones and searches that list for every feature of every input, which
# took most of each input's time; the target's own work and checks are the
# same either way. It also runs without libFuzzer's leak check after each
# input (-detect_leaks=0), which ran every input that ended with more
# allocations than frees (a cache that grew) a second time to look for a
# leak; LeakSanitizer's check at the end of the run still fails it on any
# leak, with the allocation's stack.
fuzz_runs=(
  "CRM import fuzzing (libFuzzer, 60 s)|crm_import_fuzz|60|"
  "CRM entry fuzzing (libFuzzer, 120 s)|crm_entry_fuzz|120|-max_len=8192 -entropic=0 -detect_leaks=0"
  "check-in request fuzzing (libFuzzer, 60 s)|ingressi_http_fuzz|60|-max_len=20000"
)
fuzz_dir="$(mktemp -d)"
log "fuzz targets: building and running in the background"
(
  for i in "${!fuzz_runs[@]}"; do
    IFS='|' read -r name target seconds opts <<<"${fuzz_runs[$i]}"
    if bash "$ROOT/scripts/fuzz.sh" "$target" build "$ROOT/build-fuzz" >"$fuzz_dir/build-$i" 2>&1; then
      touch "$fuzz_dir/built-$i"
    fi
  done
  for i in "${!fuzz_runs[@]}"; do
    [ -f "$fuzz_dir/built-$i" ] || continue
    IFS='|' read -r name target seconds opts <<<"${fuzz_runs[$i]}"
    ( set -o pipefail
      VT_FUZZ_BUILT=1 bash "$ROOT/scripts/fuzz.sh" "$target" "$seconds" "$ROOT/build-fuzz" $opts 2>&1 \
        | grep -v -E '^#[0-9]+[[:space:]]' >"$fuzz_dir/out-$i"
      echo "$?" >"$fuzz_dir/rc-$i" ) &
  done
  wait
) </dev/null &
fuzz_pid=$!

# CTest's list of failed tests ("  42 - Suite.Case (Failed)") goes into the
# summary too, so a failure is named where the run ends.
SUMMARY_PATTERN='tests passed|tests failed|Tests +[0-9]|Test Files|^# (pass|fail) |^Done [0-9]+ runs|^[[:space:]]+[0-9]+ - .+ \([A-Za-z ]+\)$'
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

wait "$fuzz_pid"
for i in "${!fuzz_runs[@]}"; do
  IFS='|' read -r name target seconds opts <<<"${fuzz_runs[$i]}"
  if [ ! -f "$fuzz_dir/built-$i" ]; then
    log "building $target failed"
    cat "$fuzz_dir/build-$i"; summary+=("$name: FAILED (build)"); status=1
    continue
  fi
  log "suite: $name"
  cat "$fuzz_dir/out-$i"
  rc="$(cat "$fuzz_dir/rc-$i" 2>/dev/null || echo 1)"
  line="$(grep -E "$SUMMARY_PATTERN" "$fuzz_dir/out-$i" | tail -n 3 | tr '\n' ' ')"
  summary+=("$name: $( [ "$rc" -eq 0 ] && echo passed || echo "FAILED ($rc)") ${line}")
  [ "$rc" -eq 0 ] || status=1
done
rm -rf "$fuzz_dir"

# The virtual display never resets: by default Xvfb resets whenever its last
# client leaves, as it does between two window tests, and a program starting
# during that moment cannot open the display. A test that hangs fails after
# ten minutes, and the suite as a whole is bounded too.
export VT_PROGRAM="$BUILD/ventora-studio" VT_WM_CLOSE="$BUILD/tests/vt_wm_close"
run_suite "window (WebKitWebDriver under Xvfb)" \
  timeout --kill-after=30 45m xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  node --test --test-concurrency=1 --test-timeout=600000 "$ROOT/tests/window/"

echo
echo "==> summary"
for s in "${summary[@]}"; do echo "    $s"; done
exit "$status"
