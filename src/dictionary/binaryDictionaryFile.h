// The binary dictionary file: the counts record, then one record for each
// word in ascending byte order of its text (the record is described in
// recordLayout.h). Read for every classification, so reading is fast: into
// an empty dictionary the records stay as they lie, or are mapped with the
// file's index (dictionaryIndex.h) and looked at only where lookups need.
#ifndef CHAFFSIFT_DICTIONARY_BINARYDICTIONARYFILE_H
#define CHAFFSIFT_DICTIONARY_BINARYDICTIONARYFILE_H

#include <istream>
#include <ostream>
#include <string>

#include "dictionary/dictionary.h"

namespace chaffsift {

class binaryDictionaryFile {
 public:
  static void write(const dictionary& d, std::ostream& os);
  static dictionary::binaryImport read(dictionary& d, std::istream& is);
  static bool readIndexed(dictionary& d, const std::string& name);
};

}  // namespace chaffsift

#endif
