// The plotting pipeline behind --plot: gnuplot renders the script to a PBM
// image on a pipe and pnmtopng turns it into the PNG file. Both are started
// directly, never through a shell, so no file name can run a command.
#ifndef CHAFFSIFT_DICTIONARY_PLOTPIPELINE_H
#define CHAFFSIFT_DICTIONARY_PLOTPIPELINE_H

#include <string>

namespace chaffsift {

// The text as a gnuplot string expression that reads back as exactly these
// bytes: a plain double-quoted string when nothing in it is special to
// gnuplot, else single-quoted pieces, which gnuplot takes literally, joined
// with octal escapes for control bytes.
std::string gnuplotString(const std::string& text);

// The full path of an executable found on PATH, or empty.
std::string findOnSearchPath(const std::string& program);

// Runs gnuplot base.gp | pnmtopng >base.png and waits for both. A program
// that is not on the search path, or an image file that cannot be created,
// is reported in one line on standard error and nothing is run.
void runPlotPipeline(const std::string& base);

}  // namespace chaffsift

#endif
