#!/usr/bin/env bash
# The files of a store as the built program leaves them: new dictionaries,
# models and index files private to their owner, rewrites keeping the mode
# of the file they replace; an index file name that another user has turned
# into a link or a pipe replaced, never followed or written into; a pipe
# where a file is read never waits; a model damaged in place is refused.
# Usage: tests/storeFiles.sh PROGRAM FIXTURE_DIR
set -euo pipefail

program=$(realpath "$1")
fixtures=$(realpath "$2")
work=$(mktemp -d)
other=""
cleanUp() {
  rm -rf "$work"
  if [ -n "$other" ]; then
    userdel "$other" 2>/dev/null || true
  fi
}
trap cleanUp EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

modeOf() { stat -c %a "$1"; }

# Runs the program, which must end within 60 seconds: a pipe opened where
# none should be would block it for ever.
run() {
  timeout 60 "$program" "$@" || {
    local status=$?
    [ $status -ne 124 ] || fail "chaffsift $* did not finish"
    return $status
  }
}

train=(--mail "$fixtures/pipelineMail.mbox" --junk "$fixtures/pipelineJunk.mbox")

# New stores are 0600 whatever the umask grants; a rewrite keeps the mode
# of the file it replaces, for a link that of the file it names.
umask 022
run "${train[@]}" --write dict.bin --csvwrite dict.csv
run --engine learned "${train[@]}" --export model.bin
for f in dict.bin dict.bin.idx dict.csv model.bin; do
  [ "$(modeOf $f)" = 600 ] || fail "new $f has mode $(modeOf $f)"
done
chmod 640 dict.bin dict.bin.idx dict.csv model.bin
run --read dict.bin --import model.bin --junk "$fixtures/junkMessage.eml" \
  --write dict.bin --csvwrite dict.csv --export model.bin
for f in dict.bin dict.bin.idx dict.csv model.bin; do
  [ "$(modeOf $f)" = 640 ] || fail "rewritten $f has mode $(modeOf $f)"
done
mkdir real
cp dict.bin real/dict.bin
chmod 660 real/dict.bin
ln -s real/dict.bin link.bin
run --read link.bin --junk "$fixtures/junkMessage.eml" --write link.bin
[ -L link.bin ] || fail "the link written through is no longer a link"
[ "$(modeOf real/dict.bin)" = 660 ] ||
  fail "the file a link names has mode $(modeOf real/dict.bin)"
[ -f link.bin.idx ] && [ ! -e real/dict.bin.idx ] ||
  fail "the index file is not beside the name given"

# The index file's name planted by another user, who can write the folder
# the dictionary is kept in: links to a file of the one who trains, to a
# missing file, to a pipe, and a pipe itself. Where no second user can be
# made, the same names are planted by this one: the program must treat them
# alike.
plant() { "$@"; }
if [ "$(id -u)" -eq 0 ] && command -v useradd >/dev/null &&
  command -v runuser >/dev/null; then
  other=chaffsiftStore$$
  if useradd --no-create-home --shell /bin/sh "$other" 2>/dev/null; then
    plant() { runuser -u "$other" -- "$@"; }
  else
    other=""
  fi
fi
if [ -z "$other" ]; then
  echo "storeFiles.sh: no second user here; the links are planted by $(id -un)"
fi
chmod 711 "$work"
mkdir shared
[ -z "$other" ] || chown "$other" shared
cp dict.bin shared/dict.bin
echo "the victim's own data" >victim
plant mkfifo shared/pipe
for planted in "ln -s $work/victim" "ln -s $work/missing" \
  "ln -s $work/shared/pipe" "mkfifo"; do
  rm -f shared/dict.bin.idx
  # shellcheck disable=SC2086 # the command and its first argument
  plant $planted shared/dict.bin.idx
  run --read shared/dict.bin --junk "$fixtures/junkMessage.eml" \
    --write shared/dict.bin
  [ -f shared/dict.bin.idx ] && [ ! -L shared/dict.bin.idx ] ||
    fail "$planted: the index file is not a regular file of its own"
  [ "$(modeOf shared/dict.bin.idx)" = 600 ] ||
    fail "$planted: the index file has mode $(modeOf shared/dict.bin.idx)"
  [ "$(cat victim)" = "the victim's own data" ] ||
    fail "$planted: the linked file was written"
  [ ! -e missing ] || fail "$planted: the missing file was created"
  [ -p shared/pipe ] || fail "$planted: the pipe is gone"
done

# A pipe where the index file should be, and one given as the dictionary:
# nothing waits for a writer that never comes; the answers are those of the
# dictionary read whole.
message=$fixtures/junkMessage.eml
cp dict.bin plain.bin
want=$(run --read plain.bin --test "$message")
cp dict.bin piped.bin
mkfifo piped.bin.idx
[ "$(run --read piped.bin --test "$message")" = "$want" ] ||
  fail "a pipe at the index file's name changed the answer"
status=0
run --read piped.bin --classify "$message" >/dev/null || status=$?
[ $status -eq 3 ] || fail "classified with a pipe at the index: status $status"
run --read piped.bin --junk "$message" --write piped.bin
[ -f piped.bin.idx ] && [ ! -p piped.bin.idx ] ||
  fail "training left the pipe at the index file's name"
run --read plain.bin --junk "$message" --write plain.bin
cmp -s piped.bin plain.bin || fail "training with a pipe at the index differs"
mkfifo named.pipe
cat dict.bin >named.pipe &
[ "$(run --read named.pipe --test "$message")" = "$want" ] ||
  fail "a dictionary read from a pipe answered otherwise"
wait
# A learned model must be mapped, so a pipe given as one (with no writer, or
# with one) is refused at once, never waited on.
mkfifo model.pipe
status=0
run --import model.pipe --classify "$message" >/dev/null 2>err.txt || status=$?
[ $status -eq 1 ] && grep -q "learned model file model.pipe" err.txt ||
  fail "a pipe given as a learned model: status $status, $(cat err.txt)"

# A dictionary or a model cut short in place by another process while a run
# has it mapped: the run says it cannot read the file and exits 1. The run
# waits for its message on a pipe until the file has been seen mapped and
# cut short.
cutUnderRun() {
  local file=$1 sentence=$2
  shift 2
  local path status=0 pid watchdog
  path=$(realpath "$file")
  rm -f message.pipe
  mkfifo message.pipe
  exec 3<>message.pipe
  # Neither may hold the pipe open: the message ends when this end closes.
  "$program" "$@" --classify - <message.pipe >out.txt 2>err.txt 3>&- &
  pid=$!
  # Holds no output of the test open, and takes its sleep along when it is
  # stopped early.
  (
    trap 'kill $sleeper; exit' TERM
    sleep 60 &
    sleeper=$!
    wait $sleeper && kill $pid
  ) </dev/null >/dev/null 2>&1 3>&- &
  watchdog=$!
  until awk -v f="$path" '$6 == f { found = 1 } END { exit !found }' \
    "/proc/$pid/maps" 2>/dev/null; do
    kill -0 $pid 2>/dev/null || fail "$file: the run ended before the cut"
    sleep 0.05
  done
  # Mapped is not yet read in: cut between the mapping and the checks of
  # its index, the file is one that changed before the run read it (read
  # whole, empty). Where the kernel shows it, wait until the run waits for
  # its message (a read of descriptor 0).
  local waited=0
  while [ -r "/proc/$pid/syscall" ] && [ $waited -lt 200 ] &&
    ! grep -q '^0 0x0 ' "/proc/$pid/syscall" 2>/dev/null; do
    kill -0 $pid 2>/dev/null || fail "$file: the run ended before the cut"
    sleep 0.05
    waited=$((waited + 1))
  done
  : >"$file"
  cat "$message" >&3
  exec 3>&-
  wait $pid || status=$?
  kill $watchdog 2>/dev/null || true
  [ $status -eq 1 ] || fail "$file cut short under the run: status $status"
  [ "$(cat err.txt)" = "$sentence $file" ] ||
    fail "$file cut short under the run: $(cat err.txt)"
  [ ! -s out.txt ] || fail "$file cut short under the run: $(cat out.txt)"
}
cp dict.bin cut.bin
run --read cut.bin --write cut.bin
cutUnderRun cut.bin "Cannot read dictionary file" --read cut.bin
cp model.bin cutModel.bin
cutUnderRun cutModel.bin "Cannot read learned model file" --import cutModel.bin

# A model whose table changed in place after it was written, its checksums
# left as they were: a classification and an examination, which check each
# block of the table they read, and a training, which checks all of it,
# end the run.
run --engine learned "${train[@]}" --export damaged.model
head -c $((4 << 19)) /dev/zero | tr '\0' '\1' |
  dd of=damaged.model bs=65536 seek=104 oflag=seek_bytes conv=notrunc \
    status=none
damagedEnds() {
  local status=0
  run --import damaged.model "$@" >/dev/null 2>err.txt || status=$?
  [ "$status" -eq 1 ] && grep -q "^Damaged learned model file" err.txt ||
    fail "a damaged table passed $*: status $status, $(cat err.txt)"
}
damagedEnds --classify "$fixtures/mailMessage.eml"
damagedEnds --exammail "$fixtures/pipelineMail.mbox"
damagedEnds --mail "$fixtures/mailMessage.eml" --export damaged.out
[ ! -e damaged.out ] || fail "a damaged model was written"

echo "storeFiles.sh: all checks passed"
