#include "mail/messageFileSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>

#include "settings/escapeControls.h"
#include "settings/fatalError.h"

namespace chaffsift {

namespace {

const char* const cannotOpenFolder = "Cannot open mail folder file";
const char* const cannotOpenMessage = "Cannot open message file";
const char* const passingOverLink = "Passing over link";

namespace fs = std::filesystem;

// The sentence and the file name on standard error; the run goes on.
void reportFileName(const char* sentence, const std::string& fileName) {
  std::cerr << sentence << ' ' << escapeControls(fileName) << '\n';
}

// Opens an entry of a directory for reading without following a link in
// its place; isLink tells that failure from the others. A FIFO opens
// without waiting for a writer, for the caller to turn away.
int openEntry(int directory, const std::string& name, bool& isLink) {
  const int fd = openat(directory, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  isLink = fd < 0 && errno == ELOOP;
  return fd;
}

bool hasKind(int fd, mode_t kind) {
  struct stat status;
  return fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == kind;
}

// Adds the names of the entries of a directory that pass keep to names:
// regular files, and links, which opening will pass over by name. An entry
// whose kind cannot be told is added too, so that opening it fails and is
// reported. False when the directory cannot be listed.
template <typename Keep>
bool listFiles(int directory, std::vector<std::string>& names, Keep keep) {
  // closedir closes the descriptor it reads: it gets a copy.
  const int copy = dup(directory);
  DIR* listing = copy < 0 ? nullptr : fdopendir(copy);
  if (listing == nullptr) {
    if (copy >= 0) {
      close(copy);
    }
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !keep(name)) {
      continue;
    }
    bool wanted = entry->d_type == DT_REG || entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status;
      wanted = fstatat(directory, entry->d_name, &status,
                       AT_SYMLINK_NOFOLLOW) != 0 ||
               S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
    }
    if (wanted) {
      names.push_back(name);
    }
    errno = 0;
  }
  const bool listed = errno == 0;
  closedir(listing);
  return listed;
}

// An entry that is a directory, or a link in its place.
bool isSubfolder(int directory, const char* name) {
  struct stat status;
  return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode));
}

// The names of an MH folder's messages, in numeric order (names of any
// length; "7" and "007" both kept, by name).
void sortNumerically(std::vector<std::string>& names) {
  const auto number = [](const std::string& name) {
    const std::size_t digit = name.find_first_not_of('0');
    return digit == std::string::npos ? std::string_view()
                                      : std::string_view(name).substr(digit);
  };
  std::sort(names.begin(), names.end(),
            [&number](const std::string& a, const std::string& b) {
              const std::string_view x = number(a);
              const std::string_view y = number(b);
              if (x.size() != y.size()) {
                return x.size() < y.size();
              }
              return x != y ? x < y : a < b;
            });
}

bool isDecimalNumber(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

}  // namespace

int messageFileSource::openFolder(const std::string& fileName) {
  // The folder named is opened through any links: a Maildir is often
  // reached by one. Nothing inside it is.
  const int fd = open(fileName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    fatalFileError(cannotOpenFolder, fileName);
  }
  return fd;
}

bool messageFileSource::isMaildir(int folder) {
  return isSubfolder(folder, "cur") && isSubfolder(folder, "new");
}

messageFileSource::messageFileSource(const std::string& fileName, int folder) {
  addFolder(folder, fileName);
}

messageFileSource::~messageFileSource() {
  for (const int fd : folderDescriptors) {
    close(fd);
  }
}

std::size_t messageFileSource::addFolder(int fd, const std::string& shownName) {
  folderDescriptors.push_back(fd);
  folderNames.push_back(shownName);
  return folderDescriptors.size() - 1;
}

void messageFileSource::addMessageFile(std::size_t folder, std::string name) {
  messageFiles.push_back({folder, std::move(name)});
}

bool messageFileSource::nextRawLine(std::string& line, bool& startsMessage) {
  if (!std::getline(messageStream, line)) {
    return false;
  }
  startsMessage = false;
  return true;
}

std::string messageFileSource::messageName() const {
  if (nextMessageFile == 0) {
    return std::string();
  }
  const messageFile& file = messageFiles[nextMessageFile - 1];
  return (fs::path(folderNames[file.folder]) / file.name).string();
}

bool messageFileSource::startNextMessage() {
  while (nextMessageFile < messageFiles.size()) {
    const messageFile& file = messageFiles[nextMessageFile++];
    bool isLink = false;
    int fd = openEntry(folderDescriptors[file.folder], file.name, isLink);
    // Only a regular file is a message: a FIFO or a directory put in its
    // place after the listing would hang or read nothing.
    if (fd >= 0 && !hasKind(fd, S_IFREG)) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      messageBuffer.attach(fd);
      messageStream.clear();
      return true;
    }
    // One bad file does not lose the rest of the folder. A link could
    // lead anywhere, to a file its owner may not read.
    reportFileName(isLink ? passingOverLink : cannotOpenMessage,
                   (fs::path(folderNames[file.folder]) / file.name).string());
  }
  return false;
}

maildirMessageSource::maildirMessageSource(const std::string& fileName,
                                           int folder)
    : messageFileSource(fileName, folder) {
  std::vector<std::string> names;
  for (const char* sub : {"cur", "new"}) {
    const std::string subName = (fs::path(fileName) / sub).string();
    bool isLink = false;
    const int fd = openEntry(folder, sub, isLink);
    if (isLink) {
      reportFileName(passingOverLink, subName);
      continue;
    }
    if (fd < 0 || !hasKind(fd, S_IFDIR)) {
      fatalFileError(cannotOpenFolder, fileName);
    }
    const std::size_t place = addFolder(fd, subName);
    names.clear();
    if (!listFiles(fd, names, [](const std::string&) { return true; })) {
      fatalFileError(cannotOpenFolder, fileName);
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      addMessageFile(place, std::move(name));
    }
  }
}

MHmessageSource::MHmessageSource(const std::string& fileName, int folder)
    : messageFileSource(fileName, folder) {
  std::vector<std::string> names;
  if (!listFiles(folder, names, isDecimalNumber)) {
    fatalFileError(cannotOpenFolder, fileName);
  }
  sortNumerically(names);
  for (std::string& name : names) {
    addMessageFile(0, std::move(name));
  }
}

}  // namespace chaffsift
