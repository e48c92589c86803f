#!/bin/sh
# Builds one fuzz target with clang 16 and libc++ and runs it for a bounded
# time (seconds, default 60) on a scratch copy of its seed corpus
# (fuzz/corpus/<name>) with its dictionary (fuzz/<name>.dict), where <name>
# is the target without "_fuzz". Further arguments go to libFuzzer. Needs the
# Debian packages clang-16, libc++-16-dev, libc++abi-16-dev and
# libfuzzer-16-dev.
#   scripts/fuzz.sh <target> [seconds] [build folder] [libFuzzer options...]
#   scripts/fuzz.sh crm_import_fuzz 60
#   scripts/fuzz.sh crm_entry_fuzz 120
#   scripts/fuzz.sh crm_entry_fuzz build   (build only)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?"usage: scripts/fuzz.sh <target> [seconds] [build folder] [libFuzzer options...]"}
seconds=${2:-60}
build=${3:-"$root/build-fuzz"}
mkdir -p "$build" && build=$(cd "$build" && pwd)
[ $# -gt 3 ] && shift 3 || shift $#
name=${target%_fuzz}
[ -d "$root/fuzz/corpus/$name" ] || { echo "fuzz.sh: no seed corpus fuzz/corpus/$name" >&2; exit 2; }
# VT_FUZZ_BUILT=1: the target is already built (runs side by side must not
# regenerate the same build folder at once).
if [ "${VT_FUZZ_BUILT:-0}" != 1 ]; then
  cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
  ninja -C "$build" "$target"
fi
# "build" as the time only builds the target.
[ "$seconds" = build ] && exit 0
# A scratch corpus, so the run never changes the seeds kept in the tree.
work="$build/corpus-$(echo "$name" | tr _ -)"
mkdir -p "$work"
cp "$root/fuzz/corpus/$name"/* "$work"/
cd "$build"
# AddressSanitizer with a small quarantine (16 MB instead of 256: freed
# memory still poisoned long enough to catch a use after free within an
# input, without touching a quarter of a gigabyte of cold pages) and five
# frames of each allocation's stack. Options set by the caller come after
# these and win.
export ASAN_OPTIONS="quarantine_size_mb=16:malloc_context_size=5${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
exec "./$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -dict="$root/fuzz/$name.dict" "$@" "$work"
