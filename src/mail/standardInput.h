// Standard input, which a run reads once: every option that names "-"
// gets the same message. While keeping is on, the bytes the first reader
// took are kept and each later reader gets them again from the start,
// then whatever the earlier ones left unread (kept in turn).
#ifndef CHAFFSIFT_MAIL_STANDARDINPUT_H
#define CHAFFSIFT_MAIL_STANDARDINPUT_H

#include <istream>
#include <memory>
#include <string>

namespace chaffsift {

// The bytes of standard input read so far, while keeping is on.
extern std::string standardInputKept;
// Whether more than one option of the run reads standard input: only then
// are its bytes kept, so that a run that reads it once holds no more of it
// than its reader does.
extern bool standardInputKeeping;

// A stream over standard input from its first byte, as far as it was kept.
std::unique_ptr<std::istream> standardInputFromStart();

}  // namespace chaffsift

#endif
