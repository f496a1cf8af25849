# Made-up messages first .. first+count-1 (-v first=F -v count=C) from the
# ham and the spam folder given, into made.mail.mbox and made.junk.mbox:
# every third one a ham message, the others spam, each with a line of
# made-up words (madeUpWord.awk, read before this) and its number added at
# the top of its body, so that none repeats.
FNR == 1 { f++ }
/^From / { n[f]++ }
{ text[f, n[f]] = text[f, n[f]] $0 "\n" }
END {
  x = 20021013 + first
  for (i = first; i < first + count; i++) {
    src = i % 3 == 0 ? 1 : 2
    m = text[src, 1 + i % n[src]]
    cut = index(m, "\n\n")
    line = word() i " " word() i " " word() i
    out = src == 1 ? "made.mail.mbox" : "made.junk.mbox"
    printf "%s\n%s\n%s", substr(m, 1, cut), line, substr(m, cut + 1) >out
  }
}
