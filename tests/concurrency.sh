#!/usr/bin/env bash
# The dictionary under concurrent use and on a full disk, with the built
# program: four loops make 200 or more classifications with a dictionary
# from before one loop retrains and rewrites it until after it is done, and
# the writer goes on past its 20 rewrites until some classification has
# seen the dictionary replaced while it ran, so the overlap never rests on
# timing. Each
# classification must see a complete dictionary (exit 0, 3 or 4, nothing on
# standard error), and the final dictionary must hold exactly the counts of
# the trainings done. Then writes that hit a file-size limit must exit 1
# with a message and leave the old file as it was. Then a dictionary and
# its index file replaced while readers classify. Last, concurrent
# trainings of one dictionary, or of one learned model, without an outside
# lock must all count, and one that cannot take the lock must end and
# change nothing; so must concurrent trainings through the journal, beside
# runs that classify from it.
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

# The readers, four loops that each start before the first rewrite and
# classify until the writer is done and 200 classifications have been made:
# one line per classification with its status, the size of what it wrote on
# standard error and whether the dictionary was replaced while it ran (its
# inode or time changed).
mkdir errors
touch readers.txt
reader() {
  local n=0 id status before after when
  touch "started.$1"
  while [ ! -e writer.done ] || [ "$(wc -l <readers.txt)" -lt 200 ]; do
    n=$((n + 1))
    id=$1.$n
    status=0
    before=$(stat -c '%i %y' dict.bin)
    "$program" --read dict.bin --classify message.eml >/dev/null \
      2>"errors/$id" || status=$?
    after=$(stat -c '%i %y' dict.bin)
    when=between
    if [ "$before" != "$after" ]; then
      when=across
      touch rewrite.seen
    fi
    echo "$id $status $(wc -c <"errors/$id") $when" >>readers.txt
  done
}
readers=()
for r in 1 2 3 4; do
  reader "$r" &
  readers+=($!)
done

# The writer: once every reader runs, retrain and rewrite at least 20 times
# and until a classification has seen a rewrite land, then leave a mark.
(
  until [ -e started.1 ] && [ -e started.2 ] && [ -e started.3 ] &&
    [ -e started.4 ]; do
    sleep 0.05
  done
  rounds=0
  while [ "$rounds" -lt 20 ] || [ ! -e rewrite.seen ]; do
    if [ "$rounds" -ge 500 ]; then
      echo "no classification saw any of $rounds rewrites" >>writer.failed
      break
    fi
    "$program" --read dict.bin --mail folder.mbox --write dict.bin ||
      echo "round $rounds: status $?" >>writer.failed
    rounds=$((rounds + 1))
  done
  echo "$rounds" >writer.rounds
  touch writer.done
) &
wait $! "${readers[@]}"

[ ! -e writer.failed ] || fail "writer: $(cat writer.failed)"
rounds=$(cat writer.rounds)
classifications=$(wc -l <readers.txt)
bad=$(awk '($2 != 0 && $2 != 3 && $2 != 4) || $3 != 0' readers.txt)
if [ -n "$bad" ]; then
  first=$(echo "$bad" | head -1 | cut -d' ' -f1)
  fail "readers with a bad status or a message:
$bad
first message: $(cat "errors/$first")"
fi
across=$(grep -c ' across$' readers.txt || true)

# One training and one per rewrite: the same as reading the first training
# that many times.
reads=()
for ((i = 0; i <= rounds; i++)); do reads+=(--read once.bin); done
"$program" "${reads[@]}" --list >expected.txt
"$program" --read dict.bin --list >final.txt
cmp -s expected.txt final.txt ||
  fail "final dictionary differs from $((rounds + 1)) trainings"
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

# A dictionary and the index file beside it are replaced by two renames, so
# a reader may meet the new dictionary with the old index or the old one with
# the new: it must give the answer of the dictionary it read, never a mix.
# Two dictionaries with different words and opposite verdicts; first each
# paired by hand with the other's index, then a writer swapping them while
# readers classify.
"$program" --mail folder.mbox --write A.bin
"$program" --junk folder.mbox --junk message.eml --write B.bin
[ -s A.bin.idx ] && [ -s B.bin.idx ] || fail "--write left no index file"
answer() { "$program" --read "$1" --test message.eml 2>&1; }
cp A.bin plain.bin
wantA=$(answer plain.bin)
cp B.bin plain.bin
wantB=$(answer plain.bin)
[ "$wantA" != "$wantB" ] || fail "the two dictionaries answer alike"
[ "$(answer A.bin)" = "$wantA" ] || fail "A through its index: $(answer A.bin)"
[ "$(answer B.bin)" = "$wantB" ] || fail "B through its index: $(answer B.bin)"
for pair in "A B" "B A"; do
  read -r dict other <<<"$pair"
  cp "$dict.bin" mixed.bin
  cp "$other.bin.idx" mixed.bin.idx
  want=wantA
  [ "$dict" = A ] || want=wantB
  [ "$(answer mixed.bin)" = "${!want}" ] ||
    fail "dictionary $dict with the index of $other: $(answer mixed.bin)"
done

"$program" --read A.bin --write pair.bin
rm -f swapper.done answers.txt
touch answers.txt
(
  for ((i = 0; i < 40; i++)); do
    source=A.bin
    [ $((i % 2)) -eq 0 ] || source=B.bin
    "$program" --read "$source" --write pair.bin ||
      echo "swap $i: status $?" >>swapper.failed
  done
  touch swapper.done
) &
swapper=$!
pairReader() {
  while [ ! -e swapper.done ]; do
    answer pair.bin >>"answers.$1" || true
  done
}
pairReaders=()
for r in 1 2 3 4; do
  pairReader "$r" &
  pairReaders+=($!)
done
wait "$swapper" "${pairReaders[@]}"
[ ! -e swapper.failed ] || fail "swapper: $(cat swapper.failed)"
cat answers.[1-4] >answers.txt
mixed=$(grep -v -x -F -e "$wantA" -e "$wantB" answers.txt || true)
[ -z "$mixed" ] || fail "answers of neither dictionary: $(echo "$mixed" | head -3)"
swapReads=$(wc -l <answers.txt)
! compgen -G '*.tmp*' >/dev/null || fail "temporary files left:" *.tmp*

# Writers without an outside lock: runs that read a dictionary and write it
# back lock a file beside it, so that every one of many trainings at the
# same moment counts. Runs that only read, or write another file, take no
# lock; runs wrapped in flock(1) on a lock file of their own (here the
# NAME.lock the README once suggested) still finish.
counts() {
  "$program" --read "$1" --csvwrite /dev/stdout | grep '" COUNTS "$'
}
# oneMailAndJunk DICTIONARY N WHAT: it holds one mail message and N junk
# ones, after WHAT.
oneMailAndJunk() {
  local got
  got=$(counts "$1")
  [ "$got" = "-1,1,$2,\" COUNTS \"" ] || fail "after $2 $3 the counts are $got"
}
# Waits for the runs in pids: each must succeed and none write to race.err.
waitForAll() {
  for pid in "${pids[@]}"; do
    wait "$pid" || fail "$1: one failed: $(cat race.err)"
  done
  [ ! -s race.err ] || fail "$1: $(cat race.err)"
}
writers=16
"$program" --mail message.eml --write race.bin
# A run that cannot take its lock must end instead of training unlocked:
# here another user's, who may replace race.bin (its folder is everyone's)
# but not write it, so that its lock is not theirs to take. It trains in
# the middle of the race and must end with status 1 and a message naming
# the lock file, and change nothing.
outsider=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  outsider=(setpriv --reuid=54321 --regid=54321 --clear-groups)
  chmod 777 "$work"
  chmod 644 race.bin message.eml
  # Makes the lock file, changing nothing.
  "$program" --read race.bin --write race.bin
else
  echo "concurrency: not root or no setpriv: no run of another user" >&2
fi
outsiderStatus=none
pids=()
for ((i = 0; i < writers; i++)); do
  if ((i == writers / 2)) && [ ${#outsider[@]} -gt 0 ]; then
    outsiderStatus=0
    "${outsider[@]}" "$program" --read race.bin --junk message.eml \
      --write race.bin 2>outsider.err || outsiderStatus=$?
  fi
  if ((i % 4 == 3)); then
    flock race.bin.lock "$program" --read race.bin --junk message.eml \
      --write race.bin 2>>race.err &
  else
    "$program" --read race.bin --junk message.eml --write race.bin \
      2>>race.err &
  fi
  pids+=($!)
done
waitForAll "concurrent writers"
oneMailAndJunk race.bin "$writers" "concurrent trainings"
[ -e race.bin.chaffsift-lock ] || fail "no lock file beside race.bin"
if [ "$outsiderStatus" != none ]; then
  chmod 700 "$work"
  [ "$outsiderStatus" -eq 1 ] ||
    fail "a run without its lock: status $outsiderStatus"
  [ "$(cat outsider.err)" = \
    "Cannot open lock file $(realpath race.bin).chaffsift-lock" ] ||
    fail "a run without its lock: $(cat outsider.err)"
fi

# The same for a learned model trained one message per run, as a delivery
# rule trains it: every message of many runs at once is kept.
"$program" --engine learned --mail message.eml --export race.model
pids=()
for ((i = 0; i < writers; i++)); do
  printf 'From a@example.com Sat Oct 12 10:00:00 2002\nSubject: %s\n\nword%s offer\n' \
    "$i" "$i" >"junk.$i.eml"
  "$program" --import race.model --junk "junk.$i.eml" --export race.model \
    2>>race.err &
  pids+=($!)
done
waitForAll "concurrent model trainers"
kept=$("$program" --verbose --import race.model 2>&1 | grep 'model holds')
[[ "$kept" == "Learned model holds $((writers + 1)) messages,"* ]] ||
  fail "after $writers concurrent model trainings: $kept"

# One-message trainings through the journal (--update) from many runs at
# once, with readers classifying beside the journal and its summary, past
# at least one fold: every training counts, and every classification
# reads a whole store.
"$program" --mail message.eml --write upd.bin
pids=()
updaters=40
for ((i = 0; i < updaters; i++)); do
  {
    printf 'From a@example.com Sat Oct 12 10:00:00 2002\nSubject: %s\n\n' "$i"
    for ((w = 0; w < 300; w++)); do printf 'u%dx%d ' "$i" "$w"; done
    echo
  } >"upd.$i.eml"
  "$program" --update upd.bin --junk "upd.$i.eml" 2>>race.err &
  pids+=($!)
  "$program" --read upd.bin --test "upd.$i.eml" >/dev/null 2>>race.err &
  pids+=($!)
done
waitForAll "concurrent journal trainers and readers"
oneMailAndJunk upd.bin "$updaters" "concurrent journaled trainings"

# The same for a learned model, whose readers write the summary of its
# journal for the readers after them, all at once beside the trainings.
"$program" --engine learned --mail message.eml --export upd.model
pids=()
for ((i = 0; i < updaters; i++)); do
  "$program" --engine learned --update upd.model --junk "upd.$i.eml" \
    2>>race.err &
  pids+=($!)
  "$program" --import upd.model --test "upd.$i.eml" >/dev/null 2>>race.err &
  pids+=($!)
done
waitForAll "concurrent model journal trainers and readers"
kept=$("$program" --verbose --import upd.model 2>&1 | grep 'model holds')
[[ "$kept" == "Learned model holds "*" messages,"* ]] ||
  fail "no model after concurrent journaled trainings: $kept"
"$program" --import upd.model --export upd.folded
kept=$("$program" --verbose --import upd.folded 2>&1 | grep 'model holds')
[[ "$kept" == "Learned model holds $((updaters + 1)) messages,"* ]] ||
  fail "after $updaters concurrent journaled model trainings: $kept"

# Two dictionaries rewritten by runs that name them in opposite orders: the
# locks are taken in one order, so no pair of runs can wait for each other.
cp race.bin one.bin
cp race.bin two.bin
pids=()
for ((i = 0; i < 8; i++)); do
  timeout 120 "$program" --read one.bin --read two.bin --write one.bin \
    --write two.bin &
  pids+=($!)
  timeout 120 "$program" --read two.bin --read one.bin --write two.bin \
    --write one.bin &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || fail "runs rewriting two dictionaries failed or hung"
done

cp race.bin solo.bin
"$program" --read solo.bin --list >/dev/null
"$program" --read solo.bin --write other.bin
! compgen -G 'solo.bin.*lock' >/dev/null ||
  fail "a run that does not rewrite solo.bin locked it"

echo "concurrency: $rounds rewrites, $classifications classifications" \
  "($across across a rewrite), all complete; full-disk writes refused" \
  "cleanly; $swapReads classifications while a dictionary and its index" \
  "were swapped, each the answer of one dictionary; $writers concurrent" \
  "trainings all counted; a run without its lock: $outsiderStatus"
