# The command line, the dictionary files, statistics and the plot, end to end.
# tiny.csv: message counts 10 and 10, seven words of which "rare" is below
# the minimum weighted occurrences.

# An option error: the parser's message and the usage text on standard
# error, status 2; --help alone writes the usage text on standard output.
#          name                 arguments, joined by "|"            stdin     status
addCliCase(help                 "--help"                            empty.txt 0)
addCliCase(helpShort            "-u|--list"                         empty.txt 0)
addCliCase(version              "--version|--list"                  empty.txt 0)
addCliCase(copyright            "--copyright"                       empty.txt 0)
addCliCase(unknownOption        "--list|--bogus|--list"             empty.txt 2)
addCliCase(ambiguousOption      "--t|x"                             empty.txt 2)
addCliCase(missingArgument      "--read"                            empty.txt 2)
addCliCase(argumentToPlainOption "--list=x"                         empty.txt 2)
addCliCase(abbreviatedAndPermuted
           "stray|--csvr=%F%/tiny.csv|--li|other"                   empty.txt 0)
addCliCase(endOfOptions         "--csvread|%F%/tiny.csv|--|--list"  empty.txt 0)
addCliCase(settingMessages
           "-v|--threshjunk|0.123456|--newword|0.123456|--binword|0|--binword|7|--sigwords|7|--threshmail|0"
           empty.txt 0)
addCliCase(newwordSixDigits     "-v|--newword|0.123456"             empty.txt 0)

# Dictionary files.
addCliCase(readTwiceAddsCounts
           "--read|%F%/freeExample.bin|-r|%F%/freeExample.bin|--list" empty.txt 0)
addCliCase(writeEmpty           "--write|empty.bin"                 empty.txt 0
           FILES empty.bin)
addCliCase(csvToBinaryAndBack
           "--csvread|%F%/tiny.csv|--write|out.bin|--csvwrite|out.csv" empty.txt 0
           FILES out.bin out.csv)
addCliCase(readWrittenBinary
           "--csvread|%F%/tiny.csv|--write|out.bin|--clearmail|--clearjunk|--purge|--read|out.bin|--list"
           empty.txt 0)
addCliCase(verboseFileMessages
           "-v|--csvread|%F%/tiny.csv|--write|out.bin|--read|out.bin|--csvwrite|out.csv"
           empty.txt 0)
addCliCase(readMissing          "--read|noSuchFile|--list"          empty.txt 1)
addCliCase(readFolder           "--read|%F%"                        empty.txt 1)
addCliCase(csvreadMissing       "--csvread|noSuchFile"              empty.txt 1)
addCliCase(writeNoFolder        "--write|noSuchFolder/d.bin"        empty.txt 1)
addCliCase(csvwriteNoFolder     "--csvwrite|noSuchFolder/d.csv"     empty.txt 1)
addCliCase(writeFullDevice      "--write|/dev/full"                 empty.txt 1)
addCliCase(readNotADictionary
           "--csvread|%F%/tiny.csv|--read|%F%/notADictionary.bin|--write|out.bin"
           empty.txt 1)
addCliCase(readTruncatedRecord
           "--read|%F%/truncatedRecord.bin|--list"                  empty.txt 0)

# Maintenance, statistics and the plot.
addCliCase(pruneVerbose         "-v|--csvread|%F%/tiny.csv|--prune|--list" empty.txt 0)
addCliCase(purgeIsPrune         "--csvread|%F%/tiny.csv|--purge|--list"    empty.txt 0)
addCliCase(clearJunk
           "-v|--csvread|%F%/tiny.csv|--clearjunk|--list"           empty.txt 0)
addCliCase(statistics           "--csvread|%F%/tiny.csv|--statistics" empty.txt 0)
addCliCase(statisticsAfterList
           "--csvread|%F%/tiny.csv|--list|--statistics"             empty.txt 0)
addCliCase(statisticsEmpty      "--statistics"                      empty.txt 0)
addCliCase(plot                 "-v|--csvread|%F%/tiny.csv|--plot|hist" empty.txt 0
           FILES hist.dat hist.gp)
# A plot that cannot be made stops the run with status 1: --list never runs.
addCliCase(plotFailureStopsTheRun
           "--csvread|%F%/tiny.csv|--plot|no/such/hist|--list" empty.txt 1)

# Damaged multi-byte text writes at most ten decoder messages per message
# part, then one line with the number left out; with --verbose as well.
addCliCase(decoderMessagesBounded "--mail|%F%/decoderFlood.mbox" empty.txt 0)
addCliCase(decoderMessagesBoundedVerbose "-v|--mail|%F%/decoderFlood.mbox"
           empty.txt 0)
