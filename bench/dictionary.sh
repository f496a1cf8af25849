#!/usr/bin/env bash
# Benchmark of the binary dictionary file: builds chaffsift as the project does,
# makes a dictionary of 1,000,000 words (the same bytes on every run), and
# prints, measured in this run:
#   time of --read D / time of cat D            (target: at most 10)
#   time of --read D --write D2 / time of cat D (target: at most 20)
#   peak resident memory of --read D / size of D (target: at most 4)
# Times are the best of several runs on a warm page cache.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x /usr/bin/time ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq time
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHAFFSIFT_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target chaffsift >/dev/null
cs=build-bench/chaffsift
work=build-bench/dictionaryBench
mkdir -p "$work"
csv=$work/words.csv
dict=$work/words.bin

# A million distinct made-up words.
if [ ! -s "$dict" ]; then
  awk -v n=1000000 -f bench/madeUpWord.awk -f bench/madeUpWords.awk >"$csv"
  "$cs" --csvread "$csv" --write "$dict"
fi

# Best wall time in seconds of a command over several runs.
best() {
  local bestNs="" start end ns
  for _ in 1 2 3 4 5 6 7; do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$bestNs" ] || [ "$ns" -lt "$bestNs" ]; then
      bestNs=$ns
    fi
  done
  echo "$bestNs"
}

catOnce() { cat "$dict" >/dev/null; }
readOnce() { "$cs" --read "$dict"; }
readWriteOnce() { "$cs" --read "$dict" --write "$work/copy.bin"; }

size=$(stat -c %s "$dict")
words=$("$cs" --read "$dict" --list | awk 'NR == 1')
catNs=$(best catOnce)
readNs=$(best readOnce)
readWriteNs=$(best readWriteOnce)
peakKb=$(/usr/bin/time -f %M "$cs" --read "$dict" 2>&1 >/dev/null | tail -1)
cmp -s "$dict" "$work/copy.bin" || echo "warning: the copy differs from the original"

awk -v size="$size" -v words="$words" -v c="$catNs" -v r="$readNs" \
    -v rw="$readWriteNs" -v kb="$peakKb" 'BEGIN {
  printf "dictionary: %s, %d bytes\n", words, size
  printf "cat:            %8.1f ms\n", c / 1e6
  printf "read:           %8.1f ms  ratio %5.2f (target <= 10)\n", r / 1e6, r / c
  printf "read and write: %8.1f ms  ratio %5.2f (target <= 20)\n", rw / 1e6, rw / c
  printf "peak RSS:       %8.1f MB  ratio %5.2f of the file size (target <= 4)\n",
         kb / 1024, kb * 1024 / size
}'
