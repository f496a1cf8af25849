#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them, one after
# another, on one core.
# Usage: fuzz/run.sh SECONDS [TARGET...]   search for the given seconds each
#        fuzz/run.sh --replay [TARGET...]  the same inputs and mutations on
#                                          every run (the test script's)
# (default: every target). A search starts from the seeds and from what
# earlier searches kept in build-fuzz/corpus/TARGET. A replay runs every seed
# and every saved finding once, then a fixed number of mutations from a
# fixed random seed with address randomisation off (addresses steer the
# mutations); what it keeps is thrown away, so the same sources give the
# same run. Where randomisation cannot be turned off it runs the inputs
# only. Build, seeds and corpora live in build-fuzz/ (not
# committed); findings are written to build-fuzz/findings/TARGET/. One
# summary line per target goes to standard output and, if FUZZ_LOG names a
# file, is appended to it. Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --replay ]; then
  seconds=replay
elif [ $# -ge 1 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
else
  echo "Usage: fuzz/run.sh SECONDS|--replay [TARGET...]" >&2
  exit 2
fi
shift
# Mutations per target in a replay: a few seconds each on a quiet machine.
replayRuns=${FUZZ_REPLAY_RUNS:-2000}
fixedAddresses=(setarch "$(uname -m)" -R)
if [ "$seconds" = replay ] && ! "${fixedAddresses[@]}" true 2>/dev/null; then
  echo "fuzz/run.sh: address randomisation stays on here; replaying the" \
    "inputs without mutations" >&2
  fixedAddresses=()
  replayRuns=0
fi

clangxx=clang++-14
need=()
command -v $clangxx >/dev/null || need+=(clang-14)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" \
  >/dev/null || need+=(libclang-rt-14-dev)
command -v cmake >/dev/null || need+=(cmake)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

out=build-fuzz
cmake -S fuzz -B $out -DCMAKE_CXX_COMPILER=$clangxx \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build $out -j2 >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in trainFolder classifyMessage binaryDictionary dictionaryIndex \
    csvDictionary flash charset encodedWords learnedModel trainingJournal; do
    [ -x $out/${t}Fuzz ] && targets+=("$t")
  done
fi

# Seeds: the test fixtures and the sample folders (each message also on its
# own), the model files the tests keep (written by the program, or damaged
# on purpose), plus what makeSeeds builds. Written afresh on every run.
seeds=$out/seeds
rm -rf $seeds
mkdir -p $seeds/{mail,binary,index,csv,flash,charset,header,model,journal}
$out/makeSeeds $seeds >/dev/null
cp tests/fixtures/*.mbox tests/fixtures/*.eml tests/fixtures/*.txt \
  sample/*.mbox sample/messages/*.eml $seeds/mail/
for folder in sample/*.mbox tests/fixtures/*.mbox; do
  awk -v base="$seeds/mail/$(basename "$folder" .mbox)" '
    /^From / { n++ } { print > (base "." n ".eml") }' "$folder"
done
cp tests/fixtures/*.bin tests/fixtures/golden/*.bin $seeds/binary/
cp tests/fixtures/*.bin tests/fixtures/golden/*.bin $seeds/index/
cp tests/fixtures/*.csv tests/fixtures/golden/*.csv sample/dictionary.csv \
  $seeds/csv/
cp tests/fixtures/*Model.bin tests/fixtures/golden/*.model.bin $seeds/model/
awk '/^Subject:/ && !seen[$0]++ && n++ < 20' $seeds/mail/* |
  while IFS= read -r line; do
    printf '%s' "$line" >"$seeds/header/$(printf '%s' "$line" | md5sum | cut -c1-12)"
  done

seedsOf() {
  case $1 in
    trainFolder | classifyMessage) echo "$seeds/mail $seeds/header" ;;
    binaryDictionary) echo "$seeds/binary" ;;
    dictionaryIndex) echo "$seeds/index" ;;
    csvDictionary) echo "$seeds/csv" ;;
    flash) echo "$seeds/flash" ;;
    charset) echo "$seeds/charset" ;;
    encodedWords) echo "$seeds/header" ;;
    learnedModel) echo "$seeds/model" ;;
    trainingJournal) echo "$seeds/journal" ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  corpus=$out/corpus/$t
  findings=$out/findings/$t
  log=$out/logs/$t.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  options=(-rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$findings/")
  inputs=("$corpus")
  launcher=()
  if [ "$seconds" = replay ]; then
    # libFuzzer runs every input it is given before the first mutation. A
    # fresh first folder takes what the mutations keep. The timeout is
    # generous: a loaded machine must not turn a slow input into a finding.
    corpus=$(mktemp -d)
    inputs=("$corpus" "$findings")
    launcher=("${fixedAddresses[@]}")
    options+=(-runs="$replayRuns" -seed=1 -reload=0 -timeout=60)
  else
    options+=(-max_total_time="$seconds" -timeout=10)
  fi
  case $t in
    trainFolder | classifyMessage)
      # Longer inputs than the seeds need only slow the search down.
      options+=(-dict=fuzz/mail.dict -max_len=8192) ;;
    encodedWords)
      options+=(-dict=fuzz/mail.dict) ;;
  esac
  # shellcheck disable=SC2046
  if "${launcher[@]}" $out/${t}Fuzz "${options[@]}" "${inputs[@]}" \
    $(seedsOf "$t") >"$log" 2>&1; then
    result=clean
  else
    result="FINDING, see $log and $findings"
    status=1
  fi
  if [ "$seconds" = replay ]; then
    rm -rf "$corpus"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  line="$(date -u +%FT%TZ) $t: ${runs:-?} runs in ${time:-?} s, $result"
  echo "$line"
  if [ -n "${FUZZ_LOG:-}" ]; then
    echo "$line" >>"$FUZZ_LOG"
  fi
done
exit $status
