// Readers of binary application parts: they pull the part's decoded bytes
// through the mail folder reader, understand the file's structure and hand
// back the strings worth tokenising, one per call, as if they were lines.
#ifndef CHAFFSIFT_APPLICATION_APPLICATIONSTRINGPARSER_H
#define CHAFFSIFT_APPLICATION_APPLICATIONSTRINGPARSER_H

#include <string>

namespace chaffsift {

class mailFolder;

class applicationStringParser {
 public:
  // The reader is not owned; it may be null until setMailFolder.
  explicit applicationStringParser(mailFolder* reader = nullptr);
  virtual ~applicationStringParser() = default;

  // Next byte of the part, 0 to 255; at the end of data sets eof and
  // returns 0xFF.
  virtual int get8();
  // Fills up to n bytes, stopping after the byte where the data ended.
  virtual void get8n(unsigned char* buffer, int n);
  virtual std::string name() const = 0;
  // The next extracted string; false when the part has nothing more.
  virtual bool nextString(std::string& s) = 0;
  // Returns the parser to its state before the part.
  virtual void close() {}

  void setMailFolder(mailFolder* reader) { mf = reader; }
  bool isError() const { return error; }
  bool isEOF() const { return eof; }
  bool isOK() const { return !eof && !error; }

 protected:
  bool error = false;
  bool eof = false;
  mailFolder* mf = nullptr;
};

}  // namespace chaffsift

#endif
