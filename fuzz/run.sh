#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for the
# given number of seconds, one after another, on one core.
# Usage: fuzz/run.sh SECONDS [TARGET...]   (default: every target)
# Build, seeds and corpora live in build-fuzz/ (not committed); new inputs
# that libFuzzer keeps accumulate in build-fuzz/corpus/TARGET. Findings are
# written to build-fuzz/findings/TARGET/. One summary line per target goes to
# standard output and, if FUZZ_LOG names a file, is appended to it.
# Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "Usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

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
  for t in trainFolder classifyMessage binaryDictionary csvDictionary flash \
    charset encodedWords; do
    [ -x $out/${t}Fuzz ] && targets+=("$t")
  done
fi

# Seeds: the test fixtures and the sample folders (each message also on its
# own), plus what makeSeeds builds. Written afresh on every run.
seeds=$out/seeds
rm -rf $seeds
mkdir -p $seeds/{mail,binary,csv,flash,charset,header}
$out/makeSeeds $seeds >/dev/null
cp tests/fixtures/*.mbox tests/fixtures/*.eml tests/fixtures/*.txt \
  sample/*.mbox sample/messages/*.eml $seeds/mail/
for folder in sample/*.mbox tests/fixtures/*.mbox; do
  awk -v base="$seeds/mail/$(basename "$folder" .mbox)" '
    /^From / { n++ } { print > (base "." n ".eml") }' "$folder"
done
cp tests/fixtures/*.bin tests/fixtures/golden/*.bin $seeds/binary/
cp tests/fixtures/*.csv tests/fixtures/golden/*.csv sample/dictionary.csv \
  $seeds/csv/
awk '/^Subject:/ && !seen[$0]++ && n++ < 20' $seeds/mail/* |
  while IFS= read -r line; do
    printf '%s' "$line" >"$seeds/header/$(printf '%s' "$line" | md5sum | cut -c1-12)"
  done

seedsOf() {
  case $1 in
    trainFolder | classifyMessage) echo "$seeds/mail $seeds/header" ;;
    binaryDictionary) echo "$seeds/binary" ;;
    csvDictionary) echo "$seeds/csv" ;;
    flash) echo "$seeds/flash" ;;
    charset) echo "$seeds/charset" ;;
    encodedWords) echo "$seeds/header" ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  corpus=$out/corpus/$t
  findings=$out/findings/$t
  log=$out/logs/$t.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10
    -print_final_stats=1 -artifact_prefix="$findings/")
  case $t in
    trainFolder | classifyMessage)
      # Longer inputs than the seeds need only slow the search down.
      options+=(-dict=fuzz/mail.dict -max_len=8192) ;;
    encodedWords)
      options+=(-dict=fuzz/mail.dict) ;;
  esac
  # shellcheck disable=SC2046
  if $out/${t}Fuzz "${options[@]}" "$corpus" $(seedsOf "$t") >"$log" 2>&1; then
    result=clean
  else
    result="FINDING, see $log and $findings"
    status=1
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
