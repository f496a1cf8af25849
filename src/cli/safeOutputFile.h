// A file that options write whole (--write, --csvwrite): the data goes to a
// temporary file beside the target, written through the descriptor that
// created it, and replaces the target only when every write, the flush to
// disk and the close have succeeded, so a failed or killed run leaves the
// old file as it was. A symbolic link is followed: the file it names is
// replaced and the link stays.
#ifndef CHAFFSIFT_CLI_SAFEOUTPUTFILE_H
#define CHAFFSIFT_CLI_SAFEOUTPUTFILE_H

#include <sys/types.h>

#include <ios>
#include <ostream>
#include <string>

#include "cli/descriptorBuffer.h"

namespace chaffsift {

class safeOutputFile {
 public:
  explicit safeOutputFile(std::string targetName);
  safeOutputFile(const safeOutputFile&) = delete;
  safeOutputFile& operator=(const safeOutputFile&) = delete;
  // Removes the temporary file if commit has not succeeded.
  ~safeOutputFile();

  // Creates the temporary file; false when it cannot be created. A target
  // that exists and is not a regular file (a device, a pipe) is written
  // directly, since it cannot be replaced. The mode is accepted for the
  // callers' sake: the file is always written as bytes. Until commit or
  // destruction, SIGTERM, SIGINT and SIGHUP remove the temporary file
  // before they end the run as they would have.
  bool open(std::ios::openmode mode);
  std::ostream& stream() { return out; }
  // Flushes, syncs to disk and closes, then renames over the target and
  // syncs its folder. False, with the temporary file removed, when any
  // write, the sync, the close or the rename failed.
  bool commit();

 private:
  void discard();

  std::string target;     // as given
  std::string resolved;   // the file the target names, links followed
  std::string temporary;  // empty when writing the target directly
  int fd = -1;
  dev_t device = 0;  // of the temporary file, to know it at the rename
  ino_t inode = 0;
  descriptorBuffer buffer;
  std::ostream out;
};

}  // namespace chaffsift

#endif
