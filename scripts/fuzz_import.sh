#!/bin/sh
# Builds the CRM import fuzz target with clang 16 and libc++ and runs it for
# a bounded time (seconds, default 60). Needs the Debian packages clang-16,
# libc++-16-dev, libc++abi-16-dev and libfuzzer-16-dev.
#   scripts/fuzz_import.sh [seconds] [build folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-"$root/build-fuzz"}
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
ninja -C "$build" crm_import_fuzz
# A scratch corpus, so the run never changes the seeds kept in the tree.
work="$build/corpus-crm-import"
mkdir -p "$work"
cp "$root"/fuzz/corpus/crm_import/* "$work"/
cd "$build"
exec ./crm_import_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -dict="$root/fuzz/crm_import.dict" "$work"
