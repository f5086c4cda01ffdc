// Built and run by cmake/Linking.cmake with the program's static link options: a toolchain
// whose static program links but does not start (or starts and prints nothing) shows here.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main() {
  std::string said;
  std::thread worker([&said] { said = "started"; });
  worker.join();
  std::cout << said << std::flush;
  std::printf(" and printed\n");
  return 0;
}
