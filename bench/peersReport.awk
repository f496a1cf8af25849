# Turns the records of bench/peers.sh ("metric tool round value") into the
# table, the ratios chaffsift / peer and the growth figures. Every figure is
# a median over the rounds; a ratio is taken within each round first.
# Variables: tools (chaffsift and the peers), peers. The rows of the stores
# with a journal show only when the run measured them.

function median(list,    n, a, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) {
    t = a[i] + 0
    for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]
    a[j + 1] = t
  }
  if (n == 0) return 0
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function med(metric, tool) { return median(values[metric, tool]) }
# Median over the rounds of a / b, each pair taken in the same round.
function ratio(metric, tool, peer, invert,    list, r, a, b) {
  list = ""
  for (r = 1; r <= maxRound; r++) {
    if (!((metric, tool, r) in byRound) || !((metric, peer, r) in byRound)) continue
    a = byRound[metric, tool, r]
    b = byRound[metric, peer, r]
    list = list " " (invert ? b / a : a / b)
  }
  perRound = list
  return median(list)
}
# "  target BOUND: met" (or NOT MET) where the ratio has a target (against
# bogofilter), else nothing.
function goal(hasTarget, met, bound) {
  return hasTarget ? "  target " bound ": " (met ? "met" : "NOT MET") : ""
}

function roundList(list,    n, a, i, s) {
  n = split(list, a, " ")
  s = ""
  for (i = 1; i <= n; i++) s = s sprintf(" %.2f", a[i])
  return s
}
function verdicts(tool,    n, a, i, fp, fn, ind, best) {
  # Verdicts do not change between rounds; show the first round's.
  split(byRound["errors", tool, 1], a, ",")
  return sprintf("%d / %d / %d", a[1], a[2], a[3])
}

{
  values[$1, $2] = values[$1, $2] " " $4
  byRound[$1, $2, $3] = $4
  if ($3 + 0 > maxRound) maxRound = $3 + 0
}

END {
  nTests = byRound["tests", "all", 0]
  journal = ("one", "journal", 1) in byRound
  nt = split(tools, tool, " ")
  np = split(peers, peer, " ")
  floorS = med("train", "floor") / 1e9

  printf "\nTraining: train-ham.mbox and train-spam.mbox; classification: the %d test messages.\n", nTests
  printf "Medians of %d rounds. Floor (read, split on non-alphanumerics, lower-case, count in a hash map): %.2f s\n\n", maxRound, floorS
  print "| tool | training (wall) | training ÷ floor | classify one message, one process each | bulk classification | peak memory (train / classify) | false pos. / false neg. / indeterminate |"
  print "|---|---:|---:|---:|---:|---:|---:|"
  for (i = 1; i <= nt; i++) {
    t = tool[i]
    trainS = med("train", t) / 1e9
    printf "| %s | %.2f s | %.1f | %.1f ms | %.0f msg/s | %.1f / %.1f MB | %s |\n",
      t, trainS, trainS / floorS, med("one", t) / 1e6,
      nTests / (med("bulk", t) / 1e9),
      med("trainKb", t) / 1024, med("classifyKb", t) / 1024, verdicts(t)
    if (t == "chaffsift") {
      printf "| chaffsift, pruned dictionary | | | %.1f ms | | - / %.1f MB | %s |\n",
        med("one", "pruned") / 1e6, med("classifyKb", "pruned") / 1024,
        verdicts("pruned")
      if (journal) {
        printf "| chaffsift, journal at its fold bound | | | %.1f ms | | - / %.1f MB | %s |\n",
          med("one", "journal") / 1e6, med("classifyKb", "journal") / 1024,
          verdicts("journal")
        printf "| chaffsift --engine learned, journal at its fold bound | | | %.1f ms | | - / %.1f MB | %s |\n",
          med("one", "learnedJournal") / 1e6,
          med("classifyKb", "learnedJournal") / 1024, verdicts("learnedJournal")
      }
    }
  }
  if (journal) {
    printf "\nJournal at its fold bound: dictionary %d bytes after %d messages beside a %d-byte store;",
      byRound["journalBytes", "default", 0], byRound["journalMessages", "default", 0],
      byRound["storeBytes", "default", 0]
    printf " learned model %d bytes after %d messages beside a %d-byte store\n",
      byRound["journalBytes", "learned", 0], byRound["journalMessages", "learned", 0],
      byRound["storeBytes", "learned", 0]
  }

  print "\nRatios chaffsift ÷ peer, taken in each round; median, then the rounds:"
  for (i = 1; i <= np; i++) {
    p = peer[i]
    target = p == "bogofilter"
    x = ratio("train", "chaffsift", p, 0)
    printf "  training time ÷ %s: %.2f%s   (rounds:%s)\n", p, x,
      goal(target, x <= 0.5, "<= 0.5"), roundList(perRound)
    x = ratio("one", "chaffsift", p, 0)
    printf "  one message, one process ÷ %s: %.2f%s   (rounds:%s)\n", p, x,
      goal(target, x <= 0.7, "<= 0.7"), roundList(perRound)
    x = ratio("one", "pruned", p, 0)
    printf "  one message, pruned dictionary ÷ %s: %.2f   (rounds:%s)\n", p, x, roundList(perRound)
    if (journal) {
      x = ratio("one", "journal", p, 0)
      printf "  one message, journal at its fold bound ÷ %s: %.2f%s   (rounds:%s)\n", p, x,
        goal(target, x <= 0.6, "<= 0.6"), roundList(perRound)
      x = ratio("one", "learnedJournal", p, 0)
      printf "  one message, --engine learned, journal at its fold bound ÷ %s: %.2f%s   (rounds:%s)\n", p, x,
        goal(target, x <= 0.6, "<= 0.6"), roundList(perRound)
    }
    x = ratio("bulk", "chaffsift", p, 1)
    printf "  bulk messages per second ÷ %s: %.2f%s   (rounds:%s)\n", p, x,
      goal(target, x >= 1.5, ">= 1.5"), roundList(perRound)
    x = ratio("trainKb", "chaffsift", p, 0)
    printf "  peak memory training ÷ %s: %.2f   (rounds:%s)\n", p, x, roundList(perRound)
    x = ratio("classifyKb", "chaffsift", p, 0)
    printf "  peak memory classifying ÷ %s: %.2f   (rounds:%s)\n", p, x, roundList(perRound)
  }

  dictMB = byRound["dictBytes", "chaffsift", 0] / 1048576
  prunedMB = byRound["dictBytes", "pruned", 0] / 1048576
  print "\nMemory against the dictionary file:"
  x = med("trainKb", "chaffsift") / 1024
  printf "  training: %.1f MB for a %.2f MB file; limit 3 x file + 8 MB = %.1f MB: ratio %.2f, %s\n",
    x, dictMB, 3 * dictMB + 8, x / (3 * dictMB + 8), x <= 3 * dictMB + 8 ? "met" : "NOT MET"
  x = med("classifyKb", "chaffsift") / 1024
  printf "  classifying: %.1f MB for a %.2f MB file; limit 3 x file + 4 MB = %.1f MB: ratio %.2f, %s\n",
    x, dictMB, 3 * dictMB + 4, x / (3 * dictMB + 4), x <= 3 * dictMB + 4 ? "met" : "NOT MET"
  x = med("classifyKb", "pruned") / 1024
  printf "  classifying, pruned: %.1f MB for a %.2f MB file; limit %.1f MB: ratio %.2f, %s\n",
    x, prunedMB, 3 * prunedMB + 4, x / (3 * prunedMB + 4), x <= 3 * prunedMB + 4 ? "met" : "NOT MET"

  if (!(("growBytes", 1, 0) in byRound)) exit
  print "\nTraining on copies of the training set (time per megabyte should stay flat):"
  for (k = 1; k <= 4; k *= 2) {
    mb = byRound["growBytes", k, 0] / 1e6
    s = med("grow", k) / 1e9
    perMB[k] = s * 1000 / mb
    printf "  %d cop%s: %6.1f MB in %6.2f s: %5.1f ms/MB, peak %.1f MB\n", k,
      k == 1 ? "y " : "ies", mb, s, perMB[k], med("growKb", k) / 1024
  }
  printf "  ms/MB of 4 copies ÷ 1 copy: %.2f\n", perMB[4] / perMB[1]
  dictMB = byRound["growDictBytes", 4, 0] / 1048576
  x = med("growKb", 4) / 1024
  printf "  4 copies: peak %.1f MB for a %.2f MB file; limit 3 x file + 8 MB = %.1f MB: %s\n",
    x, dictMB, 3 * dictMB + 8, x <= 3 * dictMB + 8 ? "met" : "NOT MET"

  print "\nOne --read D --classify M of the largest test message against dictionaries of made-up words:"
  for (n = 100000; n <= 4000000; n *= (n == 1000000 ? 4 : 10)) {
    mb = byRound["wordsBytes", n, 0] / 1048576
    x = med("wordsKb", n) / 1024
    printf "  %7d words (%5.1f MB): %7.1f ms, peak %6.1f MB (limit 3 x file + 4 MB = %.1f MB: %s)\n",
      n, mb, med("words", n) / 1e6, x, 3 * mb + 4, x <= 3 * mb + 4 ? "met" : "NOT MET"
  }
}
