// A run with a shim in it (tests/shims): a dynamic program gets the shim's library preloaded; a
// static one cannot, and its test build with the shim linked in (`wrapped`) runs instead.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "support/run_ravlo.h"

namespace ravlo::testing {

struct Shimmed {
  std::map<std::string, std::string> env;
  std::string binary;
};

inline Shimmed WithShim(const std::string& library, const std::string& wrapped,
                        std::map<std::string, std::string> env) {
  if (wrapped.empty() || std::getenv("RAVLO_BINARY") != nullptr) {
    env["LD_PRELOAD"] = library;
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return {env, RavloBinary()};
  }
  return {env, wrapped};
}

// Held inside a call (the settings' fsync, the open of the file named by
// RAVLO_TEST_PAUSE_OPENING, just after the unlink of the one named by RAVLO_TEST_PAUSE_UNLINKED),
// with the marker made there.
inline Shimmed Paused(std::map<std::string, std::string> env) {
  return WithShim(RAVLO_PAUSE_LIBRARY, RAVLO_PAUSED_BINARY, std::move(env));
}

}  // namespace ravlo::testing
