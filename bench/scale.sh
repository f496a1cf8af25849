#!/usr/bin/env bash
# How one classification costs against the dictionary's size: one
# `--read D --classify M` of the largest test message against dictionaries
# of 100,000, 1,000,000 and 4,000,000 made-up words (through the index file
# that --write leaves beside D, and with the dictionary alone), beside
# bogofilter on a database of the same words loaded with `bogoutil -l`.
# Times are the least of several runs, taken in turns (on a shared machine
# the least disturbed run shows the program's own cost; the median is
# printed beside it for training and bulk); memory is measured
# while the process waits for its message on a FIFO with the dictionary
# read, from /proc/PID/smaps_rollup: Private_Clean + Private_Dirty is what
# the process holds alone, Shared_* and Pss what it shares through the page
# cache. With BEFORE=path/to/an/older/chaffsift, the older program is timed
# in turn with this one on the same dictionaries, and both train and
# bulk-classify the corpus in turns (training time, messages per second).
#
# Usage: bench/scale.sh [corpus.tar.gz]
#   Environment: ROUNDS (5), SIZES ("100000 1000000 4000000"), BEFORE,
#   CHAFFSIFT (a program already built, instead of building build-peers),
#   WORK (a scratch folder that is kept; by default a fresh one).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
corpusPack=${1:-../shared/corpus/spamassassin-corpus.tar.gz}
rounds=${ROUNDS:-5}
sizes=${SIZES:-"100000 1000000 4000000"}
before=${BEFORE:-}

source bench/workFolder.sh
installMissing bogofilter time
benchProgram build-peers
[ -z "$before" ] || before=$(realpath "$before")

workFolder "$corpusPack"
cd "$work"
largest=$(ls -S corpus/test/ham/* corpus/test/spam/* | awk "NR == 1")
nowUs() { echo "${EPOCHREALTIME/./}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { sort -n | head -n 1; }

# The words of bench/peers.sh: pseudo-random letters and the word's number.
for n in $sizes; do
  if [ ! -s "words.$n.idx" ]; then
    awk -v n="$n" -f "$repo/bench/madeUpWord.awk" \
      -f "$repo/bench/madeUpWords.awk" >words.csv
    "$cs" --csvread words.csv --write "words.$n"
    cp "words.$n" "plain.$n"
    # bogoutil's lines: token, junk count, mail count, date.
    rm -rf "bogo.$n" && mkdir "bogo.$n"
    awk -F, 'NR > 1 {
      t = substr($4, 2, length($4) - 2)
      if (t == " COUNTS ") t = ".MSG_COUNT"
      print t, $3, $2, 20021013
    }' words.csv | bogoutil -l "bogo.$n/wordlist.db"
    rm -f words.csv
  fi
done

declare -A runs
one() {
  local tool=$1 n=$2 start
  start=$(nowUs)
  case $tool in
    indexed) "$cs" --read "words.$n" --classify "$largest" ;;
    whole) "$cs" --read "plain.$n" --classify "$largest" ;;
    before) "$before" --read "plain.$n" --classify "$largest" ;;
    bogofilter) bogofilter -d "bogo.$n" <"$largest" ;;
  esac >/dev/null 2>&1 || true
  runs[$tool.$n]+="$(($(nowUs) - start)) "
}
tools="indexed whole bogofilter"
[ -z "$before" ] || tools="$tools before"
for ((r = 1; r <= rounds; r++)); do
  for n in $sizes; do
    for t in $tools; do
      one "$t" "$n"
    done
  done
done

# Memory once the dictionary is read: the message comes through a FIFO,
# which the program opens only after its --read.
memory() {
  local pid
  rm -f message.fifo && mkfifo message.fifo
  "$@" --classify message.fifo >/dev/null 2>&1 &
  pid=$!
  sleep 1
  awk '/^(Rss|Pss|Private_Clean|Private_Dirty|Shared_Clean|Shared_Dirty):/ {
    v[$1] = $2 }
    END { printf "%d %d %d %d", v["Rss:"], v["Pss:"],
      v["Private_Clean:"] + v["Private_Dirty:"],
      v["Shared_Clean:"] + v["Shared_Dirty:"] }' "/proc/$pid/smaps_rollup"
  cat "$largest" >message.fifo
  wait "$pid" || true
}
peakKb() {
  /usr/bin/time -f %M -o time.out "$@" >/dev/null 2>&1 || true
  tail -1 time.out
}

printf '%-10s %-10s %9s %8s   %s\n' words tool "ms" "peak MB" \
  "after reading, kB: rss pss private shared"
for n in $sizes; do
  for t in $tools; do
    ms=$(echo "${runs[$t.$n]}" | tr ' ' '\n' | grep . | least)
    case $t in
      indexed) mem=$(memory "$cs" --read "words.$n")
        peak=$(peakKb "$cs" --read "words.$n" --classify "$largest") ;;
      whole) mem=$(memory "$cs" --read "plain.$n")
        peak=$(peakKb "$cs" --read "plain.$n" --classify "$largest") ;;
      before) mem=$(memory "$before" --read "plain.$n")
        peak=$(peakKb "$before" --read "plain.$n" --classify "$largest") ;;
      bogofilter) mem="-"
        peak=$(peakKb bogofilter -d "bogo.$n" -I "$largest") ;;
    esac
    printf '%-10s %-10s %9.1f %8.1f   %s\n' "$n" "$t" "$(echo "$ms / 1000" | bc -l)" \
      "$(echo "$peak / 1024" | bc -l)" "$mem"
    eval "ms_${t}_$n=$ms"
  done
done
first=${sizes%% *}
last=${sizes##* }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
eval "a=\$ms_indexed_$last b=\$ms_indexed_$first c=\$ms_bogofilter_$last"
echo "indexed: $last words / $first words: $(ratio "$a" "$b") (target at most 1.3)"
for n in $sizes; do
  eval "a=\$ms_indexed_$n c=\$ms_bogofilter_$n"
  echo "indexed / bogofilter at $n words: $(ratio "$a" "$c") (target at most 1)"
done

if [ -n "$before" ]; then
  # Training and bulk classification of the corpus, the two programs in turn.
  args=()
  for f in corpus/test/ham/* corpus/test/spam/*; do args+=(--test "$f"); done
  declare -A train bulk
  for ((r = 1; r <= rounds; r++)); do
    for p in before after; do
      prog=$cs
      [ "$p" = after ] || prog=$before
      start=$(nowUs)
      "$prog" --mail corpus/train-ham.mbox --junk corpus/train-spam.mbox \
        --write "T.$p"
      train[$p]+="$(($(nowUs) - start)) "
      start=$(nowUs)
      "$prog" --read "T.$p" "${args[@]}" >/dev/null
      bulk[$p]+="$(($(nowUs) - start)) "
    done
  done
  for p in before after; do
    t=$(echo "${train[$p]}" | tr ' ' '\n' | grep . | least)
    b=$(echo "${bulk[$p]}" | tr ' ' '\n' | grep . | least)
    tm=$(echo "${train[$p]}" | tr ' ' '\n' | grep . | median)
    bm=$(echo "${bulk[$p]}" | tr ' ' '\n' | grep . | median)
    echo "$p: training $(ratio "$t" 1000) ms (median $(ratio "$tm" 1000))," \
      "bulk $((${#args[@]} / 2)) messages in $(ratio "$b" 1000) ms" \
      "(median $(ratio "$bm" 1000))"
    eval "t_$p=$t b_$p=$b"
  done
  echo "after / before: training $(ratio "$t_after" "$t_before")," \
    "bulk $(ratio "$b_after" "$b_before") (target within 1.05)"
  cmp -s T.before T.after && echo "the trained dictionaries are identical"
fi
