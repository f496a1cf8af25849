# MIME parts and encoded words, end to end. Each case classifies one fixture
# with every diagnostic on: standard output is the transcript with the
# diagnostics in its header, diag.txt the lines the token parser saw with
# the tokens it took and the decoder markers. Fixtures of several messages
# are trained as well and listed, which shows the tokens of every message.
set(traced "--annotate|d|--transcript|-|--ptrace|--pdiag|diag.txt")

# The case of fixture mime/someName.mbox is called mimeSomeName.
function(addMimeCase name)
  cmake_parse_arguments(PARSE_ARGV 1 case "LIST" "" "")
  set(fixture "%F%/mime/${name}.mbox")
  set(arguments "${traced}|--test|${fixture}")
  if(case_LIST)
    set(arguments "${arguments}|--mail|${fixture}|--list")
  endif()
  string(SUBSTRING ${name} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${name} 1 -1 rest)
  addCliCase(mime${first}${rest} "${arguments}" empty.txt 0 FILES diag.txt)
endfunction()

addMimeCase(big5Base64 LIST)
addMimeCase(quotedBoundary)
addMimeCase(continuationBoundary)
addMimeCase(nestedMultipart)
addMimeCase(alternativeUndecoded LIST)
addMimeCase(imageSink)
addMimeCase(binaryRejected)
addMimeCase(pdfByteStream)
addMimeCase(flashBase64)
addMimeCase(forgedHeader)
addMimeCase(encodedWords)
addMimeCase(charsetMatch)
addMimeCase(noContentType LIST)

# With --binword 0 an application part is not scanned: its Base64 lines are
# read as they stand.
addCliCase(mimePdfLines
           "--binword|0|${traced}|--test|%F%/mime/pdfByteStream.mbox"
           empty.txt 0 FILES diag.txt)
