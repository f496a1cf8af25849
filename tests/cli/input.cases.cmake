# Mail as users keep it: Maildir and MH folders, single message files and
# standard input, and folders whose decoded text begins "From ".
set(trainInputs "--mail|%F%/pipelineMail.mbox|--mail|%F%/mh|--junk|%F%/pipelineJunk.mbox|--junk|%F%/maildir")

#          name                    arguments, joined by "|"               stdin   status
addCliCase(inputMaildir            "-v|--junk|%F%/maildir|--list"         empty.txt 0)
addCliCase(inputMH                 "-v|--mail|%F%/mh"                     empty.txt 0)
addCliCase(inputSingleMessage      "-v|--junk|%F%/singleMessage.eml"      empty.txt 0)
addCliCase(inputSingleMessageStdin "-v|--junk|-"                          singleMessage.eml 0)
addCliCase(inputDecodedFrom        "-v|--junk|%F%/decodedFrom.mbox"       empty.txt 0)
# The same message as a file, with a separator line and on standard input.
addCliCase(inputClassifySources    "${trainInputs}|--test|%F%/singleMessage.eml|--test|%F%/singleMessage.mbox|--test|-"
           singleMessage.eml 0)
# A folder given to --test: one line per message, each scored by itself;
# to --classify: an option error, since a verdict belongs to one message.
addCliCase(inputTestFolders        "${trainInputs}|--test|%F%/maildir|--test|%F%/mh|--test|%F%/pipelineJunk.mbox"
           empty.txt 0)
addCliCase(inputClassifyFolder     "${trainInputs}|--classify|%F%/maildir"
           empty.txt 2)
# No separator line appears that the input did not have.
addCliCase(inputSingleTranscript   "${trainInputs}|--transcript|-|--classify|%F%/singleMessage.eml"
           empty.txt 3)

# The counts a user checks a training by, before and after an undo.
addCliCase(summaryCounts           "--mail|%F%/mh|--junk|%F%/maildir|--summary|--unjunk|%F%/maildir|--summary"
           empty.txt 0)
# Removing a folder: counters and message counts stop at 0; the words it
# left counted nowhere are gone.
addCliCase(undoNeverBelowZero      "-v|--junk|%F%/maildir|--mail|%F%/singleMessage.eml|--unjunk|%F%/maildir|--unjunk|%F%/maildir|--unmail|-|--csvwrite|u.csv"
           singleMessage.mbox 0 FILES u.csv)
