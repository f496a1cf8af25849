#!/usr/bin/env bash
# The delivery recipes of contrib/, run by the real procmail and maildrop
# with the built program and a dictionary trained on the bundled sample
# folders. For each mail delivery agent and each form (pass-through header
# lines, exit status) the fixture messages must land where the verdict
# sends them (junk to an mbox file, mail to a Maildir, undecided to another
# Maildir), each byte for byte as it came in apart from the added header
# lines; a training message must train the dictionary (through its journal) and not
# be delivered; and a failed run must not lose the message.
# Usage: tests/delivery.sh PROGRAM REPO_DIR
set -euo pipefail

program=$(realpath "$1")
repo=$(realpath "$2")
messages=$repo/tests/fixtures/delivery
contrib=$repo/contrib
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in procmail maildrop; do
  command -v $tool >/dev/null || fail "$tool is not installed"
done

# The dictionary, trained once and copied into each home.
"$program" --mail "$repo/sample/mail.mbox" --junk "$repo/sample/junk.mbox" \
  --write "$work/trained.dict"
# Undecided needs the mail threshold below the junk threshold: the mail
# fixtures rate below 1e-16, the undecided one about 0.0015 to 0.006.
options="--threshmail 0.0001"

# A fresh home: Maildir inbox and undecided folder, mbox folder for junk.
newHome() {
  local home=$work/$1
  rm -rf "$home"
  mkdir -p "$home/mail" "$home/.chaffsift"
  for d in "$home/Maildir" "$home/Maildir/.Unsure"; do
    mkdir -p "$d/cur" "$d/new" "$d/tmp"
  done
  cp "$work/trained.dict" "$home/.chaffsift/dict"
  echo "$home"
}

# rcfile for procmail or maildrop: the settings, then the training rules
# and one classifying form, included from contrib/ as they are.
writeRc() {
  local mda=$1 form=$2 home=$3 dict=$4
  local rc=$home/rc
  if [ "$mda" = procmail ]; then
    cat >"$rc" <<END
SHELL=/bin/sh
MAILDIR=$home/mail
DEFAULT=$home/Maildir/
LOGFILE=$home/procmail.log
CHAFFSIFT=$program
CHAFFSIFT_DICT=$dict
CHAFFSIFT_OPTIONS="$options"
CHAFFSIFT_JUNK=$home/mail/junk
CHAFFSIFT_UNSURE=$home/Maildir/.Unsure/
CHAFFSIFT_TRAIN_JUNK=alice+junk-x7q2@example.com
INCLUDERC=$contrib/procmail/chaffsift-train.rc
INCLUDERC=$contrib/procmail/chaffsift-$form.rc
END
  else
    # maildrop takes HOME from the password file and wants its rcfile
    # private to the user.
    cat >"$rc" <<END
HOME="$home"
DEFAULT="$home/Maildir/"
CHAFFSIFT="$program"
CHAFFSIFT_DICT="$dict"
CHAFFSIFT_OPTIONS="$options"
CHAFFSIFT_JUNK="$home/mail/junk"
CHAFFSIFT_UNSURE="$home/Maildir/.Unsure/"
CHAFFSIFT_TRAIN_JUNK="alice+junk-x7q2@example.com"
include "$contrib/maildrop/chaffsift-train"
include "$contrib/maildrop/chaffsift-$form"
END
    chmod 600 "$rc"
  fi
}

# A mail server hands procmail the message after an mbox From_ line, and
# maildrop without one (maildrop refuses it).
deliver() {
  local mda=$1 home=$2 message=$3
  if [ "$mda" = procmail ]; then
    { echo "From sender@example.net  Tue Nov  9 10:11:12 2002"; cat "$message"; } |
      procmail -m "$home/rc"
  else
    maildrop "$home/rc" <"$message"
  fi
}

# Every message delivered under home, one file each, named by the folder:
# inbox.N, unsure.N, junk.N.
collect() {
  local home=$1 out=$2 n=0 f
  mkdir -p "$out"
  for f in "$home"/Maildir/new/* "$home"/Maildir/cur/*; do
    [ -f "$f" ] && cp "$f" "$out/inbox.$((n++))"
  done
  for f in "$home"/Maildir/.Unsure/new/* "$home"/Maildir/.Unsure/cur/*; do
    [ -f "$f" ] && cp "$f" "$out/unsure.$((n++))"
  done
  # An mbox: each message starts with a From_ line.
  if [ -f "$home/mail/junk" ]; then
    awk -v out="$out/junk." '
      /^From / { if (file) close(file); file = out n++ }
      { print > file }' "$home/mail/junk"
  fi
  return 0
}

# A delivered message without what delivery adds: the agent's From_ line,
# the empty lines at the end (procmail ends a filtered message with one, as
# `:0 fw | cat` shows) and the verdict header lines, which must be two.
stripAdded() {
  awk '
    NR == 1 && /^From / { next }
    !inBody && /^$/ { inBody = 1 }
    !inBody && /^X-Chaffsift-(Junk-Probability|Classification): / { added++; next }
    /^$/ { blanks++; next }
    { while (blanks > 0) { print ""; blanks-- } print }
    END { if (added != 0 && added != 2) print "VERDICT LINES: " added }' "$1"
}

for form in header status; do
  for mda in procmail maildrop; do
    home=$(newHome "$mda-$form")
    writeRc "$mda" "$form" "$home" "$home/.chaffsift/dict"
    # message   folder it must land in   verdict header (header form)
    while read -r name folder verdict; do
      deliver "$mda" "$home" "$messages/$name.eml" ||
        fail "$mda $form: status $? for $name"
      got=$work/got-$mda-$form-$name
      collect "$home" "$got"
      landed=$(cd "$got" && grep -l "^Message-ID: <delivery-$name@" * || true)
      [ "$(echo "$landed" | wc -w)" = 1 ] ||
        fail "$mda $form: $name landed as '$landed'"
      [ "${landed%.*}" = "$folder" ] ||
        fail "$mda $form: $name landed in ${landed%.*}, not $folder"
      stripAdded "$got/$landed" >"$work/stripped"
      cmp -s "$work/stripped" "$messages/$name.eml" ||
        fail "$mda $form: $name changed: $(diff "$messages/$name.eml" "$work/stripped")"
      if [ "$form" = header ]; then
        grep -q "^X-Chaffsift-Classification: $verdict\$" "$got/$landed" ||
          fail "$mda $form: $name lacks the verdict $verdict"
      else
        ! grep -q '^X-Chaffsift-' "$got/$landed" ||
          fail "$mda $form: $name was changed by the exit-status form"
      fi
      rm -rf "$got" "$home"/Maildir/new/* "$home"/Maildir/.Unsure/new/* \
        "$home/mail/junk"
    done <<END
junk   junk   Junk
mail   inbox  Mail
mime   inbox  Mail
unsure unsure Indeterminate
END

    # Training: the dictionary gains one junk message, nothing is delivered.
    "$program" --read "$home/.chaffsift/dict" --csvwrite "$work/before.csv"
    deliver "$mda" "$home" "$messages/trainJunk.eml" ||
      fail "$mda $form: status $? for the training message"
    "$program" --read "$home/.chaffsift/dict" --csvwrite "$work/after.csv"
    before=$(grep '" COUNTS "' "$work/before.csv")
    after=$(grep '" COUNTS "' "$work/after.csv")
    # -1,mail,junk," COUNTS ": the same mail count, one more junk message.
    [ "$(echo "$before" | cut -d, -f2)" = "$(echo "$after" | cut -d, -f2)" ] &&
      [ "$(($(echo "$before" | cut -d, -f3) + 1))" = "$(echo "$after" | cut -d, -f3)" ] ||
      fail "$mda $form: training took the counts from $before to $after"
    collect "$home" "$work/trained"
    [ -z "$(ls "$work/trained")" ] || fail "$mda $form: the training message was delivered"
    rm -rf "$work/trained"

    # A failed run: the message is kept, either delivered unchanged
    # (procmail's pass-through) or refused with EX_TEMPFAIL for the server
    # to try again.
    writeRc "$mda" "$form" "$home" "$home/.chaffsift/missing"
    status=0
    deliver "$mda" "$home" "$messages/junk.eml" 2>/dev/null || status=$?
    collect "$home" "$work/failed"
    if [ "$mda-$form" = procmail-header ]; then
      [ $status = 0 ] || fail "$mda $form: status $status after a failed filter"
      [ "$(ls "$work/failed")" = inbox.0 ] ||
        fail "$mda $form: after a failed filter: $(ls "$work/failed")"
      cmp -s <(stripAdded "$work/failed/inbox.0") "$messages/junk.eml" ||
        fail "$mda $form: message not delivered unchanged after a failed filter"
      ! grep -q '^X-Chaffsift-' "$work"/failed/inbox.* ||
        fail "$mda $form: verdict lines after a failed filter"
    else
      [ $status = 75 ] || fail "$mda $form: status $status after a failed run, not 75"
      [ -z "$(ls "$work/failed")" ] || fail "$mda $form: delivered after a failed run"
    fi
    rm -rf "$work/failed"
    echo "$mda, $form form: delivered, trained and failed as expected"
  done
done
