#!/usr/bin/env bash
# What `cmake --install` puts where, with the built tree: once at the
# configured prefix under DESTDIR, once at another prefix given on the
# command line. The installed program must run, its man page must pass the
# linter, and the man page and the bash completion must name every option
# of the usage text.
# Usage: tests/install.sh CMAKE BUILD_DIR CONFIGURED_PREFIX
set -euo pipefail

cmake=$1
build=$(realpath "$2")
configuredPrefix=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

doc=share/doc/chaffsift
data=share/chaffsift
installedFiles="bin/chaffsift share/man/man1/chaffsift.1 $doc/README.md
  $data/procmail/chaffsift-train.rc $data/procmail/chaffsift-header.rc
  $data/procmail/chaffsift-status.rc $data/maildrop/chaffsift-train
  $data/maildrop/chaffsift-header $data/maildrop/chaffsift-status
  $data/dovecot/chaffsift-filter $data/dovecot/chaffsift-learn
  $data/dovecot/chaffsift.sieve $data/dovecot/learn-junk.sieve
  $data/dovecot/learn-mail.sieve $doc/examples/dovecot/90-chaffsift.conf
  $doc/examples/dovecot/chaffsift.conf
  share/bash-completion/completions/chaffsift"

# The configured prefix, staged under DESTDIR as a package build does.
DESTDIR=$work/stage "$cmake" --install "$build" >/dev/null
for f in $installedFiles; do
  [ -f "$work/stage$configuredPrefix/$f" ] || fail "$configuredPrefix/$f not installed"
done
# Nothing lands outside the prefix.
outside=$(cd "$work/stage" && find . -type f | grep -v "^\.$configuredPrefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# Another prefix chosen at install time.
DESTDIR=$work/other "$cmake" --install "$build" --prefix /opt/cs >/dev/null
for f in $installedFiles; do
  [ -f "$work/other/opt/cs/$f" ] || fail "/opt/cs/$f not installed"
done

root=$work/other/opt/cs
[ -x "$root/bin/chaffsift" ] || fail "the program is not executable"
# Dovecot runs these only when they are executable.
for f in chaffsift-filter chaffsift-learn; do
  [ -x "$root/$data/dovecot/$f" ] || fail "$data/dovecot/$f is not executable"
done
"$root/bin/chaffsift" --version | grep -q '^chaffsift ' || fail "installed program does not run"

man=$root/share/man/man1/chaffsift.1
if command -v mandoc >/dev/null; then
  lint=$(mandoc -T lint -W warning "$man" 2>&1) || fail "mandoc: $lint"
  [ -z "$lint" ] || fail "mandoc: $lint"
else
  lint=$(groff -ww -z -man "$man" 2>&1) || fail "groff: $lint"
  [ -z "$lint" ] || fail "groff: $lint"
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
  grep -q "^\.SH \"\?$section\"\?\$" "$man" || fail "man page lacks $section"
done

# Every long option of the usage text, and --purge, which it leaves out.
options=$("$root/bin/chaffsift" --help | sed -n 's/^    \(--[a-z]*\).*/\1/p')
options="$options --purge"
[ "$(echo "$options" | wc -w)" -ge 28 ] || fail "usage text lists too few options"
completion=$root/share/bash-completion/completions/chaffsift
for o in $options; do
  escaped=${o//-/\\\\-}
  grep -q "^\.B.* $escaped\b" "$man" || fail "man page does not describe $o"
  grep -qw -- "$o" "$completion" || fail "completion lacks $o"
done

# The completion, loaded as bash-completion loads it, offers options.
got=$(bash -c 'source "$1"; COMP_WORDS=(chaffsift --thr); COMP_CWORD=1;
  _chaffsift; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$got" = "--threshjunk --threshmail" ] || fail "completion of --thr: $got"
echo "installed and checked: $(echo $installedFiles | wc -w) files"
