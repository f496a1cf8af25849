// The command-line options, one row each: the names getopt_long matches,
// the usage line, the files an option reads or writes (for the lock taken
// before the run) and the handler that performs it. getopt's array, the
// usage text and the lock's pre-pass are all made from this table.
#ifndef CHAFFSIFT_CLI_OPTIONTABLE_H
#define CHAFFSIFT_CLI_OPTIONTABLE_H

#include <cstddef>
#include <ostream>
#include <span>

namespace chaffsift {

class runState;

// What a handler returns to go on with the next option; any other value
// ends the run with that exit status.
constexpr int keepGoing = -1;

struct optionRow {
  // What the option does to a file it names, for the lock's pre-pass.
  // UpdatesFile: reads it and writes it (its journal, or whole).
  enum fileUse { NoFile, ReadsFile, WritesFile, UpdatesFile };

  const char* name;  // the long name; getopt_long takes any unique prefix
  char letter;       // the short option, or 0
  bool takesArgument;
  // The usage line's option column and text; null column: no usage line
  // (an alias).
  const char* column;
  const char* text;
  fileUse files;
  // The run stops at this option (or before it, on an option error), so
  // the pre-pass looks no further.
  bool endsRun;
  int (*handler)(runState& run, const char* argument);
};

// Every option, in ascending order of long name: getopt_long lists the
// candidates of an ambiguous abbreviation in this order.
std::span<const optionRow> optionTable();

// The usage text: on standard output for --help, on standard error after
// an option error.
void usage(std::ostream& os);

}  // namespace chaffsift

#endif
