#!/usr/bin/env bash
# How well each method sorts a labelled corpus: the dictionary method, the
# learned method trained in one run, the learned method trained in several
# runs (the same messages in the same order: each training folder in one
# run but for its last messages, trained one per run from standard input
# into the journal, as a delivery rule trains),
# then each installed peer filter. Every figure comes from the test folders
# only. Ends with a tab-separated table, one row per method.
#
# Also: undoing 200 trainings inside and past the window of trainings the
# model takes back exactly, against never training them, and undoing a
# folder trained by mistake (when the program has --unjunk), what classification, training and
# training one message at a time cost against the dictionary method's
# (median of ROUNDS, CPU seconds, user + system), and peak memory.
#
# Usage: bench/accuracy.sh [CORPUS]
#   CORPUS: a folder with train-ham.mbox, train-spam.mbox, test/ham/* and
#   test/spam/* (one message per file); by default the shared corpus
#   ../shared/corpus/spamassassin-corpus.tar.gz beside the repository,
#   unpacked. Environment: ONE_AT_A_TIME (50 messages of each training
#   folder trained one per run), ROUNDS (5), CLASSIFY_RUNS (100 messages
#   timed), TRAIN_RUNS (10 messages timed, each trained alone), PEERS
#   ("bogofilter spamprobe"; those not installed are skipped), ROC (a file
#   base for the learned method's ROC curve, written as ROC.png, ROC.dat,
#   ROC.gp; empty: none).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

oneAtATime=${ONE_AT_A_TIME:-50}
rounds=${ROUNDS:-5}
classifyRuns=${CLASSIFY_RUNS:-100}
trainRuns=${TRAIN_RUNS:-10}
peers=${PEERS:-"bogofilter spamprobe"}
roc=${ROC:-}
[ -n "$roc" ] && case $roc in /*) ;; *) roc=$repo/$roc ;; esac

cmake -S . -B build-accuracy -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCHAFFSIFT_TESTS=OFF >/dev/null
cmake --build build-accuracy -j2 --target chaffsift >/dev/null
cs=$repo/build-accuracy/chaffsift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 1 ]; then
  corpus=$(cd "$1" && pwd)
else
  tar -xzf ../shared/corpus/spamassassin-corpus.tar.gz -C "$work"
  corpus=$work
fi
cd "$work"

# The test messages as two folders. A message file without a separator line
# gets one, so that each stays a message of its own.
joinMessages() {
  for f in "$@"; do
    if ! head -n 1 "$f" | grep -q '^From '; then
      echo "From corpus@example Thu Jan  1 00:00:00 2004"
    fi
    cat "$f"
    echo
  done
}
testHam=("$corpus"/test/ham/*)
testSpam=("$corpus"/test/spam/*)
joinMessages "${testHam[@]}" >test-ham.mbox
joinMessages "${testSpam[@]}" >test-spam.mbox
trainHam=$corpus/train-ham.mbox
trainSpam=$corpus/train-spam.mbox
exam=(--exammail test-ham.mbox --examjunk test-spam.mbox)

# The figures of one report: fp fn unsure 1-AUC caught-at-0.1%.
reportRow() {
  awk '
    /False positives:/ { fp = $3 }
    /False negatives:/ { fn = $3 }
    /Unsure:/ { unsure = $2 }
    /1-AUC:/ { auc = $2; sub(/%$/, "", auc) }
    /with 0.1% of mail lost/ { caught = $(NF - 2) }
    END { printf "%s\t%s\t%s\t%s\t%s\n", fp, fn, unsure, auc, caught }'
}

echo "== default method"
"$cs" --mail "$trainHam" --junk "$trainSpam" --write D.dict "${exam[@]}" \
  --evaluate --threshmail 0.1 --evaluate | tee default.txt
rows=("default	$(sed -n '1,11p' default.txt | reportRow)")

echo "== learned method, one run"
"$cs" --engine learned --mail "$trainHam" --junk "$trainSpam" --export L.model
"$cs" --import L.model "${exam[@]}" --evaluate --threshmail 0.1 --evaluate \
  ${roc:+--curve "$roc"} | tee learned.txt
sed -n '1,11p' learned.txt | reportRow >learned.row
rows+=("learned	$(cat learned.row)")

echo "== learned method, several runs"
# Each training folder: all but its last messages, then those one by one.
splitLast() {
  awk -v keep="$2" -v rest="$3" -v one="$4" -v last="$oneAtATime" '
    FNR == NR { if (/^From /) total++; next }
    /^From / { n++ }
    n <= total - last { print >keep; next }
    { file = sprintf("%s.%05d", one, n - (total - last)); print >file }
  ' "$1" "$1"
}
splitLast "$trainHam" ham-bulk.mbox ham-rest ham-one
splitLast "$trainSpam" spam-bulk.mbox spam-rest spam-one
# The same messages in the same order as the one run, mail then junk: the
# bulk of each folder in one run, its last messages one per run through the
# journal, as a delivery rule trains.
"$cs" --engine learned --mail ham-bulk.mbox --export I.model
for i in $(seq -f %05g 1 "$oneAtATime"); do
  [ ! -f "ham-one.$i" ] || "$cs" --engine learned --update I.model --mail - <"ham-one.$i"
done
"$cs" --import I.model --junk spam-bulk.mbox --export I.model
for i in $(seq -f %05g 1 "$oneAtATime"); do
  [ ! -f "spam-one.$i" ] || "$cs" --engine learned --update I.model --junk - <"spam-one.$i"
done
"$cs" --import I.model "${exam[@]}" --evaluate --threshmail 0.1 --evaluate |
  tee incremental.txt
rows+=("learned-incremental	$(sed -n '1,11p' incremental.txt | reportRow)")
if cmp -s <(sed 1d learned.txt | grep -v '^gnuplot') <(sed 1d incremental.txt); then
  echo "Several runs: every figure the same as one run's."
else
  echo "Several runs: figures differ from one run's."
fi

if "$cs" --help | grep -q -- '--unjunk'; then
  echo "== undoing a training"
  # B: 200 messages spread over the training folders (every 33rd mail,
  # every 15th junk message), A: the rest. Trained last, B is inside the
  # window of trainings the model takes back exactly; trained first, it is
  # long past it.
  everyNth() {
    awk -v n="$2" -v a="$3" -v b="$4" '
      /^From / { k++ } { print >(k % n == 0 ? b : a) }' "$1"
  }
  everyNth "$trainHam" 33 A-ham.mbox B-ham.mbox
  everyNth "$trainSpam" 15 A-spam.mbox B-spam.mbox
  "$cs" --engine learned --mail A-ham.mbox --junk A-spam.mbox --export A.model
  "$cs" --import A.model "${exam[@]}" --evaluate >A.txt
  "$cs" --import A.model --mail B-ham.mbox --junk B-spam.mbox --export AB.model
  "$cs" --import AB.model --unmail B-ham.mbox --unjunk B-spam.mbox --export AB.model
  "$cs" --import AB.model "${exam[@]}" --evaluate >AB.txt
  "$cs" --engine learned --mail B-ham.mbox --junk B-spam.mbox \
    --mail A-ham.mbox --junk A-spam.mbox --export BA.model
  "$cs" --import BA.model --unmail B-ham.mbox --unjunk B-spam.mbox --export BA.model
  "$cs" --import BA.model "${exam[@]}" --evaluate >BA.txt
  undoRow() {
    sed -n '1,11p' "$1" | awk -v what="$2" '
      /False positives:/ { fp = $3 }
      /1-AUC:/ { auc = $2 }
      END { printf "%s: false positives %s, 1-AUC %s\n", what, fp, auc }'
  }
  undoRow A.txt "A alone"
  undoRow AB.txt "A, then B (200 messages), B taken back (inside the window)"
  undoRow BA.txt "B, then A, B taken back (past the window)"
  if cmp -s A.txt AB.txt; then
    echo "Inside the window: every figure the same as never trained."
  fi
  # The test mail trained as junk by mistake, then taken out again: 830
  # messages, most of them past the window.
  "$cs" --import L.model --junk test-ham.mbox --export U.model
  "$cs" --import U.model "${exam[@]}" --evaluate | sed -n 3,6p
  "$cs" --import U.model --unjunk test-ham.mbox --export U.model
  "$cs" --import U.model "${exam[@]}" --evaluate --threshmail 0.1 \
    --evaluate >undone.txt
  if cmp -s <(sed 1d learned.txt | grep -v '^gnuplot') <(sed 1d undone.txt); then
    echo "Trained and taken out: every figure the same as never trained."
  else
    echo "Trained and taken out: figures differ:"
    sed -n 1,11p undone.txt
  fi
fi

echo "== cost against the default method (CPU seconds, median of $rounds)"
cpu() {
  /usr/bin/time -f "%U %S %M" -o time.out "$@" >/dev/null 2>&1 || true
  # A command that ends with a status other than 0 (a classification of
  # junk) has a line of its own before the figures.
  tail -n 1 time.out | awk '{ printf "%.2f %d\n", $1 + $2, $3 }'
}
classifyAll() {
  for f in "${testHam[@]:0:$((classifyRuns / 2))}" \
    "${testSpam[@]:0:$((classifyRuns / 2))}"; do
    "$cs" "$@" --classify "$f" || true
  done
}
# Each message trained alone into the same model or dictionary, as a
# delivery rule does: read it, add the message, write it.
trainEach() {
  local load=$1 from=$2 save=$3 to=$4
  for f in "${testSpam[@]:0:$trainRuns}"; do
    "$cs" "$load" "$from" --junk - "$save" "$to" <"$f" || true
  done
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >ratios.txt
for r in $(seq "$rounds"); do
  read -r dTrain dTrainMem < <(cpu "$cs" --mail "$trainHam" --junk "$trainSpam" --write T.dict)
  read -r lTrain lTrainMem < <(cpu "$cs" --engine learned --mail "$trainHam" --junk "$trainSpam" --export T.model)
  export -f classifyAll trainEach
  export cs classifyRuns trainRuns
  read -r dOne _ < <(cpu bash -c "$(declare -p testSpam); trainEach --read T.dict --write T2.dict")
  read -r lOne _ < <(cpu bash -c "$(declare -p testSpam); trainEach --import T.model --export T2.model")
  read -r _ lOneMem < <(cpu "$cs" --import T.model --junk - --export T2.model <"${testSpam[0]}")
  read -r dClass _ < <(cpu bash -c "$(declare -p testHam testSpam); classifyAll --read T.dict")
  read -r lClass _ < <(cpu bash -c "$(declare -p testHam testSpam); classifyAll --import T.model")
  read -r _ dClassMem < <(cpu "$cs" --read T.dict --classify "${testSpam[0]}")
  read -r _ lClassMem < <(cpu "$cs" --import T.model --classify "${testSpam[0]}")
  echo "$dTrain $lTrain $dOne $lOne $dClass $lClass $dTrainMem $lTrainMem $lOneMem $dClassMem $lClassMem" >>ratios.txt
done
# The median ratio, then each round's, to show how noisy the machine was.
ratio() {
  local each
  each=$(awk -v a="$1" -v b="$2" '{ printf "%.2f\n", ($a > 0 ? $b / $a : 0) }' ratios.txt)
  echo "$(median <<<"$each") (rounds: $(echo $each))"
}
echo "Training on both folders: learned / default = $(ratio 1 2)"
echo "Training one message per process (read, train, write; $trainRuns messages): learned / default = $(ratio 3 4)"
echo "Classifying $classifyRuns messages, one process each: learned / default = $(ratio 5 6)"
awk 'NR == 1 { printf "Peak memory (KB): training default %d, learned %d; one message learned %d; classifying default %d, learned %d\n", $7, $8, $9, $10, $11 }' ratios.txt

# Peers: each message scored alone; lines "label score verdict", verdict
# J, M or U as the peer's own default settings decide.
peerFigures() {
  awk '
    { label[NR] = $1; score[NR] = $2; v = $3
      if ($1 == "mail") { nm++; m[nm] = $2; if (v == "J") fp++; if (v == "U") un++ }
      else { nj++; j[nj] = $2; if (v == "M") fn++; if (v == "U") un++ } }
    END {
      wrong = 0
      for (a = 1; a <= nm; a++) for (b = 1; b <= nj; b++) {
        if (m[a] > j[b]) wrong += 1; else if (m[a] == j[b]) wrong += 0.5 }
      top = -1e300
      for (a = 1; a <= nm; a++) if (m[a] > top) top = m[a]
      # floor(0.1% of mail) may be lost: drop that many highest mail scores.
      lost = int(0.001 * nm)
      for (k = 0; k < lost; k++) {
        best = 0; for (a = 1; a <= nm; a++) if (!(a in gone) && (best == 0 || m[a] > m[best])) best = a
        gone[best] = 1 }
      top = -1e300
      for (a = 1; a <= nm; a++) if (!(a in gone) && m[a] > top) top = m[a]
      caught = 0
      for (b = 1; b <= nj; b++) if (j[b] > top) caught++
      printf "%d\t%d\t%d\t%.4g\t%d\n", fp, fn, un, 100 * wrong / (nm * nj), caught
    }'
}
scoreBogofilter() {
  rm -rf P.bogofilter && mkdir P.bogofilter
  bogofilter -d P.bogofilter -n <"$trainHam"
  bogofilter -d P.bogofilter -s <"$trainSpam"
  for kind in ham spam; do
    label=mail; [ $kind = spam ] && label=junk
    for f in "$corpus"/test/$kind/*; do
      # Its exit status is the verdict, 1 for mail.
      { bogofilter -d P.bogofilter -t --terse-format="%1.1c %0.12e" <"$f" || true; } |
        awk -v l=$label '{ v = $1 == "S" ? "J" : $1 == "H" ? "M" : "U"; print l, $2, v }'
    done
  done
}
scoreSpamprobe() {
  rm -rf P.spamprobe && mkdir P.spamprobe
  spamprobe -d P.spamprobe good "$trainHam" 2>/dev/null
  spamprobe -d P.spamprobe spam "$trainSpam" 2>/dev/null
  for kind in ham spam; do
    label=mail; [ $kind = spam ] && label=junk
    for f in "$corpus"/test/$kind/*; do
      spamprobe -d P.spamprobe score "$f" 2>/dev/null |
        awk -v l=$label '{ print l, $2, ($1 == "SPAM" ? "J" : "M") }'
    done
  done
}
for p in $peers; do
  if ! command -v "$p" >/dev/null; then
    echo "== $p: not installed, skipped"
    continue
  fi
  echo "== $p"
  case $p in
    bogofilter) scoreBogofilter >peer.txt ;;
    spamprobe) scoreSpamprobe >peer.txt ;;
  esac
  row=$(peerFigures <peer.txt)
  echo "$row"
  rows+=("$p	$row")
done

echo
printf 'method\tfp\tfn\tunsure\tone_minus_auc_pct\tcaught_at_0.1pct\n'
printf '%s\n' "${rows[@]}"
