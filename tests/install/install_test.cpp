// The installed program and the Debian package: the right files, and a program that runs from
// its installed place with nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

// Regular files below a directory, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Runs `args` with the built program and with `installed` in two fresh directories and
// expects the same bytes and status: the installed copy needs nothing from the build tree.
void ExpectSameRun(const std::string& installed, const std::vector<std::string>& args) {
  ScratchDir builtDir;
  ScratchDir installedDir;
  RunResult built = RunRavlo(builtDir.path(), args);
  std::vector<std::string> argv = {installed};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult copy = RunProgram(installedDir.path(), argv);
  EXPECT_EQ(Visible(copy.out), Visible(built.out));
  EXPECT_EQ(copy.status, built.status);
}

// The uncompressed bytes of a gzip file.
std::string Gunzipped(const std::string& path) {
  RunResult result = RunProgram("/", {"gzip", "-dc", path});
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// The changelog of a native Debian package is CHANGELOG.md in Debian's format: an entry for
// this version, every item of CHANGELOG.md's released versions in it, none of what is not
// released yet ([Unreleased]), signed by the project; dpkg reads it.
void ExpectDebianChangelogOf(const std::string& changelog, const std::string& markdown) {
  EXPECT_TRUE(changelog.starts_with("ravlo (" RAVLO_VERSION ") unstable; urgency=medium\n"))
      << changelog;
  EXPECT_NE(changelog.find("\n -- The Ravlo/2 developers <"), std::string::npos) << changelog;
  std::istringstream lines(markdown);
  std::string line;
  bool released = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) released = line.starts_with("## [") && std::isdigit(line[4]);
    if (line.starts_with("- ")) {
      const bool packaged = changelog.find("\n  * " + line.substr(2) + "\n") != std::string::npos;
      EXPECT_EQ(packaged, released) << line;
    }
  }
  if (FindOnPath("dpkg-parsechangelog").empty()) return;
  ScratchDir dir;
  dir.Write("changelog", changelog);
  RunResult parsed =
      RunProgram(dir.path(), {"dpkg-parsechangelog", "-l", dir / "changelog", "-S", "Version"});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, RAVLO_VERSION "\n") << parsed.err;
}

// Installing and packaging take a few seconds, not the default bound of a single run.
RunOptions Patient() {
  RunOptions options;
  options.timeoutSeconds = 100;
  return options;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult result = RunProgram(
        BuildDir(), {CMakeCommand(), "--install", BuildDir(), "--prefix", prefix_.path()},
        Patient());
    ASSERT_EQ(result.status, 0) << result.out << result.err;
  }
  std::string Installed(const std::string& relative) const { return prefix_ / relative; }

  ScratchDir prefix_;
};

// The static build adds lintian's override for its static PIE.
std::set<std::string> WithStaticExtras(std::set<std::string> files) {
  if (RAVLO_LINKED_STATIC) files.insert("share/lintian/overrides/ravlo");
  return files;
}
// What an install puts below its prefix (the package puts the same below /usr).
const std::set<std::string> kInstalledFiles = WithStaticExtras({
    "bin/ravlo",
    "share/man/man1/ravlo.1.gz",
    "share/doc/ravlo/copyright",
    "share/doc/ravlo/changelog.gz",
    "share/doc/ravlo/examples/ravlo@.service",
    "share/doc/ravlo/examples/ravlo@.timer",
    "share/doc/ravlo/examples/ravlo.cron",
    "share/doc/ravlo/examples/ravlo.logrotate",
    "share/bash-completion/completions/ravlo",
});

TEST_F(Install, PutsTheProgramItsDocumentationAndExamplesAndNothingElse) {
  EXPECT_EQ(FilesBelow(prefix_.path()), kInstalledFiles);
  EXPECT_EQ(Gunzipped(Installed("share/man/man1/ravlo.1.gz")), ReadWholeFile(ManPagePath()));
  ExpectDebianChangelogOf(Gunzipped(Installed("share/doc/ravlo/changelog.gz")),
                          ReadWholeFile(SourceDir() + "/CHANGELOG.md"));
  EXPECT_EQ(ReadWholeFile(Installed("share/doc/ravlo/copyright")),
            ReadWholeFile(SourceDir() + "/packaging/copyright"));
  for (const char* example : {"ravlo@.service", "ravlo@.timer", "ravlo.cron", "ravlo.logrotate"}) {
    EXPECT_EQ(ReadWholeFile(Installed(std::string("share/doc/ravlo/examples/") + example)),
              ReadWholeFile(SourceDir() + "/examples/scheduling/" + example))
        << example;
  }
  EXPECT_EQ(ReadWholeFile(Installed("share/bash-completion/completions/ravlo")),
            ReadWholeFile(SourceDir() + "/completion/ravlo"));
  fs::perms perms = fs::status(Installed("bin/ravlo")).permissions();
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

// Compressed as gzip -9n does: best compression, neither the file's name nor a time stamp, so
// that the same text always gives the same bytes.
TEST_F(Install, CompressesTheManualPageAndTheChangelogReproducibly) {
  for (const char* packed : {"share/man/man1/ravlo.1.gz", "share/doc/ravlo/changelog.gz"}) {
    SCOPED_TRACE(packed);
    const std::string bytes = ReadWholeFile(Installed(packed));
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3));
    EXPECT_EQ(bytes[3] & 0x08, 0) << "holds a file name";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "holds a time stamp";
    EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
  }
}

// FORTIFY leaves checking functions (__snprintf_chk and the like) in the program only where
// GCC built it: glibc's headers fortify the calls this program makes (variadic ones, sizes known
// only at run time) with GCC's builtins alone, and clang's build calls the plain functions.
#if defined(__clang__)
constexpr bool kFortifySymbolsExpected = false;
#else
constexpr bool kFortifySymbolsExpected = RAVLO_FORTIFIED;
#endif

// The checking functions (the stack protector's __stack_chk_fail, FORTIFY's __*_chk) that the
// program's own code calls. A dynamic program imports them, so its dynamic symbols name them; a
// static one carries them, and the C library's own code calls them too, so there it is the calls
// from the program's functions (namespace ravlo) in the disassembly that count.
std::set<std::string> CheckingFunctionsCalled(const std::string& program, bool linkedStatic) {
  std::set<std::string> called;
  auto keep = [&](std::string name) {
    if (const size_t at = name.find('@'); at != std::string::npos) name.resize(at);
    if (name == "__stack_chk_fail" || (name.starts_with("__") && name.ends_with("_chk")))
      called.insert(name);
  };
  if (!linkedStatic) {
    RunResult symbols = RunProgram("/", {"readelf", "-W", "--dyn-syms", program});
    EXPECT_EQ(symbols.status, 0) << symbols.err;
    std::istringstream fields(symbols.out);
    std::string field;
    while (fields >> field) keep(field);
    return called;
  }
  RunResult code = RunProgram("/", {"objdump", "-d", "-C", "--no-show-raw-insn", program});
  EXPECT_EQ(code.status, 0) << code.err;
  std::istringstream lines(code.out);
  std::string line;
  bool ours = false;
  while (std::getline(lines, line)) {
    if (line.ends_with(">:")) {
      // "0000000000012345 <ravlo::Function(...)>:" starts a function.
      ours = line.find(" <ravlo::") != std::string::npos;
    } else if (ours && line.find("call") != std::string::npos && line.ends_with(">")) {
      const size_t open = line.rfind('<');
      keep(line.substr(open + 1, line.size() - open - 2));
    }
  }
  return called;
}

// The hardening a distribution expects of a program, read from the installed binary's ELF
// headers: position independent (a static program too, as a static PIE), full RELRO (RELRO with
// BIND_NOW), the stack protector's and FORTIFY's checking functions called, and no .comment
// section.
TEST_F(Install, ProgramIsHardened) {
  if (!RAVLO_HARDENED) GTEST_SKIP() << "configured with -DRAVLO_HARDEN=OFF";
  if (FindOnPath("readelf").empty()) GTEST_SKIP() << "readelf is not installed";
  if (RAVLO_LINKED_STATIC && FindOnPath("objdump").empty())
    GTEST_SKIP() << "objdump is not installed";
  auto readelf = [&](const std::string& option) {
    RunResult result =
        RunProgram(prefix_.path(), {"readelf", "-W", option, Installed("bin/ravlo")});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  EXPECT_NE(readelf("--file-header").find("DYN (Position-Independent Executable"),
            std::string::npos);
  const std::string dynamic = readelf("--dynamic");
  EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find("PIE"), std::string::npos) << dynamic;
  EXPECT_NE(readelf("--program-headers").find("GNU_RELRO"), std::string::npos);
  const std::set<std::string> called =
      CheckingFunctionsCalled(Installed("bin/ravlo"), RAVLO_LINKED_STATIC);
  EXPECT_TRUE(called.contains("__stack_chk_fail"));
  if (kFortifySymbolsExpected) {
    EXPECT_TRUE(std::any_of(called.begin(), called.end(), [](const std::string& name) {
      return name != "__stack_chk_fail";
    })) << "no FORTIFY checking function called";
  }
  EXPECT_EQ(readelf("--section-headers").find(" .comment "), std::string::npos);
}

// The default build is fully static: no interpreter (the dynamic loader) and no shared library
// needed. A build configured with -DRAVLO_STATIC_RUNTIME=OFF (or one with the sanitizers) needs
// the C library.
TEST_F(Install, ProgramIsStaticUnlessConfiguredDynamic) {
  if (FindOnPath("readelf").empty()) GTEST_SKIP() << "readelf is not installed";
  auto readelf = [&](const std::string& option) {
    RunResult result =
        RunProgram(prefix_.path(), {"readelf", "-W", option, Installed("bin/ravlo")});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  const std::string dynamic = readelf("--dynamic");
  const std::string headers = readelf("--program-headers");
  if (RAVLO_LINKED_STATIC) {
    EXPECT_EQ(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(headers.find("INTERP"), std::string::npos) << headers;
  } else {
    EXPECT_NE(dynamic.find("Shared library: [libc.so"), std::string::npos) << dynamic;
    EXPECT_NE(headers.find("INTERP"), std::string::npos) << headers;
  }
}

// The example units as systemd reads them, for an instance: ravlo@1.service and ravlo@1.timer.
// systemd-analyze checks that the program exists and that the manual page named in
// Documentation= opens, so the copies name the installed program and man reads the installed
// page; nothing else in them changes.
TEST_F(Install, SystemdVerifiesTheExampleUnits) {
  if (FindOnPath("systemd-analyze").empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  if (FindOnPath("man").empty()) GTEST_SKIP() << "man is not installed";
  ScratchDir units;
  const std::string examples = Installed("share/doc/ravlo/examples/");
  std::string service = ReadWholeFile(examples + "ravlo@.service");
  const std::string shipped = "\nExecStart=/usr/bin/ravlo NETWORKID=%i\n";
  const size_t at = service.find(shipped);
  ASSERT_NE(at, std::string::npos) << service;
  service.replace(at, shipped.size(), "\nExecStart=" + Installed("bin/ravlo") + " NETWORKID=%i\n");
  units.Write("ravlo@.service", service);
  units.Write("ravlo@.timer", ReadWholeFile(examples + "ravlo@.timer"));
  fs::create_symlink("ravlo@.service", units / "ravlo@1.service");
  fs::create_symlink("ravlo@.timer", units / "ravlo@1.timer");
  RunOptions options = Patient();
  options.setEnv["MANPATH"] = Installed("share/man");
  RunResult result = RunProgram(
      units.path(),
      {"systemd-analyze", "verify", units / "ravlo@1.service", units / "ravlo@1.timer"}, options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out + result.err, "");
}

TEST_F(Install, InstalledProgramRunsLikeTheBuiltOne) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"HELP"}, {"bbs"}, {}, {"NETWORKID="}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    ExpectSameRun(Installed("bin/ravlo"), args);
  }
}

// The example BBS in a scratch directory, its settings written as a Linux user would, with
// slashes: the installed program must find everything from there.
struct ExampleBbs {
  ScratchDir dir;
  ExampleBbs() {
    fs::copy(SourceDir() + "/examples/bbs", dir.path(), fs::copy_options::recursive);
    dir.Write("ravlo.cfg", dir.path() + "/data/\r\n" + dir.path() + "/data/CALLERS.LOG\r\n");
  }
};

TEST_F(Install, InstalledProgramChecksTheExampleBbs) {
  ExampleBbs example;
  const auto before = example.dir.Snapshot();
  struct Road {
    std::vector<std::string> args;
    std::string ending;
  };
  const std::vector<Road> roads = {
      {{"NETWORKID=1"}, "Already Connected.... Returning\r\n"},
      {{"networkid=2"}, "vnet (stand-in): dialling server 40 for network 2\n"},
      {{"FORCE", "NETWORKID=1"}, "vnet (stand-in): dialling server 12 for network 1\n"},
      {{"NETWORKID=3"}, "Ravlo works only on Type 1 (VNET) type nets currently.\r\n"},
      {{"NETWORKID=4"}, "Net 4 not configured in VCONFIG\r\n"},
      {{"NETWORKID=5"}, "You have no server!\r\n"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.args.back());
    std::vector<std::string> argv = {Installed("bin/ravlo")};
    argv.insert(argv.end(), road.args.begin(), road.args.end());
    RunResult installed = RunProgram(example.dir.path(), argv);
    RunResult built = RunRavlo(example.dir.path(), road.args);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_TRUE(installed.out.ends_with(road.ending)) << Visible(installed.out);
    EXPECT_EQ(Visible(installed.out), Visible(built.out));
    EXPECT_FALSE(example.dir.Exists("abcd.efg"));
    EXPECT_EQ(example.dir.Snapshot(), before);
  }
}

TEST_F(Install, ExampleScriptRunsTheInstalledProgram) {
  RunResult result = RunProgram(
      SourceDir(), {"bash", SourceDir() + "/examples/run-example.sh", Installed("bin/ravlo")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Already Connected.... Returning\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("vnet (stand-in): dialling server 40 for network 2\n"),
            std::string::npos)
      << result.out;
}

// The manual page and the README show the scheduling examples as they ship: the cron line,
// and the lines of the units that say what runs, where, as whom and when.
TEST(SchedulingExamples, ManualPageAndReadmeShowTheShippedOnes) {
  const std::string page = RoffPlainText(ReadWholeFile(ManPagePath()));
  const std::string readme = FoldSpaces(ReadWholeFile(SourceDir() + "/README.md"));
  const std::string examples = SourceDir() + "/examples/scheduling/";
  std::vector<std::string> shown;
  for (const char* file : {"ravlo.cron", "ravlo@.service", "ravlo@.timer"}) {
    std::istringstream lines(ReadWholeFile(examples + file));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("NETWORKID=") != std::string::npos && !line.starts_with("#")) {
        shown.push_back(line);
      }
      for (const char* key : {"WorkingDirectory=", "User=", "OnCalendar=", "ProtectSystem="}) {
        if (line.starts_with(key)) shown.push_back(line);
      }
    }
  }
  ASSERT_EQ(shown.size(), 6u);
  for (const std::string& line : shown) {
    EXPECT_NE(page.find(FoldSpaces(line)), std::string::npos) << line;
  }
  EXPECT_NE(readme.find(FoldSpaces(shown[0])), std::string::npos) << shown[0];
}

// The package is built from the configured build tree into a directory of its own, so that
// nothing is written where other tests read.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    RunResult result = RunProgram(out_.path(),
                                  {CPackCommand(), "-G", "DEB", "--config",
                                   BuildDir() + "/CPackConfig.cmake", "-B", out_.path()},
                                  Patient());
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    for (const auto& entry : fs::directory_iterator(out_.path())) {
      if (entry.path().extension() == ".deb") package_ = entry.path().string();
    }
    ASSERT_FALSE(package_.empty()) << "no .deb in " << out_.path();
  }

  std::string DpkgDeb(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"dpkg-deb"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result = RunProgram(out_.path(), argv);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  ScratchDir out_;
  std::string package_;
};

TEST_F(DebianPackage, HoldsTheProgramItsDocumentationAndExamples) {
  std::set<std::string> files;
  std::istringstream listing(DpkgDeb({"-c", package_}));
  std::string line;
  while (std::getline(listing, line)) {
    if (!line.empty() && line[0] != 'd') files.insert(line.substr(line.rfind(' ') + 1));
  }
  std::set<std::string> expected;
  for (const std::string& file : kInstalledFiles) expected.insert("./usr/" + file);
  EXPECT_EQ(files, expected);
}

TEST_F(DebianPackage, ControlFieldsNameOnlyTheRuntimeLibraries) {
  EXPECT_EQ(DpkgDeb({"-f", package_, "Package"}), "ravlo\n");
  EXPECT_EQ(DpkgDeb({"-f", package_, "Section"}), "comm\n");
  const std::string maintainer = DpkgDeb({"-f", package_, "Maintainer"});
  EXPECT_NE(maintainer.find("Ravlo/2"), std::string::npos) << maintainer;
  EXPECT_NE(maintainer.find('@'), std::string::npos) << maintainer;
  EXPECT_NE(DpkgDeb({"-f", package_, "Description"}), "");
  // Only what the program links against: the C and C++ runtime libraries.
  std::istringstream depends(DpkgDeb({"-f", package_, "Depends"}));
  std::string dependency;
  while (std::getline(depends, dependency, ',')) {
    std::istringstream words(dependency);
    std::string name;
    words >> name;
    if (name.empty()) continue;
#if RAVLO_SANITIZED
    // A sanitizer build links the sanitizers' runtime libraries as well.
    if (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0) continue;
#endif
    EXPECT_TRUE(name == "libc6" || name == "libstdc++6" || name == "libgcc-s1") << name;
  }
}

// Debian's own package checker finds nothing to report, not even at its informational level
// (where the missing hardening and the .comment section showed).
TEST_F(DebianPackage, LintianReportsNothing) {
  if (FindOnPath("lintian").empty()) GTEST_SKIP() << "lintian is not installed";
  RunOptions options = Patient();
  options.timeoutSeconds = 300;
  RunResult result = RunProgram(
      out_.path(), {"lintian", "--display-info", "--fail-on", "error,warning", package_}, options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  std::string tags = result.out;
  const std::string noFortify = "I: ravlo: hardening-no-fortify-functions [usr/bin/ravlo]\n";
  if (!kFortifySymbolsExpected && tags.find(noFortify) != std::string::npos) {
    tags.erase(tags.find(noFortify), noFortify.size());
  }
  EXPECT_EQ(tags, "");
}

TEST_F(DebianPackage, PackagedProgramRuns) {
  ScratchDir root;
  DpkgDeb({"-x", package_, root.path()});
  ExpectSameRun(root / "usr/bin/ravlo", {"HELP"});
}

}  // namespace
}  // namespace ravlo::testing
