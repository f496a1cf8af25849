# The first 200 messages of the folder given as single files
# single/NNNN.LABEL (-v label=L -v odd=0 or 1), each with a line of made-up
# words (madeUpWord.awk, read before this) at the top of its body, so that
# none is a message a store has learned; mail takes the odd numbers (odd 1)
# and junk the even ones (odd 0), so that in order they alternate.
BEGIN { x = 20021013 + odd }
/^From / {
  if (f != "") close(f)
  if (++n > 200) exit
  f = sprintf("single/%04d.%s", 2 * n - odd, label)
  inBody = 0
}
{ print >f }
!inBody && $0 == "" {
  inBody = 1
  printf "%s%d %s%d %s%d\n", word(), n, word(), n, word(), n >f
}
