# The made-up dictionary of the benchmarks, as CSV: a counts record, then n
# distinct words (n given with -v n=N), each a few pseudo-random letters
# (Park-Miller generator, exact in awk's doubles) followed by the word's
# number, with counts to match. The same bytes on every run and machine.
BEGIN {
  x = 20021013
  print "-1,400000,300000,\" COUNTS \""
  for (i = 0; i < n; i++) {
    x = (x * 16807) % 2147483647
    len = 2 + x % 6
    w = ""
    for (k = 0; k < len; k++) {
      x = (x * 16807) % 2147483647
      w = w sprintf("%c", 97 + x % 26)
    }
    printf "-1,%d,%d,\"%s%d\"\n", x % 50, (x / 50) % 70, w, i
  }
}
