// The build's own hardening flags and the ones a distribution hands over in CXXFLAGS, CPPFLAGS
// and LDFLAGS (as dpkg-buildflags sets them): the distribution's flags all reach the compiler
// and the linker, after the build's own so that they win, and a setting they make is not made
// a second time. Only CMake's configure step runs, in a scratch build tree.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

struct Commands {
  std::string compile;  // the compiler's command line for src/main.cpp
  std::string link;     // the linker's command line for the program
};

// Configures the source tree with `environment` and returns the program's command lines.
Commands ConfigureWith(const std::map<std::string, std::string>& environment) {
  ScratchDir build;
  RunOptions options;
  options.setEnv = environment;
  options.unsetEnv = {"CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CFLAGS", "CMAKE_GENERATOR"};
  options.timeoutSeconds = 120;
  // The compiler that built these tests, whose flags are the ones checked.
  options.setEnv["CXX"] = RAVLO_CXX_COMPILER;
  RunResult configure =
      RunProgram(build.path(),
                 {CMakeCommand(), "-S", SourceDir(), "-B", build.path(), "-G", "Unix Makefiles",
                  "-DRAVLO_TESTS=OFF", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                  "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"},
                 options);
  EXPECT_EQ(configure.status, 0) << configure.out << configure.err;
  Commands commands;
  const std::string database = ReadWholeFile(build / "compile_commands.json");
  const size_t main = database.find("\"file\": \"" + SourceDir() + "/src/main.cpp\"");
  EXPECT_NE(main, std::string::npos) << database;
  const size_t start = database.rfind("\"command\": ", main);
  commands.compile = database.substr(start, main - start);
  commands.link = ReadWholeFile(build / "CMakeFiles/ravlo.dir/link.txt");
  return commands;
}

// How often `flag` stands in `line` as a whole word.
int Count(const std::string& line, const std::string& flag) {
  int count = 0;
  for (size_t at = line.find(flag); at != std::string::npos; at = line.find(flag, at + 1)) {
    const bool starts = at == 0 || line[at - 1] == ' ';
    const bool ends = at + flag.size() == line.size() || line[at + flag.size()] == ' ' ||
                      line[at + flag.size()] == '\n' || line[at + flag.size()] == '"';
    if (starts && ends) ++count;
  }
  return count;
}

// How often the linker is given `-z option`, in either of the forms compilers pass it on.
int CountLinkerZ(const std::string& line, const std::string& option) {
  return Count(line, "-Wl,-z," + option) + Count(line, "-Xlinker -z -Xlinker " + option);
}

TEST(BuildFlags, DistributionFlagsReachCompilerAndLinkerAndAreNotMadeTwice) {
  if (RAVLO_SANITIZED) GTEST_SKIP() << "configures a plain build; the plain build's run checks it";
  // What dpkg-buildflags gives on Debian 12 (without -ffile-prefix-map, which names a path).
  const Commands debian = ConfigureWith({
      {"CXXFLAGS", "-g -O2 -fstack-protector-strong -Wformat -Werror=format-security"},
      {"CPPFLAGS", "-Wdate-time -D_FORTIFY_SOURCE=2"},
      {"LDFLAGS", "-Wl,-z,relro"},
  });
  for (const char* flag : {"-Wformat", "-Werror=format-security", "-Wdate-time",
                           "-fstack-clash-protection", "-fPIE"}) {
    EXPECT_EQ(Count(debian.compile, flag), 1) << flag << " in " << debian.compile;
  }
  EXPECT_EQ(Count(debian.compile, "-fstack-protector-strong"), 1) << debian.compile;
  EXPECT_EQ(Count(debian.compile, "-D_FORTIFY_SOURCE=2"), 1) << debian.compile;
  EXPECT_EQ(CountLinkerZ(debian.link, "relro"), 1) << debian.link;
  EXPECT_EQ(CountLinkerZ(debian.link, "now"), 1) << debian.link;
  // PIE once: -pie for a dynamic program, -static-pie for the static default.
  EXPECT_EQ(Count(debian.link, "-pie") + Count(debian.link, "-static-pie"), 1) << debian.link;

  // Flags that say otherwise are left to say it: no stack protector, lazy binding, another
  // FORTIFY level, no PIE.
  const Commands other = ConfigureWith({
      {"CXXFLAGS", "-O2 -fno-stack-protector -fno-PIE"},
      {"CPPFLAGS", "-D_FORTIFY_SOURCE=3"},
      {"LDFLAGS", "-Wl,-z,lazy -no-pie"},
  });
  EXPECT_EQ(Count(other.compile, "-fPIE"), 0) << other.compile;
  EXPECT_EQ(Count(other.link, "-pie"), 0) << other.link;
  EXPECT_EQ(Count(other.link, "-static-pie"), 0) << other.link;
  // Static all the same, as a plain static program (-static with -pie would not start).
  if (RAVLO_LINKED_STATIC) {
    EXPECT_EQ(Count(other.link, "-static"), 1) << other.link;
  }
  EXPECT_EQ(Count(other.compile, "-fstack-protector-strong"), 0) << other.compile;
  EXPECT_EQ(Count(other.compile, "-D_FORTIFY_SOURCE=2"), 0) << other.compile;
  EXPECT_EQ(Count(other.compile, "-D_FORTIFY_SOURCE=3"), 1) << other.compile;
  EXPECT_EQ(CountLinkerZ(other.link, "now"), 0) << other.link;
  EXPECT_EQ(CountLinkerZ(other.link, "lazy"), 1) << other.link;

  // Without any, the build hardens itself.
  const Commands plain = ConfigureWith({});
  for (const char* flag :
       {"-fstack-protector-strong", "-fstack-clash-protection", "-D_FORTIFY_SOURCE=2", "-fPIE"}) {
    EXPECT_EQ(Count(plain.compile, flag), 1) << flag << " in " << plain.compile;
  }
  EXPECT_EQ(CountLinkerZ(plain.link, "relro"), 1) << plain.link;
  EXPECT_EQ(CountLinkerZ(plain.link, "now"), 1) << plain.link;
  // Where this build's program is static, so is the scratch build's: a static PIE.
  if (RAVLO_LINKED_STATIC) {
    EXPECT_EQ(Count(plain.link, "-static-pie"), 1) << plain.link;
    EXPECT_EQ(Count(plain.link, "-pie"), 0) << plain.link;
  }
}

}  // namespace
}  // namespace ravlo::testing
