#include "mail/messageSource.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <utility>

#include "mail/messageFileSource.h"
#include "mail/standardInput.h"
#include "mail/streamMessageSource.h"
#include "settings/fatalError.h"

namespace chaffsift {

namespace {

// A header field name: printable characters other than ':' and blank, then
// ':'.
bool beginsWithHeaderField(const std::string& line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] > ' ' && line[n] < 0x7F && line[n] != ':') {
    n++;
  }
  return n > 0 && n < line.size() && line[n] == ':';
}

const char* const cannotOpenFolder = "Cannot open mail folder file";

}  // namespace

std::unique_ptr<messageSource> openMessageSource(const std::string& fileName) {
  std::error_code error;
  if (fileName != "-" && std::filesystem::is_directory(fileName, error)) {
    const int folder = messageFileSource::openFolder(fileName);
    if (messageFileSource::isMaildir(folder)) {
      return std::make_unique<maildirMessageSource>(fileName, folder);
    }
    return std::make_unique<MHmessageSource>(fileName, folder);
  }
  std::ifstream file;
  std::unique_ptr<std::istream> standardInput;
  std::istream* stream = nullptr;
  if (fileName == "-") {
    standardInput = standardInputFromStart();
    stream = standardInput.get();
  } else {
    file.open(fileName);
    if (!file) {
      fatalFileError(cannotOpenFolder, fileName);
    }
    stream = &file;
  }
  // A directory opens without complaint and then reads nothing; looking at
  // the first byte tells it from an empty file.
  stream->peek();
  if (stream->bad() || (standardInput && std::ferror(stdin) != 0)) {
    fatalFileError(cannotOpenFolder, fileName);
  }
  stream->clear();
  // The first line, read ahead, tells one message from an mbox file.
  std::string first;
  const bool haveFirst = static_cast<bool>(std::getline(*stream, first));
  const bool single =
      haveFirst && !first.starts_with("From ") && beginsWithHeaderField(first);
  std::unique_ptr<streamMessageSource> source;
  if (single && standardInput) {
    source = std::make_unique<singleMessageSource>(std::move(standardInput));
  } else if (single) {
    source = std::make_unique<singleMessageSource>(std::move(file));
  } else if (standardInput) {
    source = std::make_unique<mboxMessageSource>(std::move(standardInput));
  } else {
    source = std::make_unique<mboxMessageSource>(std::move(file));
  }
  if (haveFirst) {
    source->unreadLine(std::move(first));
  }
  return source;
}

}  // namespace chaffsift
