#!/usr/bin/env bash
# Big and strange inputs, generated on the fly: each is trained and
# classified, and the peak memory of every run is printed. Memory may grow
# with the dictionary and the set of distinct tokens, and with one line, but
# not with the size of a folder or a part: the 10 MB and 100 MB folders, and
# the small and the 50 MB Base64 parts, should need about the same.
# Usage: bench/bigInput.sh [BUILD_DIR]   (default build; built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -x "$build/chaffsift" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target chaffsift >/dev/null
fi
cs=$(realpath "$build/chaffsift")
if [ ! -x /usr/bin/time ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq time
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

separator='From sender@example.com Sat Oct 12 10:00:00 2002'

# Messages over a vocabulary of 20000 words until the folder has $1 MB.
folder() {
  awk -v mb="$1" -v sep="$separator" 'BEGIN {
    srand(11)
    while (bytes < mb * 1000000) {
      m++
      text = sep "\nSubject: message " m "\n\n"
      for (l = 0; l < 20; l++) {
        line = ""
        for (w = 0; w < 10; w++) {
          line = line sprintf("w%d ", int(rand() * 20000))
        }
        text = text line "\n"
      }
      printf "%s\n", text
      bytes += length(text) + 1
    }
  }'
}

# One message whose body is one line of $1 MB of words.
longLine() {
  printf '%s\nSubject: one line\n\n' "$separator"
  awk -v mb="$1" 'BEGIN {
    chunk = ""
    for (w = 0; w < 1000; w++) chunk = chunk sprintf("word%d ", w % 50)
    for (n = 0; n * length(chunk) < mb * 1000000; n++) printf "%s", chunk
    printf "\n"
  }'
}

# One message of $1 distinct tokens, ten to a line.
distinctTokens() {
  printf '%s\nSubject: many words\n\n' "$separator"
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) printf "t%d%s", i, (i % 10 == 9 ? "\n" : " ")
    printf "\n"
  }'
}

# A multipart/alternative nest $1 deep, a text part at the bottom, every
# level closed.
nest() {
  printf '%s\nSubject: nest\nMIME-Version: 1.0\n' "$separator"
  printf 'Content-Type: multipart/alternative; boundary="b0"\n\n'
  awk -v depth="$1" 'BEGIN {
    for (i = 1; i < depth; i++) {
      printf "--b%d\nContent-Type: multipart/alternative; boundary=\"b%d\"\n\n", i - 1, i
    }
    printf "--b%d\nContent-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\ndeep words\n", depth - 1
    for (i = depth - 1; i >= 0; i--) printf "--b%d--\n", i
  }'
}

# One message with a Base64 part of $1 MB, encoding 3/4 as much text.
base64Part() {
  printf '%s\nSubject: attachment\nMIME-Version: 1.0\n' "$separator"
  printf 'Content-Type: multipart/mixed; boundary="XyZ"\n\n--XyZ\n'
  printf 'Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n'
  awk -v mb="$1" 'BEGIN {
    for (n = 0; bytes < mb * 750000; n++) {
      line = sprintf("line %d of the attached text, with words\n", n % 1000)
      printf "%s", line
      bytes += length(line)
    }
  }' | base64 -w 76
  printf -- '--XyZ--\n'
}

# One message with a binary attachment of $1 MB (Base64), scanned byte by
# byte for words.
binaryPart() {
  printf '%s\nSubject: binary\nMIME-Version: 1.0\n' "$separator"
  printf 'Content-Type: application/octet-stream\n'
  printf 'Content-Transfer-Encoding: base64\n\n'
  awk -v mb="$1" 'BEGIN {
    srand(5)
    for (n = 0; n < mb * 750000 / 16; n++) {
      printf "%c%c%c%c%c%c%c%cwords%d\n", int(rand() * 256) % 255 + 1,
        int(rand() * 256) % 255 + 1, 1, 2, 3, 4, 5, 6, n % 5000
    }
  }' | base64 -w 76
}

# Base64 text of $1 MB on one line, no line breaks.
base64OneLine() {
  printf '%s\nSubject: one line\nMIME-Version: 1.0\n' "$separator"
  printf 'Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n'
  awk -v mb="$1" 'BEGIN {
    for (n = 0; n < mb * 750000 / 8; n++) printf "word%03d ", n % 1000
  }' | base64 -w 0
  printf '\n'
}

# A message header field folded over $1 continuation lines.
foldedHeader() {
  printf '%s\nSubject: folded\nX-Long: start\n' "$separator"
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf " fold%d\n", i % 1000 }'
  printf '\nbody\n'
}

# A Subject line of $1 encoded words, then as many that never close.
encodedWordLine() {
  printf '%s\nSubject:' "$separator"
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) printf " =?utf-8?B?SGk=?= =?iso-8859-1?Q?w%d?=", i % 1000
    for (i = 0; i < n; i++) printf " =?x?q?open"
    printf "\n"
  }'
  printf '\nbody\n'
}

# Peak resident memory in MB and seconds of one run; the status must be one
# the option allows.
measure() {
  local label=$1
  shift
  local status=0
  /usr/bin/time -f '%M %e' -o time.txt "$cs" "$@" >/dev/null 2>err.txt ||
    status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ] && [ "$status" -ne 4 ]; then
    echo "$label: status $status: $(head -3 err.txt)" >&2
    exit 1
  fi
  read -r kb seconds <time.txt
  awk -v l="$label" -v kb="$kb" -v s="$seconds" \
    'BEGIN { printf "%-52s %8.1f MB peak %8.2f s\n", l, kb / 1024, s }'
}

cases=(
  "folder of 10 MB|folder 10"
  "folder of 100 MB|folder 100"
  "single line of 50 MB|longLine 50"
  "message of 1000000 distinct tokens|distinctTokens 1000000"
  "multipart nest 10000 deep|nest 10000"
  "Base64 part of 1 MB|base64Part 1"
  "Base64 part of 50 MB|base64Part 50"
  "Base64 part of 50 MB on one line|base64OneLine 50"
  "binary attachment of 50 MB|binaryPart 50"
  "header folded over 1000000 lines|foldedHeader 1000000"
  "header line of 1000000 encoded words|encodedWordLine 1000000"
)
echo "$(basename "$cs") in $build: peak resident memory per run"
for c in "${cases[@]}"; do
  label=${c%%|*}
  generator=${c#*|}
  $generator >input.mbox
  size=$(du -m input.mbox | cut -f1)
  measure "train: $label ($size MB)" --mail input.mbox --write dict.bin
  measure "classify: $label" --read dict.bin --classify input.mbox
  rm -f input.mbox dict.bin
done
