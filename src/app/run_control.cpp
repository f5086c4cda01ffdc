// Placeholder until run control is built.
#include "app/run_control.h"

#include <cstdio>
#include <cstdlib>

namespace ravlo {

void Main(int, char**) {
  std::fputs("ravlo: not built yet\r\n", stdout);
  std::exit(0);
}

}  // namespace ravlo
