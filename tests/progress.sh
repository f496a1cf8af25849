#!/usr/bin/env bash
# The training progress line, with the built program on a pseudo-terminal
# (script(1)): shown while a folder trains, rewritten in place, erased at
# the end; and absent when standard error is not a terminal. The folder
# comes through a pipe that stalls for a second in the middle, so the line
# is due however fast the machine is.
# Usage: tests/progress.sh PROGRAM MBOX
set -euo pipefail

program=$(realpath "$1")
mbox=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

feed="cat '$mbox'; sleep 1; cat '$mbox'"
messages=$(grep -c '^From ' "$mbox")

# On a terminal: everything the program wrote to it, as bytes.
script -qec "($feed) | '$program' --mail - --list >list.txt" /dev/null >typescript
[ -s list.txt ] || fail "training on a terminal produced no dictionary"
tr '\r' '\n' <typescript >lines
grep -Eq "^-: [0-9]+ messages, [0-9]+ messages/s *$" lines ||
  fail "no progress line on the terminal: $(od -c typescript | head)"
# The last thing written is the erasure: blanks between two carriage
# returns, with nothing after them.
grep -q $'\r   *\r' typescript || fail "progress line not erased"
last=$(tr -d '\n' <typescript | awk -F'\r' '{print $NF}' | tr -d ' ')
[ -z "$last" ] || fail "something left on the line: $last"

# Not a terminal: standard error stays empty.
bash -c "$feed" | "$program" --mail - --list >list2.txt 2>err.txt
[ ! -s err.txt ] || fail "standard error not empty: $(cat err.txt)"
cmp -s list.txt list2.txt || fail "the dictionary differs on a terminal"
echo "progress line shown and erased over $((2 * messages)) messages"
