#!/usr/bin/env bash
# The Debian package, as a site would get it: built from the tracked files
# of this tree with dpkg-buildpackage, checked by lintian (no error may
# stand), installed with dpkg -i into this machine, run, and removed again.
# The installed program must train and classify, and every file a set-up
# names must be where the README says.
# Usage: tests/package.sh REPO_DIR
set -euo pipefail

repo=$(realpath "${1:-.}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in dpkg-buildpackage dh lintian; do
  command -v $tool >/dev/null || fail "$tool is not installed"
done
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root (dpkg -i); run as root" >&2
  exit 0
fi
if dpkg-query -W -f='${Status}' chaffsift 2>/dev/null | grep -q installed; then
  echo "SKIP: a chaffsift package is installed here already; this test" \
    "would replace and then remove it" >&2
  exit 0
fi

# The tracked files as they are in the working tree: a build must not see
# the build folders beside them.
mkdir "$work/src"
(cd "$repo" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$work/src"
(cd "$work/src" && dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) ||
  {
    tail -40 "$work/build.log" >&2
    fail "dpkg-buildpackage failed"
  }
deb=$(ls "$work"/chaffsift_*.deb)
echo "built $(basename "$deb")"

# Dependencies: the program is linked dynamically, so the C and C++
# libraries it uses must be named.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libgcc-s1; do
  case $depends in *"$lib "* | *"$lib,"* | *"$lib") ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/chaffsift ./usr/share/man/man1/chaffsift.1.gz \
  ./usr/share/bash-completion/completions/chaffsift \
  ./usr/share/doc/chaffsift/copyright ./usr/share/doc/chaffsift/README.md.gz \
  ./usr/share/chaffsift/procmail/chaffsift-train.rc \
  ./usr/share/chaffsift/maildrop/chaffsift-train \
  ./usr/share/chaffsift/dovecot/chaffsift-filter \
  ./usr/share/chaffsift/dovecot/chaffsift-learn \
  ./usr/share/chaffsift/dovecot/chaffsift.sieve \
  ./usr/share/chaffsift/dovecot/learn-junk.sieve \
  ./usr/share/chaffsift/dovecot/learn-mail.sieve \
  ./usr/share/doc/chaffsift/examples/dovecot/90-chaffsift.conf \
  ./usr/share/doc/chaffsift/examples/dovecot/chaffsift.conf; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
# Dovecot runs only executable programs.
listing=$(dpkg-deb -c "$deb")
for f in chaffsift-filter chaffsift-learn; do
  grep -q "^-rwxr-xr-x .* \./usr/share/chaffsift/dovecot/$f\$" <<<"$listing" ||
    fail "the package's $f is not executable"
done
# Nothing a set-up runs may sit under /usr/share/doc, which sites may leave
# out.
if grep -E '^\./usr/share/doc/chaffsift/(procmail|maildrop|dovecot)/' <<<"$contents" |
  grep -v '/examples/' | grep -q .; then
  fail "recipes under /usr/share/doc"
fi

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  {
    cat "$work/lintian.log" >&2
    fail "lintian reports errors"
  }
sed 's/^/lintian: /' "$work/lintian.log"

dpkg -i "$deb" >/dev/null
installed=/usr/bin/chaffsift
[ -x $installed ] || fail "dpkg -i left no $installed"
"$installed" --version | head -1 | grep -q '^chaffsift ' || fail "--version"
"$installed" --mail "$repo/sample/mail.mbox" --junk "$repo/sample/junk.mbox" \
  --write "$work/dict" || fail "the installed program cannot train"
status=0
"$installed" --read "$work/dict" --classify "$repo/sample/messages/prize.eml" \
  >/dev/null || status=$?
[ $status -eq 3 ] || fail "the installed program called a junk message $status"
man -w chaffsift >/dev/null 2>&1 || [ -e /usr/share/man/man1/chaffsift.1.gz ] ||
  fail "no man page"

dpkg -r chaffsift >/dev/null
[ ! -e $installed ] || fail "dpkg -r left $installed"
[ ! -e /usr/share/chaffsift ] || fail "dpkg -r left /usr/share/chaffsift"
echo "package: built, lintian clean of errors, installed, run and removed"
