#!/usr/bin/env bash
# The TREC on-line protocol on the shared corpus: every message of the four
# mailboxes, one file each, in the order of its Date header, is scored and
# then trained with its true label, once per filter: the dictionary method
# and the learned method (one chaffsift process each, --online) and each
# installed peer (a process to score and one to train per message, each
# peer in its own empty store). Every figure comes from the scores given
# before each message was trained. Also: what the learned replay costs
# against one training run over every message plus one examining run over
# them. Ends with a tab-separated table, one row per filter.
#
# Order: each message's Date header parsed to UTC, earliest first; those
# without a Date header, or with one that cannot be parsed, come last. Ties
# go by the message's source name in the corpus's MANIFEST.tsv: the k-th
# message of train-ham.mbox (train-spam.mbox) is the k-th row that names
# that mailbox, the k-th message of test-ham.mbox (test-spam.mbox) is the
# one of test/ham/k (test/spam/k).
#
# Usage: bench/online.sh
#   Corpus: ../shared/corpus/spamassassin-corpus.tar.gz beside the
#   repository. Environment: LIMIT (replay only the first n messages of the
#   index; empty: all), PEERS ("bogofilter spamprobe"; set but empty: none;
#   those not installed are skipped), WORK (a scratch folder that is kept;
#   by default a fresh one that is removed), CHAFFSIFT (a program already
#   built, used instead of building one in build-online).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

corpusPack=../shared/corpus/spamassassin-corpus.tar.gz
limit=${LIMIT:-}
peers=${PEERS-"bogofilter spamprobe"}

source bench/workFolder.sh
benchProgram build-online
workFolder "$corpusPack"
cd "$work"

# One file per message under trec/msg/, and trec/index in the order above.
rm -rf trec && mkdir -p trec/msg
python3 - corpus trec "$limit" <<'EOF'
import email.utils, os, sys

corpus, out, limit = sys.argv[1], sys.argv[2], sys.argv[3]

def messages(path):
    with open(path, 'rb') as f:
        current = None
        for line in f:
            if line.startswith(b'From '):
                if current is not None:
                    yield b''.join(current)
                current = []
            if current is not None:
                current.append(line)
        if current is not None:
            yield b''.join(current)

def dateOf(message):
    # The first Date field of the header, unfolded; None when there is
    # none or it cannot be read.
    header = message.split(b'\n\n', 1)[0].split(b'\n')
    for i, line in enumerate(header):
        if line[:5].lower() == b'date:':
            value = line[5:]
            for more in header[i + 1:]:
                if more[:1] in (b' ', b'\t'):
                    value += b' ' + more.strip()
                else:
                    break
            parsed = email.utils.parsedate_tz(value.decode('latin-1').strip())
            if parsed is None:
                return None
            try:
                return email.utils.mktime_tz(parsed)
            except (OverflowError, ValueError):
                return None
    return None

sources = {}
with open(os.path.join(corpus, 'MANIFEST.tsv'), encoding='utf-8') as f:
    for row in f:
        if row.startswith('#'):
            continue
        where, source = row.rstrip('\n').split('\t')
        sources.setdefault(where, []).append(source)

entries = []
for box, label in (('train-ham.mbox', 'ham'), ('train-spam.mbox', 'spam'),
                   ('test-ham.mbox', 'ham'), ('test-spam.mbox', 'spam')):
    kind = 'ham' if label == 'ham' else 'spam'
    for k, m in enumerate(messages(os.path.join(corpus, box))):
        if box.startswith('train'):
            source = sources[box][k]
        else:
            # The mailbox holds the test files' bytes, in their order.
            single = 'test/%s/%04d' % (kind, k + 1)
            with open(os.path.join(corpus, single), 'rb') as f:
                if f.read() != m:
                    sys.exit('corpus: %s is not message %d of %s'
                             % (single, k + 1, box))
            source = sources[single][0]
        entries.append((dateOf(m), source, label, m))
if len(entries) != 6046 or len({e[1] for e in entries}) != 6046:
    sys.exit('corpus: %d messages, not the 6046 named once each in MANIFEST.tsv'
             % len(entries))
entries.sort(key=lambda e: (e[0] is None, e[0] or 0, e[1]))
if limit:
    entries = entries[:int(limit)]
with open(os.path.join(out, 'index'), 'w') as index:
    for n, (date, source, label, m) in enumerate(entries, 1):
        name = 'msg/%05d' % n
        with open(os.path.join(out, name), 'wb') as f:
            f.write(m)
        index.write('%s %s\n' % (label, name))
undated = sum(1 for e in entries if e[0] is None)
print('Index: %d messages (%d spam), %d without a usable Date header, last'
      % (len(entries), sum(1 for e in entries if e[2] == 'spam'), undated))
EOF
index=$work/trec/index
n=$(wc -l <"$index")

# CPU seconds (user + system) of a command, into the named variable.
cpu() {
  local into=$1 out
  shift
  out=$(mktemp -p "$work" time.XXXXXX)
  /usr/bin/time -f "%U %S" -o "$out" "$@"
  printf -v "$into" '%s' "$(awk '{ printf "%.2f", $1 + $2 }' "$out")"
  rm -f "$out"
}

# The figures of an --evaluate report: fp fn unsure 1-AUC.
reportRow() {
  awk '
    /False positives:/ { fp = $3 }
    /False negatives:/ { fn = $3 }
    /Unsure:/ { unsure = $2 }
    /1-AUC:/ { auc = $2; sub(/%$/, "", auc) }
    END { printf "%s\t%s\t%s\t%s", auc, fp, fn, unsure }'
}

# Peers: lines "label score verdict" (ham or spam; J, M or U as the peer's
# own default settings decide), the score given before the message was
# trained.
peerFigures() {
  # 1-AUC as the program computes it: the share of (mail, junk) pairs in
  # which the mail message scores higher, ties counted half, in percent.
  sort -k2,2g | awk '
    { s[NR] = $2; l[NR] = $1; v[NR] = $3 }
    END {
      i = 1
      while (i <= NR) {
        j = i
        while (j < NR && s[j + 1] == s[i]) j++
        hamHere = 0; spamHere = 0
        for (k = i; k <= j; k++) if (l[k] == "ham") hamHere++; else spamHere++
        # Pairs with the mail above: mail in this group over junk below it,
        # then half of the pairs tied within it.
        wrong += hamHere * spamBelow + 0.5 * hamHere * spamHere
        spamBelow += spamHere
        i = j + 1
      }
      for (k = 1; k <= NR; k++) {
        if (l[k] == "ham") { nm++; if (v[k] == "J") fp++; if (v[k] == "U") un++ }
        else { nj++; if (v[k] == "M") fn++; if (v[k] == "U") un++ }
      }
      auc = nm > 0 && nj > 0 ? 100 * wrong / (nm * nj) : 0
      printf "%.4g\t%d\t%d\t%d", auc, fp, fn, un
    }'
}
# A message a peer gave no score for counts as the TREC jig records a
# filter that failed: ham, score 0.
scored() {
  awk -v l="$1" '
    { print l, $2, ($1 == "S" || $1 == "SPAM" ? "J" : $1 == "H" || $1 == "GOOD" ? "M" : "U"); n++ }
    END { if (n == 0) print l, 0, "M" }'
}
replay_bogofilter() {
  rm -rf P.bogofilter && mkdir P.bogofilter
  # An empty word list: bogofilter cannot score without one.
  bogoutil -l P.bogofilter/wordlist.db </dev/null
  local label name f
  while read -r label name; do
    f=$work/trec/$name
    { bogofilter -d P.bogofilter -t --terse-format="%1.1c %0.12e" <"$f" || true; } |
      scored "$label"
    if [ "$label" = spam ]; then
      bogofilter -d P.bogofilter -s <"$f"
    else
      bogofilter -d P.bogofilter -n <"$f"
    fi
  done <"$index"
}
replay_spamprobe() {
  rm -rf P.spamprobe && mkdir P.spamprobe
  spamprobe -d P.spamprobe create-db
  local label name f
  while read -r label name; do
    f=$work/trec/$name
    { spamprobe -d P.spamprobe score "$f" 2>/dev/null || true; } | scored "$label"
    if [ "$label" = spam ]; then
      spamprobe -d P.spamprobe spam "$f" 2>/dev/null
    else
      spamprobe -d P.spamprobe good "$f" 2>/dev/null
    fi
  done <"$index"
}
export -f scored replay_bogofilter replay_spamprobe
export work index
# The peers replay beside chaffsift: each is measured by its own CPU
# seconds, which running at the same time leaves as they are.
declare -A peerJob
for p in $peers; do
  if command -v "$p" >/dev/null; then
    (
      cpu seconds bash -c "replay_$p >peer.$p"
      echo "$seconds" >"seconds.$p"
    ) &
    peerJob[$p]=$!
  fi
done

rows=()
for engine in default learned; do
  echo "== chaffsift, $engine method"
  cpu seconds "$cs" --engine "$engine" --onlineresults "results.$engine" \
    --online "$index" --evaluate >"report.$engine"
  cat "report.$engine"
  rows+=("chaffsift-$engine	$(reportRow <"report.$engine")	$seconds")
  eval "seconds_$engine=$seconds"
done

echo "== learned method: replay against one training and one examining run"
# The same messages as two folders each, in index order.
: >all-ham.mbox
: >all-spam.mbox
while read -r label name; do
  cat "$work/trec/$name" >>"all-$label.mbox"
done <"$index"
cpu trainSeconds "$cs" --engine learned --mail all-ham.mbox \
  --junk all-spam.mbox --export all.model
cpu examSeconds "$cs" --import all.model --exammail all-ham.mbox \
  --examjunk all-spam.mbox --evaluate >/dev/null
awk -v r="$seconds_learned" -v t="$trainSeconds" -v e="$examSeconds" 'BEGIN {
  printf "Replay %.2f s; training %.2f s + examining %.2f s; ratio %.2f\n",
    r, t, e, (t + e > 0 ? r / (t + e) : 0) }'


for p in $peers; do
  if ! command -v "$p" >/dev/null; then
    echo "== $p: not installed, skipped"
    continue
  fi
  wait "${peerJob[$p]}"
  echo "== $p"
  row=$(peerFigures <"peer.$p")
  echo "1-AUC, fp, fn, unsure: $row; $(wc -l <"peer.$p") messages scored"
  rows+=("$p	$row	$(cat "seconds.$p")")
done

echo
echo "Replayed $n messages; seconds: CPU, user + system (for a peer, its two processes per message and the shell loop that starts them)"
printf 'filter\tone_minus_auc_pct\tmail_called_junk\tjunk_let_through\tunsure\tseconds\n'
printf '%s\n' "${rows[@]}"
