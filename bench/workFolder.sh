# Sourced by the benchmarks that run on the corpus: workFolder PACK sets
# work to the run's scratch folder ($WORK, which is kept, or a fresh one
# removed at exit) and unpacks the corpus PACK into its corpus/ once.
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
