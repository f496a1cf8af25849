#!/usr/bin/env bash
# The dictionary under concurrent use and on a full disk, with the built
# program: while one loop retrains and rewrites a dictionary 20 times,
# 200 classifications read it, four at a time. Each must see a complete
# dictionary (exit 0, 3 or 4, nothing on standard error), and the final
# dictionary must hold exactly 21 trainings' counts. Then writes that hit a
# file-size limit must exit 1 with a message and leave the old file as it was.
# Usage: tests/concurrency.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A folder of 400 messages over a vocabulary of 3000 words: large enough
# that a training takes a while, so that readers meet the writer.
awk 'BEGIN {
  srand(7)
  for (m = 0; m < 400; m++) {
    printf "From sender%d@example.com Sat Oct 12 10:00:00 2002\n", m
    printf "Subject: message %d\n\n", m
    for (l = 0; l < 6; l++) {
      line = ""
      for (w = 0; w < 10; w++) {
        line = line sprintf(" word%d", int(rand() * 3000))
      }
      print line
    }
    print ""
  }
}' >folder.mbox
printf 'From a@example.com Sat Oct 12 10:00:00 2002\nSubject: hi\n\nword1 word2 word3 word17 word2999 unknown\n' >message.eml

"$program" --mail folder.mbox --write dict.bin
cp dict.bin once.bin

# The writer: retrain and rewrite 20 times, then leave a mark.
(
  for ((i = 0; i < 20; i++)); do
    "$program" --read dict.bin --mail folder.mbox --write dict.bin ||
      echo "round $i: status $?" >>writer.failed
  done
  touch writer.done
) &
writer=$!

# The readers, four at a time: one line per classification with its status,
# the size of what it wrote on standard error and whether the writer was
# still at work when it ended.
mkdir errors
export program
seq 200 | xargs -P 4 -I{} sh -c '
  status=0
  "$program" --read dict.bin --classify message.eml >/dev/null \
    2>errors/{} || status=$?
  if [ -e writer.done ]; then when=after; else when=during; fi
  echo "{} $status $(wc -c <errors/{}) $when" >>readers.txt'
wait "$writer"

[ ! -e writer.failed ] || fail "writer: $(cat writer.failed)"
[ "$(wc -l <readers.txt)" -eq 200 ] || fail "not every reader reported"
bad=$(awk '($2 != 0 && $2 != 3 && $2 != 4) || $3 != 0' readers.txt)
if [ -n "$bad" ]; then
  first=$(echo "$bad" | head -1 | cut -d' ' -f1)
  fail "readers with a bad status or a message:
$bad
first message: $(cat "errors/$first")"
fi
during=$(grep -c ' during$' readers.txt || true)
[ "$during" -gt 0 ] || fail "no classification overlapped the writer"

# 21 trainings in all: the same as reading the first training 21 times.
reads=()
for ((i = 0; i < 21; i++)); do reads+=(--read once.bin); done
"$program" "${reads[@]}" --list >expected.txt
"$program" --read dict.bin --list >final.txt
cmp -s expected.txt final.txt || fail "final dictionary differs from 21 trainings"
! compgen -G '*.tmp*' >/dev/null || fail "temporary files left:" *.tmp*

# A full disk, simulated by a file-size limit of half the dictionary: the
# write fails, is reported, and the old file stays byte for byte.
cp dict.bin before.bin
cp final.txt before.csv
limit=$(($(wc -c <dict.bin) / 2048))
[ "$limit" -gt 0 ] || fail "dictionary too small for the limit"
for case in "--write dict.bin|Cannot write dictionary file dict.bin" \
  "--csvwrite before.csv|Cannot write CSV export file before.csv"; do
  option=${case%%|*}
  want=${case#*|}
  target=${option#* }
  cp "$target" unchanged
  status=0
  (
    ulimit -f "$limit"
    # shellcheck disable=SC2086
    exec "$program" --read dict.bin --mail folder.mbox $option
  ) 2>full.err || status=$?
  [ "$status" -eq 1 ] || fail "$option past the limit: status $status"
  [ "$(cat full.err)" = "$want" ] || fail "$option past the limit: $(cat full.err)"
  cmp -s "$target" unchanged || fail "$option past the limit changed $target"
  ! compgen -G '*.tmp*' >/dev/null || fail "temporary files left:" *.tmp*
done
cmp -s dict.bin before.bin || fail "dictionary changed"

echo "concurrency: 20 rewrites, 200 classifications ($during during the" \
  "rewrites), all complete; full-disk writes refused cleanly"
