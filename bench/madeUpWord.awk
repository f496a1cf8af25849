# word(): two to seven pseudo-random letters from the Park-Miller generator,
# whose state is x (exact in awk's doubles): the same bytes on every run and
# machine. The benchmarks' made-up words and messages are made with it.
function word(   len, k, w) {
  x = (x * 16807) % 2147483647
  len = 2 + x % 6
  w = ""
  for (k = 0; k < len; k++) {
    x = (x * 16807) % 2147483647
    w = w sprintf("%c", 97 + x % 26)
  }
  return w
}
