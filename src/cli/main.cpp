#include "cli/optionLoop.h"

int main(int argc, char** argv) {
  return chaffsift::runOptions(argc, argv);
}
