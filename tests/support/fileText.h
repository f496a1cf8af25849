// Test support: the whole of a file as bytes, so that a test compares what
// the code under test wrote with one string; empty when it cannot be read.
#ifndef CHAFFSIFT_TESTS_SUPPORT_FILETEXT_H
#define CHAFFSIFT_TESTS_SUPPORT_FILETEXT_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace chaffsift {

inline std::string fileText(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace chaffsift

#endif
