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

# jq: best of three, processor time (user + system), like the program's own
# figure, so that other work on the machine does not skew the ratio.
best=""
for _ in 1 2 3; do
  /usr/bin/time -f "%U %S" -o "$work/time" jq -c . "$body" >/dev/null
  cpu=$(awk '{ print $1 + $2 }' "$work/time")
  best=$(awk -v a="$cpu" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
jq_mbs=$(awk -v b="$bytes" -v s="$best" 'BEGIN { printf "%.1f", b / 1e6 / (s > 0 ? s : 0.01) }')

echo "body:  $bytes bytes"
echo "pn:    $ours MB/s (decode, validate, encode; processor time)"
echo "jq -c: $jq_mbs MB/s (processor time)"
awk -v a="$ours" -v b="$jq_mbs" 'BEGIN { printf "ratio: %.1fx\n", a / b }'
