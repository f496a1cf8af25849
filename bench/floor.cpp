// The floor of training cost: reads the named files, splits them on every
// byte that is not an ASCII letter or digit, lower-cases and counts every
// token in a hash map, and prints how many distinct tokens it saw. No MIME,
// no header handling: nothing a real filter could do with less work.
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

int main(int argc, char** argv) {
  std::unordered_map<std::string, unsigned> counts;
  std::vector<char> buffer(1 << 16);
  std::string token;
  for (int i = 1; i < argc; i++) {
    std::FILE* f = std::fopen(argv[i], "rb");
    if (f == nullptr) {
      std::perror(argv[i]);
      return 1;
    }
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
      for (std::size_t k = 0; k < got; k++) {
        const unsigned char c = static_cast<unsigned char>(buffer[k]);
        if (std::isalnum(c)) {
          token.push_back(static_cast<char>(std::tolower(c)));
        } else if (!token.empty()) {
          counts[token]++;
          token.clear();
        }
      }
    }
    std::fclose(f);
  }
  if (!token.empty()) {
    counts[token]++;
  }
  std::printf("%zu\n", counts.size());
  return 0;
}
