# Training from folders and classifying messages, end to end.
set(mailFolder "%F%/pipelineMail.mbox")
set(junkFolder "%F%/pipelineJunk.mbox")
set(trainBoth "--mail|${mailFolder}|--junk|${junkFolder}")

#          name                    arguments, joined by "|"               stdin   status
addCliCase(pipelineTrainVerbose    "-v|${trainBoth}|--list"               empty.txt 0)
addCliCase(pipelineTrainStdin      "-j|-|--list"                          pipelineJunk.mbox 0)
addCliCase(pipelineTrainTwice      "-m|${mailFolder}|-m|${mailFolder}|--list" empty.txt 0)
addCliCase(pipelineTrainEmpty      "-v|--mail|%F%/empty.txt|--list"       empty.txt 0)
addCliCase(pipelineOddBytes        "-v|--junk|%F%/oddBytes.mbox|--list"   empty.txt 0)
addCliCase(pipelineMissingFolder   "--mail|noSuchFolder|--list"           empty.txt 1)
# A directory is an MH folder: the fixtures folder holds no numbered file.
addCliCase(pipelineDirectoryFolder "--junk|%F%|--list"                    empty.txt 0)
addCliCase(pipelineMissingMessage  "--classify|noSuchMessage"             empty.txt 1)
addCliCase(pipelineClassifyJunk    "${trainBoth}|--classify|%F%/junkMessage.eml" empty.txt 3)
addCliCase(pipelineClassifyMail    "${trainBoth}|--classify|%F%/mailMessage.eml" empty.txt 0)
addCliCase(pipelineClassifyStdin   "${trainBoth}|-v|--classify|-"         junkMessage.eml 3)
addCliCase(pipelineClassifyIndt    "--threshmail|0.2|--classify|%F%/empty.txt" empty.txt 4)
addCliCase(pipelineFifteenUnknown  "--transcript|t.txt|--pdiag|p.txt|--test|%F%/fifteenWords.txt"
           empty.txt 0 FILES t.txt p.txt)
addCliCase(pipelineTestTwice       "${trainBoth}|--annotate|wP|--transcript|t.txt|--pdiag|p.txt|--ptrace|--test|${junkFolder}|--test|%F%/mailMessage.eml"
           empty.txt 0 FILES t.txt p.txt)
addCliCase(pipelineTranscriptOut   "${trainBoth}|--transcript|-|--test|%F%/junkMessage.eml|--classify|%F%/junkMessage.eml"
           empty.txt 3)
addCliCase(pipelineTranscriptLost  "--transcript|.|--pdiag|.|--test|%F%/mailMessage.eml" empty.txt 0)

# The dictionary that training writes, byte for byte.
addCliCase(pipelineTrainWrite      "${trainBoth}|--write|trained.bin"     empty.txt 0 FILES trained.bin)
# A message with CR LF line ends: the verdict lines go into its header.
addCliCase(pipelineCrlfTranscript  "${trainBoth}|--transcript|t.txt|--test|%F%/crlfMessage.eml"
           empty.txt 0 FILES t.txt)
