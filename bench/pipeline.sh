#!/usr/bin/env bash
# Training and classification speed: trains on the sample folders copied
# many times over, then times one --read D --classify M process per sample
# message. Prints messages per second and milliseconds per process.
# Usage: bench/pipeline.sh [copies]   (default 100: about 6000 messages)
set -euo pipefail
cd "$(dirname "$0")/.."

copies=${1:-100}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target chaffsift >/dev/null
cs=$PWD/build/chaffsift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((i = 0; i < copies; i++)); do cat sample/mail.mbox; done >"$work/mail.mbox"
for ((i = 0; i < copies; i++)); do cat sample/junk.mbox; done >"$work/junk.mbox"
messages=$(grep -c '^From ' "$work/mail.mbox" "$work/junk.mbox" |
  awk -F: '{ n += $2 } END { print n }')
bytes=$(cat "$work/mail.mbox" "$work/junk.mbox" | wc -c)

now() { date +%s.%N; }

start=$(now)
"$cs" --mail "$work/mail.mbox" --junk "$work/junk.mbox" --write "$work/dict"
end=$(now)
awk -v n="$messages" -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN {
  t = e - s
  printf "training: %d messages, %.1f MB in %.3f s: %.0f messages/s\n",
         n, b / 1e6, t, n / t
}'

runs=20
start=$(now)
for ((i = 0; i < runs; i++)); do
  for m in sample/messages/*.eml; do
    "$cs" --read "$work/dict" --classify "$m" >/dev/null || true
  done
done
end=$(now)
count=$((runs * $(ls sample/messages/*.eml | wc -l)))
awk -v n="$count" -v s="$start" -v e="$end" 'BEGIN {
  printf "classify: %d processes of --read D --classify M: %.2f ms each\n",
         n, (e - s) * 1000 / n
}'
