// End-to-end test support: a run of the real binary in a scratch directory, and what its tests
// compare the run with.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace ravlo::testing {

// The snapshot without the probe's listing "abcd.efg", which a failed run leaves in place.
std::map<std::string, std::string> FilesBesideListing(const ScratchDir& dir);

struct RunResult {
  std::string out;  // standard output, exact bytes
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
  std::string stdinBytes;  // piped to standard input (closed after it)
  std::map<std::string, std::string> setEnv;
  std::vector<std::string> unsetEnv = {"COMSPEC"};
  double timeoutSeconds = 30;
  // Standard error goes to the pipe of standard output (as 2>&1), and `err` stays empty.
  bool errToOut = false;
  // JOURNAL_STREAM names the device and inode of the standard output pipe, as systemd sets it
  // for a service whose output goes to the journal.
  bool journalIsOut = false;
};

// Runs the program with `args` in `dir`: standard input and output are pipes, never terminals.
RunResult RunRavlo(const std::string& dir, const std::vector<std::string>& args,
                   const RunOptions& options = {});
// Runs any program the same way (argv[0] is looked up on PATH).
RunResult RunProgram(const std::string& dir, const std::vector<std::string>& argv,
                     const RunOptions& options = {});

// The uid and gid of the other user that permission tests run the program as, when they run as
// root (root is refused nothing): nobody.
inline constexpr unsigned kOtherUser = 65534;
// The command line that runs the program with `args` as kOtherUser when the tests run as root
// (through setpriv), or as the tests' own user otherwise.
std::vector<std::string> AsOtherUser(const std::vector<std::string>& args);
// Whether AsOtherUser runs the program as a user that root's files refuse (true for a user
// other than root, who is refused already).
bool CanRunAsOtherUser();

// Polls `ready` until it holds (true) or `seconds` have passed (false).
bool WaitUntil(const std::function<bool()>& ready, double seconds = 10);

// The command line that runs the /bin/sh `script` ($0, $1, ... from `args`) in a mount namespace
// of its own, where it may mount file systems (unshare -r maps a user other than root to root
// there). The script exits with 99 when a mount fails.
std::vector<std::string> InPrivateMounts(const std::string& script,
                                         const std::vector<std::string>& args);
// Whether a run of InPrivateMounts found no private mount namespace here: its script's 99, or
// unshare's own 1 with no output.
bool NoPrivateMounts(const RunResult& run);

// Path of the built program and of the source tree.
std::string RavloBinary();
std::string SourceDir();

// Replaces the "XXXX:XXXX" location of a failure report with "####:####", so that tests
// compare the rest of the report byte for byte.
std::string MaskAddresses(const std::string& out);
// The report that ends a failed run, as it stands after MaskAddresses.
std::string FailureReport(const std::string& message);

// The lines of `text` without their LF (a last line without one counts too).
std::vector<std::string> SplitLines(const std::string& text);

// Readable form of bytes for failure messages: control bytes and bytes above 126 as \xNN.
std::string Visible(const std::string& bytes);

// `text` with every "@" replaced by `dir`: expected diagnostics that name a scratch directory.
std::string InDir(const std::string& text, const std::string& dir);

}  // namespace ravlo::testing
