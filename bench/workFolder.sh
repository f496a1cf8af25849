# Sourced by the benchmarks that run on the corpus: workFolder PACK sets
# work to the run's scratch folder ($WORK, which is kept, or a fresh one
# removed at exit) and unpacks the corpus PACK into its corpus/ once;
# installMissing PACKAGE... installs with apt-get the packages named whose
# command is missing (package time for /usr/bin/time); benchProgram DIR
# sets cs to $CHAFFSIFT when given, else builds the program in DIR as the
# project builds it by default.
workFolder() {
  if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
  else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
  if [ ! -s "$work/corpus/train-ham.mbox" ]; then
    mkdir -p "$work/corpus"
    tar -xzf "$1" -C "$work/corpus"
  fi
}

installMissing() {
  local need=() p
  for p in "$@"; do
    case $p in
    time) [ -x /usr/bin/time ] || need+=(time) ;;
    *) command -v "$p" >/dev/null || need+=("$p") ;;
    esac
  done
  if [ ${#need[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
  fi
}

benchProgram() {
  if [ -n "${CHAFFSIFT:-}" ]; then
    cs=$(realpath "$CHAFFSIFT")
  else
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCHAFFSIFT_TESTS=OFF >/dev/null
    cmake --build "$1" -j2 --target chaffsift >/dev/null
    cs=$PWD/$1/chaffsift
  fi
}
