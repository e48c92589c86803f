#!/usr/bin/env bash
# The rate of a fuzz target as the test command runs it, against the same
# target at an earlier commit, side by side in one sitting. Both trees are
# built (the earlier one in a worktree of that commit, each with its own
# scripts/fuzz.sh), and every round runs both at once from their seed
# corpora for the same time, each with the libFuzzer options its own
# scripts/test.sh gives the target. Prints each round's inputs a second and
# their ratio, then the median ratio and the ratio of all the inputs the
# rounds ran (what runs of that length cover; a round's rate moves with the
# inputs its corpus happens to grow, so single rounds scatter).
#   bench/fuzz_rate.sh [commit] [seconds] [rounds] [target]
#   bench/fuzz_rate.sh 2a01637 60 3 crm_entry_fuzz
# VT_FUZZ_RATE_MODE:
#   alone   (default) the target alone, each tree on a core of its own;
#   tested  as the test command runs it: every fuzz target of the tree's
#           scripts/test.sh side by side, each tree on two cores of its own
#           (a CI machine has two), the rate of the named target printed.
# VT_FUZZ_RATE_SAME=1 gives the earlier tree today's options too, so that
# the ratio is that of the code alone.
# Needs what scripts/fuzz.sh needs (clang 16, libc++, libFuzzer), and 4 cores
# for the pinning (fewer: nothing is pinned).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-2a01637}
seconds=${2:-60}
rounds=${3:-3}
target=${4:-crm_entry_fuzz}
mode=${VT_FUZZ_RATE_MODE:-alone}
work=${VT_FUZZ_RATE_DIR:-"${TMPDIR:-/tmp}/vt-fuzz-rate"}
mkdir -p "$work"

# "target|options" for each fuzz run of a tree's test command.
runs_of() {
  sed -n '/^fuzz_runs=(/,/^)/p' "$1/scripts/test.sh" | grep -E '^[[:space:]]*"' \
    | sed -E 's/^[[:space:]]*"[^|]*\|([^|]+)\|[0-9]+\|([^"]*)".*/\1|\2/'
}
options_of() { runs_of "$1" | grep -E "^$2\|" | head -n 1 | cut -d'|' -f2; }

old="$work/base-$(git -C "$root" rev-parse --short "$base")"
[ -d "$old" ] || git -C "$root" worktree add --detach "$old" "$base" >/dev/null
now="$work/build-now"

targets=("$target")
[ "$mode" = tested ] && mapfile -t targets < <(runs_of "$root" | cut -d'|' -f1)
for t in "${targets[@]}"; do
  echo "building $t at $base and at the working tree" >&2
  bash "$old/scripts/fuzz.sh" "$t" build "$old/build-fuzz" >"$work/build-base.log" 2>&1 \
    || { cat "$work/build-base.log" >&2; exit 1; }
  bash "$root/scripts/fuzz.sh" "$t" build "$now" >"$work/build-now.log" 2>&1 \
    || { cat "$work/build-now.log" >&2; exit 1; }
done

cores=$(nproc)
pin() {  # pin <cores> command...
  if command -v taskset >/dev/null && [ "$cores" -ge 4 ]; then taskset -c "$1" "${@:2}"; else "${@:2}"; fi
}
if [ "$mode" = tested ]; then base_cores="$((cores - 4)),$((cores - 3))"; now_cores="$((cores - 2)),$((cores - 1))"
else base_cores=$((cores - 2)); now_cores=$((cores - 1)); fi

# One tree's side of a round: its targets at once on its cores, each with
# its own options (today's for the earlier tree under VT_FUZZ_RATE_SAME).
side() {  # side <tree> <build> <cores> <label> <round>
  local tree=$1 build=$2 on=$3 label=$4 r=$5 t opts
  for t in "${targets[@]}"; do
    opts=$(options_of "$tree" "$t")
    [ "${VT_FUZZ_RATE_SAME:-0}" = 1 ] && opts=$(options_of "$root" "$t")
    rm -rf "$build/corpus-$(echo "${t%_fuzz}" | tr _ -)"
    # shellcheck disable=SC2086
    VT_FUZZ_BUILT=1 pin "$on" bash "$tree/scripts/fuzz.sh" "$t" "$seconds" "$build" $opts \
      >"$work/run-$label-$t-$r.log" 2>&1 &
  done
  wait
}

rate() {  # inputs a second from libFuzzer's closing line
  grep -E '^#[0-9]+[[:space:]]+DONE' "$1" | tail -n 1 | sed -E 's/.*exec\/s: ([0-9]+).*/\1/'
}
inputs() {  # the inputs run, from the same line
  grep -E '^#[0-9]+[[:space:]]+DONE' "$1" | tail -n 1 | sed -E 's/^#([0-9]+).*/\1/'
}

echo "mode: $mode; $target's options: $base '$(options_of "$old" "$target")', now '$(options_of "$root" "$target")'" >&2
ratios=()
base_all=0
now_all=0
for r in $(seq 1 "$rounds"); do
  side "$old" "$old/build-fuzz" "$base_cores" base "$r" &
  side "$root" "$now" "$now_cores" now "$r" &
  wait
  b=$(rate "$work/run-base-$target-$r.log")
  n=$(rate "$work/run-now-$target-$r.log")
  ratio=$(awk -v b="$b" -v n="$n" 'BEGIN { printf "%.2f", (b > 0 ? n / b : 0) }')
  ratios+=("$ratio")
  base_all=$((base_all + $(inputs "$work/run-base-$target-$r.log")))
  now_all=$((now_all + $(inputs "$work/run-now-$target-$r.log")))
  printf 'round %d (%s): %s at %s %s inputs/s, now %s inputs/s, %s×\n' "$r" "$mode" "$target" "$base" "$b" "$n" "$ratio"
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 }
  END { printf "median: %.2f× over %d rounds\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), NR }'
# What a run covers in the same time: every round's inputs added up.
awk -v b="$base_all" -v n="$now_all" 'BEGIN { printf "in all: %s at %s %d inputs, now %d inputs, %.2f×\n", "'"$target"'", "'"$base"'", b, n, (b > 0 ? n / b : 0) }'
