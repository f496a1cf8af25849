#!/usr/bin/env bash
# Learning one message a run through --update, and undoing only what was
# learned, as the built program does them: the journal beside the store
# gives, after --write, exactly the dictionary (and model) of training the
# same messages in one run; a journal cut inside its last record loses
# that record alone and is cut by the next writer; a journal the store no
# longer matches is ignored; the writer folds a long journal into the
# store; side file names that are links or pipes are replaced, never
# followed; a classification reads the journal's summary only when it
# fits; undo leaves alone a message the store never learned, and a store
# without record keeps the old unchecked undo.
# Usage: tests/journal.sh PROGRAM FIXTURE_DIR
set -euo pipefail

program=$(realpath "$1")
fixtures=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the program, which must end within 60 seconds: a pipe opened where
# none should be would block it for ever.
run() {
  timeout 60 "$program" "$@" || {
    local status=$?
    [ $status -ne 124 ] || fail "chaffsift $* did not finish"
    return $status
  }
}

csvOf() { run "$@" --csvwrite /dev/stdout; }

# Single messages: the fixtures' mbox files split, and a few more.
mkdir msg
awk '/^From / { n++ } { print > sprintf("msg/j%d", n) }' \
  "$fixtures/pipelineJunk.mbox"
awk '/^From / { n++ } { print > sprintf("msg/m%d", n) }' \
  "$fixtures/pipelineMail.mbox"
cp "$fixtures/junkMessage.eml" msg/j3
cp "$fixtures/mailMessage.eml" msg/m3
steps=(--junk msg/j1 --mail msg/m1 --junk msg/j2 --unjunk msg/j1
  --mail msg/m2 --junk msg/j3 --mail msg/m3 --junk msg/j1)

# One message a run through the journal, then a fold on request, gives the
# dictionary of the same steps in one run, byte for byte.
for ((i = 0; i < ${#steps[@]}; i += 2)); do
  run --update d "${steps[i]}" "${steps[i + 1]}"
done
[ -s d.journal ] || fail "no journal beside the store"
run "${steps[@]}" --write whole
run --read d --write readBack
cmp whole readBack || fail "--read of store and journal differs from one run"
run --update d --write d
cmp whole d || fail "a fold differs from one run"
[ "$(stat -c %s d.journal)" -eq 44 ] || fail "the fold left journal records"

# The same for the learned method's model.
for ((i = 0; i < ${#steps[@]}; i += 2)); do
  run --engine learned --update model "${steps[i]}" "${steps[i + 1]}"
done
run --engine learned "${steps[@]}" --export wholeModel
run --import model --export modelBack
cmp wholeModel modelBack || fail "the model's journal differs from one run"

# Classification reads the journal, or the summary of its learnings up to
# an undo and the records past it: the same rating as one run's store,
# whatever the summary covers, and with a summary cut or of another
# journal (left unread).
cSteps=("--junk msg/j1" "--mail msg/m1" "--junk msg/j2" "--unjunk msg/j1"
  "--mail msg/m2" "--junk msg/j1")
sameRatings() {
  local m
  for m in j3 m3 j1; do
    [ "$(run --read c --test "msg/$m")" = "$(run --read cw --test "msg/$m")" ] ||
      fail "classifying $m with a journal differs from one run's store ($1)"
  done
}
for ((i = 0; i < ${#cSteps[@]}; i++)); do
  run --update c ${cSteps[i]}
  # shellcheck disable=SC2068 # one option and its argument per step
  run ${cSteps[@]:0:i+1} --write cw
  # The first step writes the store whole; the next ones journal.
  [ "$i" -eq 0 ] || [ -s c.journal-summary ] ||
    fail "no summary beside the journal"
  sameRatings "after step $((i + 1))"
done
cp c.journal-summary c.summary
head -c 100 c.summary >c.journal-summary
sameRatings "summary cut"
run --update other --junk msg/m1
run --update other --mail msg/m2
cp other.journal-summary c.journal-summary
sameRatings "summary of another journal"

# A learned model's classification learns its journal again once and
# keeps a summary of where that leaves the model, which the next one reads
# (and leaves as it is): the same rating as one run's model either way,
# with a summary cut, of another journal, or that cannot be written too.
sameLearnedRatings() {
  local m want
  for m in j3 m3 j1; do
    want=$(run --import lw --test "msg/$m")
    [ "$(run --import l --test "msg/$m")" = "$want" ] ||
      fail "classifying $m with a model's journal differs from one run ($1)"
  done
}
for ((i = 0; i < ${#cSteps[@]}; i++)); do
  run --engine learned --update l ${cSteps[i]}
  # shellcheck disable=SC2068 # one option and its argument per step
  run --engine learned ${cSteps[@]:0:i+1} --export lw
  rm -f l.journal-summary
  sameLearnedRatings "after step $((i + 1))"
  [ "$i" -eq 0 ] || [ -s l.journal-summary ] ||
    fail "no summary beside the model's journal after a classification"
done
kept=$(stat -c %i l.journal-summary)
sameLearnedRatings "read from the summary"
[ "$(stat -c %i l.journal-summary)" = "$kept" ] ||
  fail "a summary that fits was written again"
cp l.journal-summary l.summary
head -c 100 l.summary >l.journal-summary
sameLearnedRatings "model summary cut"
run --engine learned --update lo --junk msg/m1
run --engine learned --update lo --mail msg/m2
run --import lo --test msg/j3 >/dev/null
cp lo.journal-summary l.journal-summary
sameLearnedRatings "model summary of another journal"
rm l.journal-summary
mkdir l.journal-summary
sameLearnedRatings "model summary that cannot be written"
rmdir l.journal-summary

# A journal cut at every byte of its last record: readers see the records
# before it, and the next writer cuts the torn tail before appending.
run --update t --junk msg/j1
run --update t --mail msg/m1
csvOf --read t >before.csv
full=$(stat -c %s t.journal)
run --update t --junk msg/j2
last=$(stat -c %s t.journal)
cp t.journal t.complete
for ((cut = full; cut < last; cut++)); do
  head -c "$cut" t.complete >t.journal
  csvOf --read t >cut.csv
  cmp -s before.csv cut.csv || fail "journal cut at $cut reads differently"
done
head -c $((last - 3)) t.complete >t.journal
run --update t --mail msg/m2
csvOf --read t >after.csv
run --junk msg/j1 --mail msg/m1 --mail msg/m2 --csvwrite want.csv
cmp -s want.csv after.csv || fail "the next writer did not cut the torn tail"

# A store rewritten by something else: its journal no longer applies.
run --update s --junk msg/j1
run --update s --junk msg/j2
run --junk msg/m3 --write s
csvOf --read s >stale.csv
csvOf --junk msg/m3 >fresh.csv
cmp -s stale.csv fresh.csv || fail "a stale journal was applied"

# Undo: a message never learned is left alone, named on standard error;
# one learned is taken back.
run --update u --junk msg/j1 --junk msg/j2
cp u u.kept
run --update u --unjunk msg/m1 2>err.txt
grep -q "^Not learned as junk, left alone: message 1 of msg/m1$" err.txt ||
  fail "never-learned undo not reported: $(cat err.txt)"
run --update u --write u
csvOf --read u >u.csv
csvOf --junk msg/j1 --junk msg/j2 >u.want
cmp -s u.csv u.want || fail "undo of a message never learned changed the store"
run --update u --unjunk msg/j2 --write u 2>err.txt
[ ! -s err.txt ] || fail "undo of a learned message complained: $(cat err.txt)"
csvOf --read u >u.csv
csvOf --junk msg/j1 >u.want
cmp -s u.csv u.want || fail "undo of a learned message did not take it back"

# The message on standard input, given to two options, moves from junk to
# mail; a message never learned as junk is learned as mail.
run --update v --junk msg/j1
run --update v --unjunk - --mail - <msg/j1
run --update v --unjunk - --mail - <msg/j2 2>err.txt
grep -q "left alone" err.txt || fail "stdin undo of an unknown message"
csvOf --read v >v.csv
csvOf --mail msg/j1 --mail msg/j2 >v.want
cmp -s v.csv v.want || fail "moving standard input from junk to mail"

# A store without record (written before records were kept): undo goes
# unchecked, as it always did, and says so once.
run --junk msg/j1 --write o
rm o.trained
run --read o --unjunk msg/m1 --unjunk msg/m2 --write o 2>err.txt
[ "$(grep -c "No record of what was learned as junk" err.txt)" -eq 1 ] ||
  fail "undo without record did not say so once: $(cat err.txt)"
[ ! -e o.trained ] || fail "a store without history was given a record"
# --clearjunk --clearmail empty it: its record is complete again.
run --read o --clearjunk --clearmail --junk msg/j1 --write o
run --read o --unmail msg/m1 2>err.txt
grep -q "^Not learned as mail" err.txt || fail "emptied store has no record"

# The writer folds a journal past its bound: made-up messages of many
# distinct words push it over; the store still reads as one run's.
mkdir many
for ((i = 1; i <= 60; i++)); do
  {
    echo "From: sender$i@example.com"
    echo "Subject: message $i"
    echo
    for ((w = 0; w < 300; w++)); do printf 'w%dx%d ' "$i" "$w"; done
    echo
  } >"many/$i"
done
folds=0
previous=0
for ((i = 1; i <= 60; i++)); do
  run --update f --junk "many/$i"
  size=$(stat -c %s f.journal)
  [ "$size" -ge "$previous" ] || folds=$((folds + 1))
  previous=$size
done
[ $folds -ge 1 ] || fail "the journal never folded ($previous bytes)"
run --junk many --write f.want
run --read f --write f.read
cmp f.want f.read || fail "a folded store differs from one run"

# Journal and record names that are links or pipes are replaced, never
# followed or written into.
echo precious >target
run --junk msg/j1 --write l
ln -sf target l.journal
ln -sf target l.trained
ln -sf target l.journal-summary
run --update l --junk msg/j2 --unjunk msg/m1 2>err.txt
grep -q "No record" err.txt || fail "a record that is a link was read"
[ -f l.journal ] && [ ! -L l.journal ] || fail "journal link not replaced"
[ -f l.journal-summary ] && [ ! -L l.journal-summary ] ||
  fail "summary link not replaced"
run --update l --clearjunk --clearmail --junk msg/j1 --write l
[ "$(cat target)" = precious ] || fail "a side file link was followed"
[ -f l.trained ] && [ ! -L l.trained ] || fail "record link not replaced"
rm l.journal && mkfifo l.journal
run --update l --junk msg/j3
[ -f l.journal ] && [ ! -p l.journal ] || fail "journal pipe not replaced"
rm l.trained && mkfifo l.trained
rm l.journal-summary && mkfifo l.journal-summary
run --read l --test msg/j1 >/dev/null
echo ok
