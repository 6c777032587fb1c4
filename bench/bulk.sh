#!/bin/sh
# Bulk-body throughput against jq: generates a bulk send body of 20000
# messages with full settings and targets, then measures in the same run
# the plug-in's decode + validate + encode and `jq -c .` over that file.
#
#   bench/bulk.sh [BUILD_DIR]   (default: build-bench, an optimised build)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build-bench"}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target pn-bench-bulk >/dev/null
bench=$(find "$build" -name pn-bench-bulk -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
body="$work/bulk.json"
"$bench" generate "$body" 20000
bytes=$(wc -c <"$body")

ours=$("$bench" run "$body" 3)

# jq: best of three, wall clock.
best_ns=0
for _ in 1 2 3; do
  start=$(date +%s%N)
  jq -c . "$body" >/dev/null
  ns=$(($(date +%s%N) - start))
  if [ "$best_ns" -eq 0 ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
done
jq_mbs=$(awk -v b="$bytes" -v ns="$best_ns" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }')

echo "body:  $bytes bytes"
echo "pn:    $ours MB/s (decode, validate, encode)"
echo "jq -c: $jq_mbs MB/s"
awk -v a="$ours" -v b="$jq_mbs" 'BEGIN { printf "ratio: %.1fx\n", a / b }'
