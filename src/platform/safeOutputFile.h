// A file that the program writes whole (--write, --csvwrite, --export, an
// index file): the data goes to a temporary file beside the target, written
// through the descriptor that created it, and replaces the target only when
// every write, the flush to disk and the close have succeeded, so a failed
// or killed run leaves the old file as it was. Failures are returned; only
// a termination signal's handler ends the run, by raising it again.
#ifndef CHAFFSIFT_PLATFORM_SAFEOUTPUTFILE_H
#define CHAFFSIFT_PLATFORM_SAFEOUTPUTFILE_H

#include <sys/types.h>

#include <ios>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/descriptorBuffer.h"

namespace chaffsift {

class safeOutputFile {
 public:
  // Whose name the target is.
  enum targetKind {
    // A name the user gave: a symbolic link is followed, the file it names
    // is replaced and the link stays; an existing target that is not a
    // regular file (a device, a pipe) is written directly.
    NamedFile,
    // A file the program keeps beside one (an index file): written in the
    // folder of the name as given and renamed over that name, so whatever
    // is there (a link, a pipe) is replaced, never followed or written into.
    SideFile,
  };

  explicit safeOutputFile(std::string targetName, targetKind kind = NamedFile);
  safeOutputFile(const safeOutputFile&) = delete;
  safeOutputFile& operator=(const safeOutputFile&) = delete;
  // Removes the temporary file if commit has not succeeded.
  ~safeOutputFile();

  // Creates the temporary file; false when it cannot be created. A file
  // that replaces a regular file gets that file's permission bits; a new
  // one gets newFilePermissions less the umask. Until commit or
  // destruction, SIGTERM, SIGINT and SIGHUP remove the temporary file
  // before they end the run as they would have.
  bool open(mode_t newFilePermissions);
  // The bytes are written as they are; a stream open mode means nothing.
  bool open(std::ios::openmode) = delete;
  std::ostream& stream() { return out; }
  // Flushes, syncs to disk and closes, then renames over the target and
  // syncs its folder. False, with the temporary file removed, when any
  // write, the sync, the close or the rename failed. Not durable, it skips
  // both syncs: for a file that a crash may lose or tear, because its
  // readers check it and do without it.
  bool commit(bool durable = true);

  // Writes a side file whole, private to its owner (or with the bits
  // given, those of the file it extends) unless it replaces one whose mode
  // says otherwise: the one way the program writes the files it keeps
  // beside those it is told to write. False when it could not.
  static bool writeSideFile(const std::string& name, std::string_view bytes,
                            mode_t newFilePermissions = 0600,
                            bool durable = true);

  // Removes the temporary file of the write under way, if any. Only makes
  // async-signal-safe calls: a signal handler that ends the run calls it.
  static void removePendingTemporary();

 private:
  void discard();

  std::string target;  // as given
  targetKind kind;
  std::string replaced;   // the name renamed over: links followed or not
  std::string temporary;  // empty when writing the target directly
  int fd = -1;
  dev_t device = 0;  // of the temporary file, to know it at the rename
  ino_t inode = 0;
  descriptorBuffer buffer;
  std::ostream out;
};

}  // namespace chaffsift

#endif
