// Whole runs of the program over a BBS generated from the input: the settings file, the network
// list, the network's definition file and the callers log, the network identifier and FORCE on
// the command line, or the settings editor with the input's answers. The real steps run
// in-process; "dir" and "del" go to the built-in command processor, the dial is recorded.
//
// A run ends with exit status 0 or with a known failure code, dials at most once with the dial
// command's form, and leaves the BBS's files as they were: only the scratch listing and (in the
// editor) ravlo.cfg may change, and nothing appears outside the run's directory.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "fileio/commands.h"
#include "fuzz_support.h"
#include "platform/host_commands.h"

namespace {

using namespace ravlo;

int dials = 0;

CommandResult RecordingRunner(const Text& commandLine) {
  const Text verb = UpperCase(commandLine.substr(0, 4));
  if (verb == "DIR " || verb == "DEL ") return RunBuiltinCommand(commandLine);
  if (commandLine.rfind("VNET.EXE /DIAL", 0) != 0 ||
      commandLine.find(" NETWORKID=") == Text::npos) {
    fuzz::Finding("a command that is neither a listing, a delete nor the dial", commandLine);
  }
  if (++dials > 1) fuzz::Finding("dialled twice");
  return CommandResult();
}

const std::string& RunDir() {
  static const std::string dir = [] {
    const std::string path = fuzz::ScratchRoot() + "/run";
    fuzz::MakeDirectories(path);
    return path;
  }();
  return dir;
}

// Every file below `dir` (relative path to content; directories as "/").
void Snapshot(const std::string& dir, const std::string& prefix,
              std::map<std::string, std::string>& files) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (entry->d_type == DT_DIR) {
      files[prefix + name] = "/";
      Snapshot(path, prefix + name + "/", files);
    } else {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      files[prefix + name] = bytes.str();
    }
  }
  closedir(stream);
}

// A file name the id can stand in: no separator and no NUL.
bool UsableInName(const Text& id) {
  return !id.empty() && id.find_first_of(std::string("/\\\0", 3)) == Text::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The run's directory stays (it is the current directory); its contents go.
  const std::string& dir = RunDir();
  fuzz::EmptyDirectory(dir);

  FuzzedDataProvider input(data, size);
  const int road = input.ConsumeIntegralInRange(0, 7);
  const bool rawSettings = input.ConsumeBool();
  const Text id = input.ConsumeRandomLengthString(12);
  const std::string settings = input.ConsumeRandomLengthString(200);
  const std::string list = input.ConsumeRandomLengthString(400);
  const std::string net = input.ConsumeRandomLengthString(200);
  const std::string log = input.ConsumeRandomLengthString(2000);
  const std::string answers = input.ConsumeRemainingBytesAsString();

  // Raw settings that are empty mean no settings file at all.
  if (!rawSettings || !settings.empty()) {
    fuzz::WriteFile(dir + "/ravlo.cfg",
                    rawSettings ? settings : "DATA\\\r\nDATA\\CALLERS.LOG\r\n" + settings);
  }
  fuzz::WriteFile(dir + "/DATA/NETWORKS.LST", list);
  fuzz::WriteFile(dir + "/DATA/NET." + (UsableInName(id) ? id.substr(0, 3) : Text("1")), net);
  fuzz::WriteFile(dir + "/DATA/CALLERS.LOG", log);

  std::map<std::string, std::string> before;
  Snapshot(dir, "", before);

  std::vector<std::string> args = {"ravlo"};
  if (road == 0) {
    args.push_back("CONFIG");
  } else {
    // The identifier as one argument; the run takes it up to its first space.
    args.push_back("NETWORKID=" + id);
    if (road == 1) args.push_back("FORCE");
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  dials = 0;
  std::string& output = fuzz::PrepareRun(&answers);
  int result = 0;
  {
    SetCommandRunnerForTesting(&RecordingRunner);
    const testing::AtScopeEnd hostRunner([] { SetCommandRunnerForTesting(nullptr); });
    fuzz::WorkingIn here(dir);
    result = fuzz::FailureOf([&] { Main(static_cast<int>(args.size()), argv.data()); });
  }
  if (result == 0) fuzz::Finding("the run returned instead of ending");
  // RAVLO_FUZZ_SHOW=1 shows what each run wrote, to see what a seed reaches.
  if (std::getenv("RAVLO_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "--- %s (dials %d)\n%s\n", args.back().c_str(), dials, output.c_str());
  }

  std::map<std::string, std::string> after;
  Snapshot(dir, "", after);
  for (const auto& [name, bytes] : before) {
    if (name == "ravlo.cfg" && road == 0) continue;
    const auto now = after.find(name);
    if (now == after.end() || now->second != bytes) fuzz::Finding("a file was changed", name);
  }
  for (const auto& [name, bytes] : after) {
    const bool allowed = name == "abcd.efg" || (name == "ravlo.cfg" && road == 0);
    if (before.count(name) == 0 && !allowed) fuzz::Finding("a file appeared", name);
  }
  std::map<std::string, std::string> root;
  Snapshot(fuzz::ScratchRoot(), "", root);
  for (const auto& [name, bytes] : root) {
    if (name != "run" && name.rfind("run/", 0) != 0) fuzz::Finding("written outside", name);
  }
  return 0;
}
