#!/usr/bin/env bash
# What learning one message costs, one process per message as a delivery
# rule runs it, against the size of the store: `--update STORE --junk MSG`
# (or --mail) into a store already trained on 1,000, 10,000 and 50,000
# unique made-up messages, for the dictionary method and the learned one
# (--engine learned, a model store), beside bogofilter (-s / -n) on a
# database trained on the same messages. Each made-up message is a corpus
# message with a line of made-up words of its own (the words of
# bench/madeUpWord.awk) added to its body, so that none repeats.
#
# Cost = mean wall time per message over 200 consecutive one-message
# processes (journal folds included), median of ROUNDS rounds, each round
# starting from the trained store written into place by the program (with
# its side files, as a user's store has them); the CPU time (user + system)
# of the same processes is printed beside it. Peak memory is the largest
# resident set of one learning process at 50,000 against one classification
# (--classify) of a message by the same store. Also printed: the cost of one
# classification with the journal just short of its fold, and of one by
# the trained store without a journal, against bogofilter's classification of
# the same message; and of the first classification after the last
# learning (for a learned model, the one that learns its journal again).
#
# Usage: bench/learnOne.sh [corpus.tar.gz]
#   Environment: ROUNDS (5; 1 for a quick look), SIZES ("1000 10000 50000"),
#   METHODS ("default learned"), CHAFFSIFT (a program already built), WORK
#   (a scratch folder that is kept; by default a fresh one).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
corpusPack=${1:-../shared/corpus/spamassassin-corpus.tar.gz}
rounds=${ROUNDS:-5}
sizes=${SIZES:-"1000 10000 50000"}
methods=${METHODS:-"default learned"}
perRound=200

source bench/workFolder.sh
installMissing bogofilter time
benchProgram build-peers

workFolder "$corpusPack"
cd "$work"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
nowUs() { echo "${EPOCHREALTIME/./}"; }

# madeUp FIRST COUNT: made-up messages FIRST .. FIRST+COUNT-1 as
# made.junk.mbox and made.mail.mbox (bench/madeUpMessages.awk).
madeUp() {
  awk -v first="$1" -v count="$2" -f "$repo/bench/madeUpWord.awk" \
    -f "$repo/bench/madeUpMessages.awk" corpus/train-ham.mbox \
    corpus/train-spam.mbox
}

# The 200 messages learned one by one, as single files with their label.
rm -rf one && mkdir one
rm -f made.junk.mbox made.mail.mbox
madeUp 1000000 "$perRound"
awk '/^From / { n++; f = sprintf("one/%04d.junk", n) } { print > f }' \
  made.junk.mbox
awk '/^From / { n++; f = sprintf("one/%04d.mail", n) } { print > f }' \
  made.mail.mbox
mapfile -t singles < <(ls one/*)
probe=${singles[0]}

for n in $sizes; do
  if [ ! -s "trained.$n/default" ]; then
    rm -rf "trained.$n" && mkdir "trained.$n"
    rm -f made.junk.mbox made.mail.mbox
    madeUp 0 "$n"
    "$cs" --junk made.junk.mbox --mail made.mail.mbox \
      --write "trained.$n/default"
    if [[ " $methods " == *" learned "* ]]; then
      "$cs" --engine learned --junk made.junk.mbox --mail made.mail.mbox \
        --export "trained.$n/learned"
    fi
    mkdir "trained.$n/bogo"
    bogofilter -d "trained.$n/bogo" -M -s <made.junk.mbox
    bogofilter -d "trained.$n/bogo" -M -n <made.mail.mbox
  fi
done

# fresh METHOD N: the trained store in run/, written there by the program,
# so that its side files (the training record, the index) are bound to it
# as a user's are: a copy would have a new inode and change time, and the
# learnings timed would find its record stale and skip reading it.
fresh() {
  rm -rf run && mkdir run
  case $1 in
    bogofilter) cp -r "trained.$2/bogo" run/bogo ;;
    default) "$cs" --read "trained.$2/default" --write run/default ;;
    learned) "$cs" --import "trained.$2/learned" --export run/learned ;;
  esac
}

# learnScript METHOD: the commands that learn each message into the store
# in run/, one process each.
learnScript() {
  local m label
  for m in "${singles[@]}"; do
    label=${m##*.}
    case $1 in
      default) echo "'$cs' --update run/default --$label $m" ;;
      learned) echo "'$cs' --engine learned --update run/learned --$label $m" ;;
      bogofilter)
        if [ "$label" = junk ]; then
          echo "bogofilter -d run/bogo -s <$m"
        else
          echo "bogofilter -d run/bogo -n <$m"
        fi
        ;;
    esac
  done
}

# Mean wall and CPU milliseconds per message of one round, "wall cpu".
oneRound() {
  local start end
  fresh "$1" "$2"
  learnScript "$1" >learn.sh
  start=$(nowUs)
  /usr/bin/time -f "%U %S" -o cpu.txt bash -e learn.sh
  end=$(nowUs)
  awk -v w=$((end - start)) -v k=$perRound '{
    printf "%.3f %.3f\n", w / 1000 / k, ($1 + $2) * 1000 / k }' cpu.txt
}

declare -A wall cpu peak classifyPeak
for method in $methods bogofilter; do
  for n in $sizes; do
    : >rounds.txt
    for ((r = 0; r < rounds; r++)); do
      oneRound "$method" "$n" >>rounds.txt
    done
    wall[$method.$n]=$(cut -d' ' -f1 rounds.txt | median)
    cpu[$method.$n]=$(cut -d' ' -f2 rounds.txt | median)
    fresh "$method" "$n"
    case $method in
      default)
        /usr/bin/time -f %M -o peak.txt "$cs" --update run/default --junk "$probe"
        peak[$method.$n]=$(tail -n 1 peak.txt)
        /usr/bin/time -f %M -o peak.txt "$cs" --read run/default \
          --classify "$probe" >/dev/null || true
        classifyPeak[$method.$n]=$(tail -n 1 peak.txt)
        ;;
      learned)
        /usr/bin/time -f %M -o peak.txt "$cs" --engine learned \
          --update run/learned --junk "$probe"
        peak[$method.$n]=$(tail -n 1 peak.txt)
        /usr/bin/time -f %M -o peak.txt "$cs" --import run/learned \
          --classify "$probe" >/dev/null || true
        classifyPeak[$method.$n]=$(tail -n 1 peak.txt)
        ;;
      bogofilter)
        /usr/bin/time -f %M -o peak.txt bogofilter -d run/bogo -s <"$probe"
        peak[$method.$n]=$(tail -n 1 peak.txt)
        ;;
    esac
    echo "$method at $n: ${wall[$method.$n]} ms a message" \
      "(CPU ${cpu[$method.$n]} ms), peak ${peak[$method.$n]} kB" >&2
  done
done

# Classification with the journal just short of its fold: learn messages
# one by one into a copy of the store, keeping the store and journal as
# they were before each learning, until a learning folds (the journal
# shrinks); then time --classify on the state kept, in turns with
# bogofilter's classification, the least of 20 each.
atBound() {
  local method=$1 n=$2 m label before size times=() bogo=() start
  fresh "$method" "$n"
  fresh bogofilter "$n"
  # The store as the program writes it, so that its index (and the
  # journal's binding) hold: a copy has a new change time, which makes the
  # index stale, and a new inode.
  writeFresh() {
    rm -f run/"$method"*
    if [ "$method" = learned ]; then
      "$cs" --import "trained.$n/learned" --export run/learned
    else
      "$cs" --read "trained.$n/default" --write run/default
    fi
  }
  learnOne() {
    local m=${singles[$1 % ${#singles[@]}]}
    if [ "$method" = learned ]; then
      "$cs" --engine learned --update run/learned "--${m##*.}" "$m"
    else
      "$cs" --update run/default "--${m##*.}" "$m"
    fi
  }
  # Until it folds, learning changes the journal alone: count the messages
  # that fit, then learn that many again into a fresh store.
  writeFresh
  local i=0
  while :; do
    before=$(stat -c %s "run/$method.journal" 2>/dev/null || echo 0)
    learnOne "$i"
    size=$(stat -c %s "run/$method.journal")
    [ "$size" -ge "$before" ] || break
    i=$((i + 1))
  done
  writeFresh
  for ((k = 0; k < i; k++)); do
    learnOne "$k"
  done
  before=$(stat -c %s "run/$method.journal")
  echo "  journal at its bound: $before bytes after $i messages," \
    "store $(stat -c %s "run/$method") bytes" >&2
  # The trained store without a journal, for what the journal adds.
  rm -rf plain && mkdir plain
  if [ "$method" = learned ]; then
    "$cs" --import "trained.$n/learned" --export plain/learned
  else
    "$cs" --read "trained.$n/default" --write plain/default
  fi
  classify() {
    if [ "$method" = learned ]; then
      "$cs" --import "$1/learned" --classify "$probe" >/dev/null || true
    else
      "$cs" --read "$1/default" --classify "$probe" >/dev/null || true
    fi
  }
  # The first classification after the last learning: a learned model's
  # learns the journal again and keeps its summary for those after it.
  local firstTime
  start=$(nowUs)
  classify run
  firstTime=$(($(nowUs) - start))
  local plainTimes=()
  for ((k = 0; k < 20; k++)); do
    start=$(nowUs)
    classify run
    times+=($(($(nowUs) - start)))
    start=$(nowUs)
    bogofilter -d run/bogo <"$probe" >/dev/null || true
    bogo+=($(($(nowUs) - start)))
    start=$(nowUs)
    classify plain
    plainTimes+=($(($(nowUs) - start)))
  done
  local mine theirs plain
  mine=$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)
  theirs=$(printf '%s\n' "${bogo[@]}" | sort -n | head -n 1)
  plain=$(printf '%s\n' "${plainTimes[@]}" | sort -n | head -n 1)
  awk -v a="$mine" -v b="$theirs" -v p="$plain" -v m="$method" -v n="$n" \
    -v f="$firstTime" '
    BEGIN {
      printf "%s at %d: classify with journal at bound %.2f ms," \
        " bogofilter %.2f ms, ratio %.2f (target <= 0.6);" \
        " without a journal %.2f ms, ratio %.2f;" \
        " the first after the last learning %.2f ms\n",
        m, n, a / 1000, b / 1000, a / b, p / 1000, p / b, f / 1000 }'
}

first=${sizes%% *}
last=${sizes##* }
for method in $methods; do
  echo "$method:"
  awk -v a="${wall[$method.$last]}" -v b="${wall[$method.$first]}" \
    -v c="${wall[bogofilter.$last]}" -v p="${peak[$method.$last]}" \
    -v q="${classifyPeak[$method.$last]}" -v f="$first" -v l="$last" 'BEGIN {
      printf "  cost at %d / cost at %d: %.2f (target <= 1.3)\n", l, f, a / b
      printf "  cost at %d / bogofilter: %.2f (target <= 1)\n", l, a / c
      printf "  peak at %d / peak classifying one: %.2f (target <= 2)\n",
        l, p / q
    }'
  atBound "$method" "$last"
done
printf 'method\ttrained\tms_per_message\tpeak_kb\tbogofilter_ms\n'
for method in $methods; do
  for n in $sizes; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$method" "$n" "${wall[$method.$n]}" \
      "${peak[$method.$n]}" "${wall[bogofilter.$n]}"
  done
done
