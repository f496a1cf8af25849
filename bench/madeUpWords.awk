# The made-up dictionary of the benchmarks, as CSV: a counts record, then n
# distinct words (n given with -v n=N), each a made-up word (madeUpWord.awk,
# read before this) followed by the word's number, with counts to match.
# The same bytes on every run and machine.
BEGIN {
  x = 20021013
  print "-1,400000,300000,\" COUNTS \""
  for (i = 0; i < n; i++) {
    w = word()
    printf "-1,%d,%d,\"%s%d\"\n", x % 50, (x / 50) % 70, w, i
  }
}
