# The accuracy report and the learned method.
set(mailFolder "%F%/pipelineMail.mbox")
set(junkFolder "%F%/pipelineJunk.mbox")
set(trainBoth "--mail|${mailFolder}|--junk|${junkFolder}")
set(examBoth "--exammail|${mailFolder}|--examjunk|${junkFolder}")

addCliCase(accuracyReportDefault
           "${trainBoth}|${examBoth}|--evaluate|--threshmail|0.1|--evaluate|--curve|roc"
           empty.txt 0 FILES roc.dat roc.gp)
# Scores gathered under two methods: a report and a line on the curve each.
addCliCase(accuracyTwoMethodsOneCurve
           "--engine|learned|${trainBoth}|--engine|default|${examBoth}|--engine|learned|${examBoth}|--evaluate|--curve|roc"
           empty.txt 0 FILES roc.dat roc.gp)
# A report, then a new set of scores: those of 2-fold cross-validation.
addCliCase(accuracyCrossValidation
           "${trainBoth}|${examBoth}|--evaluate|--folds|2|--evaluate|--engine|learned|--folds|2|--evaluate"
           empty.txt 0)
addCliCase(learnedTrainExportImport
           "--engine|learned|${trainBoth}|--export|model.bin|--import|model.bin|--verbose|--test|%F%/junkMessage.eml|--test|%F%/mailMessage.eml"
           empty.txt 0 FILES model.bin)
# One message from standard input, as a delivery rule trains it.
addCliCase(learnedFromStandardInput
           "--engine|learned|--junk|-|--export|model.bin|--import|model.bin|${examBoth}|--evaluate"
           junkMessage.eml 0 FILES model.bin)
addCliCase(learnedImportNotAModel "--import|%F%/tiny.csv" empty.txt 1)
addCliCase(learnedImportMissing   "--import|noSuchModel"  empty.txt 1)
addCliCase(learnedUnknownEngine   "--engine|fancy"        empty.txt 2)
addCliCase(learnedBadFolds        "--folds|1"             empty.txt 2)
# Without a model the learned method says nothing either way.
addCliCase(learnedEmptyModel
           "--engine|learned|--classify|%F%/junkMessage.eml" empty.txt 0)
# Its header and table are sound, so it scores; a byte of its kept messages
# has changed since their checksum was taken, so nothing may change it.
addCliCase(learnedDamagedScores
           "--import|%F%/damagedModel.bin|--classify|%F%/junkMessage.eml"
           empty.txt 0)
addCliCase(learnedDamagedNotTrained
           "--import|%F%/damagedModel.bin|--mail|%F%/mailMessage.eml|--export|out.bin"
           empty.txt 1)
# Models of the first format, which has no checksums, are still read and
# checked number by number: one model as the program wrote it, written
# again as the golden model of learnedTrainExportImport; one whose bias is
# not a number (it classified as undecided); one whose weight table has no
# free slot left to end a lookup (it hung).
addCliCase(learnedImportVersion1
           "--import|%F%/version1Model.bin|--export|model.bin"
           empty.txt 0 FILES model.bin)
# A model of the format before counts, as the program wrote it: it scores
# as it did (0.526013 and 0.30635), then counts the messages it keeps.
addCliCase(learnedImportVersion3
           "--import|%F%/version3Model.bin|--test|%F%/junkMessage.eml|--test|%F%/mailMessage.eml|--mail|%F%/singleMessage.eml|--export|model.bin"
           empty.txt 0 FILES model.bin)
addCliCase(learnedNaNBias
           "--import|%F%/nanBiasModel.bin|--classify|%F%/junkMessage.eml"
           empty.txt 1)
addCliCase(learnedFullTable
           "--import|%F%/fullTableModel.bin|--classify|%F%/junkMessage.eml"
           empty.txt 1)
set_tests_properties(cli.learnedFullTable PROPERTIES TIMEOUT 60)
# Clearing a category clears it in the model too: the golden model is the
# one trained on the mail folder and the one junk message alone.
addCliCase(learnedClearJunk
           "--engine|learned|${trainBoth}|--clearjunk|--junk|%F%/junkMessage.eml|--export|model.bin"
           empty.txt 0 FILES model.bin)
# The on-line protocol: each message of the index scored, then trained.
addCliCase(onlineResults
           "--onlineresults|-|--online|%F%/online/index|--evaluate"
           empty.txt 0)
addCliCase(onlineLearnedResultFile
           "--engine|learned|--verbose|--onlineresults|results.txt|--online|%F%/online/index|--evaluate"
           empty.txt 0 FILES results.txt)
# The whole index is checked before any message is read.
addCliCase(onlineMalformedIndex
           "--onlineresults|-|--online|%F%/online/malformed.index|--evaluate"
           empty.txt 1)
addCliCase(onlineMissingMessage
           "--onlineresults|-|--online|%F%/online/missing.index|--evaluate"
           empty.txt 1)
addCliCase(onlineMissingIndex   "--online|noSuchIndex"   empty.txt 1)
addCliCase(onlineIndexIsAFolder "--online|%F%/online"    empty.txt 1)
addCliCase(onlineNoIndexGiven   "--online"               empty.txt 2)
# On standard input its names are relative to the current folder.
addCliCase(onlineIndexFromStandardInput "--online|-" online/stdin.index 1)
