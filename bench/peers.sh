#!/usr/bin/env bash
# chaffsift beside bogofilter and spamprobe on the SpamAssassin corpus, each
# at its default settings and measured the same way in one run: training on
# the two training folders, one process per test message, bulk
# classification of every test message, peak resident memory, and the
# verdicts at the default thresholds. The same one-process classification
# also runs from stores whose journal is just short of its fold, one a
# dictionary (--read) and one a learned model (--import), each trained on
# the two folders and then given messages one process each (--update) until
# one more would fold its journal. Several rounds; every figure is the
# median, and every ratio chaffsift / peer is computed within a round and
# then its median taken. Then how cost grows: training on 1, 2 and 4 copies
# of the training set, and one classification against dictionaries of
# 100,000, 1,000,000 and 4,000,000 words.
#
# Usage: bench/peers.sh [corpus.tar.gz]
#   default corpus: ../shared/corpus/spamassassin-corpus.tar.gz beside the
#   repository. Environment: ROUNDS (3), PEERS ("bogofilter spamprobe"),
#   GROWTH (1; 0 skips the growth figures), JOURNAL (1; 0 skips the stores
#   with a journal), WORK (a scratch folder that is kept; by default a fresh
#   one that is removed).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

corpusPack=${1:-../shared/corpus/spamassassin-corpus.tar.gz}
rounds=${ROUNDS:-3}
peers=${PEERS:-"bogofilter spamprobe"}
growth=${GROWTH:-1}
journal=${JOURNAL:-1}

source bench/workFolder.sh
# shellcheck disable=SC2086 # one word per peer
installMissing cmake g++ time $peers
benchProgram build-peers
mkdir -p build-peers
g++ -O2 -std=c++20 -o build-peers/floor bench/floor.cpp
floor=$repo/build-peers/floor

workFolder "$corpusPack"
cd "$work"
ham=corpus/train-ham.mbox
spam=corpus/train-spam.mbox
mapfile -t tests < <(ls corpus/test/ham/* corpus/test/spam/*)
nTests=${#tests[@]}
largest=$(ls -S corpus/test/ham/* corpus/test/spam/* | awk "NR == 1")
results=$work/results.txt
: >"$results"

# record METRIC TOOL ROUND VALUE
record() { echo "$1 $2 $3 $4" >>"$results"; }
# Bash's own clock, in nanoseconds: no process started to read it.
nowNs() { echo "${EPOCHREALTIME/./}000"; }
# Peak resident memory in kB of the last command run through measured.
peakKb=0
# measured CMD...: runs it under /usr/bin/time, sets elapsedNs and peakKb.
# The command's status is kept in status; it never stops the script.
measured() {
  local start end
  start=$(nowNs)
  status=0
  /usr/bin/time -f %M -o "$work/time.out" "$@" || status=$?
  end=$(nowNs)
  elapsedNs=$((end - start))
  peakKb=$(tail -1 "$work/time.out")
}

# Training: both folders into a fresh dictionary.
train_chaffsift() {
  rm -f D.chaffsift
  measured "$cs" --mail "$ham" --junk "$spam" --write D.chaffsift
  trainNs=$elapsedNs
  trainKb=$peakKb
  "$cs" --read D.chaffsift --prune --write D.chaffsift.pruned
}
train_bogofilter() {
  rm -rf D.bogofilter && mkdir D.bogofilter
  measured bogofilter -d D.bogofilter -n <"$ham"
  trainNs=$elapsedNs
  trainKb=$peakKb
  measured bogofilter -d D.bogofilter -s <"$spam"
  trainNs=$((trainNs + elapsedNs))
  trainKb=$((peakKb > trainKb ? peakKb : trainKb))
}
train_spamprobe() {
  rm -rf D.spamprobe && mkdir D.spamprobe
  measured spamprobe -d D.spamprobe good "$ham" 2>/dev/null
  trainNs=$elapsedNs
  trainKb=$peakKb
  measured spamprobe -d D.spamprobe spam "$spam" 2>/dev/null
  trainNs=$((trainNs + elapsedNs))
  trainKb=$((peakKb > trainKb ? peakKb : trainKb))
}
train_floor() {
  measured "$floor" "$ham" "$spam" >/dev/null
  trainNs=$elapsedNs
  trainKb=$peakKb
}

# Classifying one message as a delivery rule would: one process, verdict by
# exit status (spamprobe says it on standard output).
one_chaffsift() { "$cs" --read D.chaffsift --classify "$1"; }
one_pruned() { "$cs" --read D.chaffsift.pruned --classify "$1"; }
one_journal() { "$cs" --read D.journal --classify "$1"; }
one_learnedJournal() { "$cs" --import M.journal --classify "$1"; }
one_bogofilter() { bogofilter -d D.bogofilter <"$1"; }
one_spamprobe() { spamprobe -d D.spamprobe score "$1"; }
# The same for the largest test message, under /usr/bin/time.
peak_chaffsift() {
  measured "$cs" --read D.chaffsift --classify "$largest" >/dev/null
}
peak_pruned() {
  measured "$cs" --read D.chaffsift.pruned --classify "$largest" >/dev/null
}
peak_journal() {
  measured "$cs" --read D.journal --classify "$largest" >/dev/null
}
peak_learnedJournal() {
  measured "$cs" --import M.journal --classify "$largest" >/dev/null
}
peak_bogofilter() {
  measured bogofilter -d D.bogofilter -I "$largest" >/dev/null
}
peak_spamprobe() {
  measured spamprobe -d D.spamprobe score "$largest" >/dev/null 2>&1
}

# Every test message in its own process; the loop is the same for all, and
# the tools take turns message by message, so that a change in the load of
# the machine falls on all of them alike. Sets oneNs[TOOL] to the time per
# message and leaves the verdicts in verdicts.TOOL, one "truth status
# output" per line.
declare -A oneNs
perMessage() {
  local f t start st
  declare -A spent
  for t in "$@"; do
    : >"out.$t"
    : >"status.$t"
    spent[$t]=0
  done
  for f in "${tests[@]}"; do
    for t in "$@"; do
      st=0
      start=${EPOCHREALTIME/./}
      "one_$t" "$f" >>"out.$t" 2>/dev/null || st=$?
      spent[$t]=$((spent[$t] + ${EPOCHREALTIME/./} - start))
      echo "$st" >>"status.$t"
    done
  done
  for t in "$@"; do
    oneNs[$t]=$((spent[$t] * 1000 / nTests))
    printf '%s\n' "${tests[@]}" | sed 's,^corpus/test/\([a-z]*\)/.*,\1,' |
      paste -d ' ' - "status.$t" "out.$t" >"verdicts.$t"
  done
}

# Verdict counts: false positives (mail called junk), false negatives (junk
# called mail), indeterminate.
errors() {
  local tool=$1
  awk -v tool="$tool" '
    {
      if (tool == "spamprobe") {
        v = $3 == "SPAM" ? "junk" : $3 == "GOOD" ? "mail" : "indt"
      } else if (tool == "bogofilter") {
        v = $2 == 0 ? "junk" : $2 == 1 ? "mail" : "indt"
      } else {
        v = $2 == 3 ? "junk" : $2 == 0 ? "mail" : "indt"
      }
      if ($1 == "ham" && v == "junk") fp++
      if ($1 == "spam" && v == "mail") fn++
      if (v == "indt") ind++
    }
    END { printf "%d %d %d\n", fp, fn, ind }' "verdicts.$tool"
}

bulk_chaffsift() {
  local args=() f
  for f in "${tests[@]}"; do args+=(--test "$f"); done
  measured "$cs" --read D.chaffsift "${args[@]}" >/dev/null
}
bulk_bogofilter() { measured bogofilter -d D.bogofilter -t -B "${tests[@]}" >/dev/null; }
bulk_spamprobe() {
  measured spamprobe -d D.spamprobe score "${tests[@]}" >/dev/null 2>&1
}

# madeUpSingles LABEL MBOX ODD: the first 200 messages of MBOX as single
# files single/NNNN.LABEL, made new (bench/madeUpSingles.awk).
madeUpSingles() {
  awk -v label="$1" -v odd="$3" -f "$repo/bench/madeUpWord.awk" \
    -f "$repo/bench/madeUpSingles.awk" "$2"
}

# writeTrained METHOD STORE: STORE trained on both folders, written afresh
# by the program (a copy would not be bound to its side files).
writeTrained() {
  rm -f "$2" "$2".*
  if [ "$1" = learned ]; then
    "$cs" --engine learned --mail "$ham" --junk "$spam" --export "$2"
  else
    "$cs" --mail "$ham" --junk "$spam" --write "$2"
  fi
}
learnSingle() {
  if [ "$1" = learned ]; then
    "$cs" --engine learned --update "$2" "--${3##*.}" "$3"
  else
    "$cs" --update "$2" "--${3##*.}" "$3"
  fi
}
# atBound METHOD STORE: STORE with its journal just short of its fold.
# Learning changes the journal alone until it folds (the journal shrinks):
# count the messages that fit, then learn that many into a fresh store.
atBound() {
  local i=0 k before size
  writeTrained "$1" "$2"
  while :; do
    if [ "$i" -ge "${#singles[@]}" ]; then
      echo "$2: no fold after $i messages" >&2
      exit 1
    fi
    before=$(stat -c %s "$2.journal" 2>/dev/null || echo 0)
    learnSingle "$1" "$2" "${singles[i]}"
    size=$(stat -c %s "$2.journal")
    [ "$size" -ge "$before" ] || break
    i=$((i + 1))
  done
  writeTrained "$1" "$2"
  for ((k = 0; k < i; k++)); do
    learnSingle "$1" "$2" "${singles[k]}"
  done
  record journalBytes "$1" 0 "$(stat -c %s "$2.journal")"
  record journalMessages "$1" 0 "$i"
  record storeBytes "$1" 0 "$(stat -c %s "$2")"
}

journalTools=""
if [ "$journal" != 0 ]; then
  echo "stores with a journal at its fold" >&2
  rm -rf single && mkdir single
  madeUpSingles mail "$ham" 1
  madeUpSingles junk "$spam" 0
  mapfile -t singles < <(ls single/*)
  atBound default D.journal
  atBound learned M.journal
  journalTools="journal learnedJournal"
fi

tools="chaffsift $peers"
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds" >&2
  train_floor
  record train floor "$r" "$trainNs"
  for t in $tools; do
    "train_$t"
    record train "$t" "$r" "$trainNs"
    record trainKb "$t" "$r" "$trainKb"
  done
  # shellcheck disable=SC2086
  perMessage $tools pruned $journalTools
  for t in $tools pruned $journalTools; do
    record one "$t" "$r" "${oneNs[$t]}"
    record errors "$t" "$r" "$(errors "$t" | tr ' ' ,)"
  done
  for t in $tools; do
    "bulk_$t"
    record bulk "$t" "$r" "$elapsedNs"
  done
  for t in $tools pruned $journalTools; do
    "peak_$t"
    record classifyKb "$t" "$r" "$peakKb"
  done
done
record dictBytes chaffsift 0 "$(stat -c %s D.chaffsift)"
record dictBytes pruned 0 "$(stat -c %s D.chaffsift.pruned)"
record tests all 0 "$nTests"

if [ "$growth" != 0 ]; then
  echo "growth figures" >&2
  for k in 1 2 4; do
    for ((i = 0; i < k; i++)); do cat "$ham"; done >"ham.$k"
    for ((i = 0; i < k; i++)); do cat "$spam"; done >"spam.$k"
    record growBytes "$k" 0 "$(cat "ham.$k" "spam.$k" | wc -c)"
  done
  for ((r = 1; r <= rounds; r++)); do
    for k in 1 2 4; do
      measured "$cs" --mail "ham.$k" --junk "spam.$k" --write "D.grow"
      record grow "$k" "$r" "$elapsedNs"
      record growKb "$k" "$r" "$peakKb"
    done
  done
  record growDictBytes 4 0 "$(stat -c %s D.grow)"
  rm -f ham.[124] spam.[124]

  # Distinct made-up words, the same on every run.
  for n in 100000 1000000 4000000; do
    if [ ! -s "words.$n" ]; then
      awk -v n="$n" -f "$repo/bench/madeUpWord.awk" \
        -f "$repo/bench/madeUpWords.awk" >words.csv
      "$cs" --csvread words.csv --write "words.$n"
      rm -f words.csv
    fi
    record wordsBytes "$n" 0 "$(stat -c %s "words.$n")"
  done
  for ((r = 1; r <= rounds; r++)); do
    for n in 100000 1000000 4000000; do
      # Timed as a delivery rule runs it, without /usr/bin/time between.
      for i in 1 2 3; do
        start=$(nowNs)
        "$cs" --read "words.$n" --classify "$largest" >/dev/null || true
        record words "$n" "$r.$i" "$(($(nowNs) - start))"
      done
      measured "$cs" --read "words.$n" --classify "$largest" >/dev/null
      record wordsKb "$n" "$r" "$peakKb"
    done
  done
fi

cd "$repo"
awk -v tools="$tools" -v peers="$peers" -f bench/peersReport.awk "$results"
