/*
 * Prints a broken property's place and text to stderr, then aborts.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"

namespace kestrova::fuzz {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  // Never returns, as the [[noreturn]] declaration requires.
  std::abort();
}

}  // namespace kestrova::fuzz
