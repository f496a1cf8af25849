// A file that options write whole (--write, --csvwrite): the data goes to a
// temporary file beside the target, which replaces the target only when
// every write and the close have succeeded, so a failed run leaves the old
// file as it was and no half-written one behind.
#ifndef CHAFFSIFT_CLI_SAFEOUTPUTFILE_H
#define CHAFFSIFT_CLI_SAFEOUTPUTFILE_H

#include <fstream>
#include <ios>
#include <string>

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
  // directly, since it cannot be replaced.
  bool open(std::ios::openmode mode);
  std::ostream& stream() { return file; }
  // Flushes and closes, then renames over the target. False, with the
  // temporary file removed, when any write, the close or the rename failed.
  bool commit();

 private:
  void discard();

  std::string target;
  std::string temporary;  // empty when writing the target directly
  std::ofstream file;
};

}  // namespace chaffsift

#endif
