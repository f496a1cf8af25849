// Sources that keep each message in a file of its own: a Maildir (the files
// of cur/ and then new/, by name) and an MH folder (its numbered files, in
// numeric order). The folders stay open, and each message file is opened
// relative to its folder and never through a link.
#ifndef CHAFFSIFT_MAIL_MESSAGEFILESOURCE_H
#define CHAFFSIFT_MAIL_MESSAGEFILESOURCE_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "mail/descriptorReader.h"
#include "mail/messageSource.h"

namespace chaffsift {

class messageFileSource : public messageSource {
 public:
  ~messageFileSource() override;
  messageFileSource(const messageFileSource&) = delete;
  messageFileSource& operator=(const messageFileSource&) = delete;

  // Opens the folder named, through any links; a folder that cannot be
  // opened ends the run.
  static int openFolder(const std::string& fileName);
  // The open folder holds cur/ and new/ (or links in their place).
  static bool isMaildir(int folder);

  // The lines of the message file being read; false at its end.
  bool nextRawLine(std::string& line, bool& startsMessage) override;
  bool lineEnded() const override { return !messageStream.eof(); }
  // Opens the next readable message file.
  bool startNextMessage() override;
  bool linesSeparateMessages() const override { return false; }
  long long bytesRead() override { return -1; }
  std::string messageName() const override;

 protected:
  // Takes the open folder, shown by fileName.
  messageFileSource(const std::string& fileName, int folder);
  // Keeps an open folder; its files are listed from the place it returns.
  std::size_t addFolder(int fd, const std::string& shownName);
  void addMessageFile(std::size_t folder, std::string name);

 private:
  // The open folders (the folder and a Maildir's cur/ and new/), with the
  // names they are shown by; the message files, in reading order, each by
  // the place of its folder and its name there; and the place of the next
  // one to open.
  std::vector<int> folderDescriptors;
  std::vector<std::string> folderNames;
  struct messageFile {
    std::size_t folder;
    std::string name;
  };
  std::vector<messageFile> messageFiles;
  std::size_t nextMessageFile = 0;
  // The message file being read.
  descriptorReader messageBuffer;
  std::istream messageStream{&messageBuffer};
};

class maildirMessageSource : public messageFileSource {
 public:
  // tmp/ holds deliveries still being written, and is left alone. A cur/ or
  // new/ that is a link is named and passed over; one that cannot be
  // opened or listed ends the run.
  maildirMessageSource(const std::string& fileName, int folder);
};

class MHmessageSource : public messageFileSource {
 public:
  // Messages are the files named by a decimal number ("7" and "007" both
  // kept, by name). A folder that cannot be listed ends the run.
  MHmessageSource(const std::string& fileName, int folder);
};

}  // namespace chaffsift

#endif
