// Hostile values in the settings, the network list, the definition file and on the command
// line: shell metacharacters, quotes, "..", very long texts and bytes above 127 reach the
// command processor only as the program's own command lines, one at a time, run no second
// command, and make the program write nothing outside its current directory.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// Payloads that a shell would run; each would create a file named PWNED.
const std::string kSubstitution = "$(touch${IFS}PWNED)";
const std::string kBackquotes = "`touch${IFS}PWNED`";
const std::string kChain = "1&&touch${IFS}PWNED";
const std::string kPipe = "1|touch>PWNED";
const std::string kSemicolon = "1;touch${IFS}PWNED;";

struct HostileCase {
  std::string name;
  std::string dataLine;  // line 1 of ravlo.cfg
  std::string logLine;   // line 2
  std::string dataDir;   // the directory below the BBS that the data line names
  std::string id;        // NETWORKID= as typed
  std::string server;    // the definition file's server line
  int status;
  std::string lastLine;  // the last line of standard output, addresses masked
  std::string dialled;   // what the recording dialler received, one argument a line
  std::string commands;  // the lines a recording COMSPEC receives, one a line
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The ordinary commands of a check whose log is absent, and the dialler's arguments.
std::string Commands(const std::string& dataDir, const std::string& logDir,
                     const std::string& dial) {
  return "dir " + dataDir + " > abcd.efg\n" + "dir " + logDir + " > abcd.efg\n" + dial + "\n" +
         "del abcd.efg > nul\n";
}

std::string Dial(const std::string& server, const std::string& id) {
  return "VNET.EXE /DIAL" + server + " NETWORKID=" + id;
}

std::string Dialled(const std::string& server, const std::string& id) {
  return "/DIAL" + server + "\nNETWORKID=" + id + "\n";
}

std::vector<HostileCase> Cases() {
  const std::string ok = "dialled";
  const std::string longText(300, 'A');
  std::vector<HostileCase> cases;
  // Network identifiers: the definition file NET.<id> exists under that very name.
  for (const auto& [name, id] :
       std::vector<std::pair<std::string, std::string>>{{"IdSubstitution", "1" + kSubstitution},
                                                        {"IdBackquotes", "1" + kBackquotes},
                                                        {"IdChain", kChain},
                                                        {"IdHighBytes", "1\xE9\xFF\x80"},
                                                        {"IdDollarBraces", "${PATH}"}}) {
    const std::string upper = Upper(id);
    cases.push_back({name, "DATA\\", "DATA\\CALLERS.LOG", "DATA", id, "SERVER=12 A", 0, ok,
                     Dialled("12", upper), Commands("DATA\\", "DATA\\", Dial("12", upper))});
  }
  // Identifiers that name no file the rules allow: the check stops, nothing is run for them.
  cases.push_back({"IdQuotes", "DATA\\", "DATA\\CALLERS.LOG", "DATA", "1'\"x", "SERVER=12 A", 0,
                   "Net 1'\"X not configured in VCONFIG", "",
                   "dir DATA\\ > abcd.efg\ndel abcd.efg > nul\n"});
  cases.push_back({"IdPipe", "DATA\\", "DATA\\CALLERS.LOG", "DATA", kPipe, "SERVER=12 A", 0,
                   "Net " + Upper(kPipe) + " not configured in VCONFIG", "",
                   "dir DATA\\ > abcd.efg\ndel abcd.efg > nul\n"});
  cases.push_back({"IdDotDot", "DATA\\", "DATA\\CALLERS.LOG", "DATA", "\\..\\..\\ravlo.cfg",
                   "SERVER=12 A", 0, "Net \\..\\..\\RAVLO.CFG not configured in VCONFIG", "",
                   "dir DATA\\ > abcd.efg\ndel abcd.efg > nul\n"});
  // Servers: whatever the definition file names goes into the dial line as one word.
  for (const auto& [name, server] :
       std::vector<std::pair<std::string, std::string>>{{"ServerSubstitution", kSubstitution},
                                                        {"ServerBackquotes", kBackquotes},
                                                        {"ServerSemicolon", kSemicolon},
                                                        {"ServerPipe", kPipe},
                                                        {"ServerRedirection", ">PWNED"},
                                                        {"ServerDotDot", "..\\..\\PWNED"},
                                                        {"ServerQuotes", "'\"x\""},
                                                        {"ServerHighBytes", "\xE9\xFF"}}) {
    const std::string upper = Upper(server);
    cases.push_back({name, "DATA\\", "DATA\\CALLERS.LOG", "DATA", "1", "SERVER=" + server + " x", 0,
                     ok, Dialled(upper, "1"), Commands("DATA\\", "DATA\\", Dial(upper, "1"))});
  }
  // A server too long for the dial line: failure 5 before anything is dialled.
  cases.push_back({"ServerTooLong", "DATA\\", "DATA\\CALLERS.LOG", "DATA", "1",
                   "SERVER=" + longText + " x", 255,
                   "Illegal function call in module TOLMAN   at address ####:####", "",
                   "dir DATA\\ > abcd.efg\ndir DATA\\ > abcd.efg\n"});
  // Data directories with spaces, metacharacters and high bytes, which exist under that name.
  for (const auto& [name, dir] :
       std::vector<std::pair<std::string, std::string>>{{"DataDirSpaces", "my data & more"},
                                                        {"DataDirSubstitution", kSubstitution},
                                                        {"DataDirBackquotes", kBackquotes},
                                                        {"DataDirRedirection", "x > ..\\PWNED"},
                                                        {"DataDirHighBytes", "d\xE9j\xE0"}}) {
    const bool named = dir.find('>') == std::string::npos;
    if (named) {
      cases.push_back({name, dir + "\\", dir + "\\CALLERS.LOG", dir, "1", "SERVER=12 A", 0, ok,
                       Dialled("12", "1"), Commands(dir + "\\", dir + "\\", Dial("12", "1"))});
    } else {
      // ">" is no file name character: the network list cannot be opened.
      cases.push_back({name, dir + "\\", "DATA\\CALLERS.LOG", "DATA", "1", "SERVER=12 A", 255,
                       "Bad file name in module TOLMAN   at address ####:####", "", ""});
    }
  }
  // Log paths: the listing of their directory holds no such log, so the dialler runs.
  for (const auto& [name, log] : std::vector<std::pair<std::string, std::string>>{
           {"LogSubstitution", "DATA\\" + kSubstitution + ".LOG"},
           {"LogChain", "DATA\\x&&touch PWNED&&.LOG"},
           {"LogRedirection", "DATA\\x > ..\\PWNED.LOG"},
           {"LogDotDot", "..\\..\\..\\PWNED.LOG"}}) {
    const std::string logDir = log.substr(0, log.rfind('\\') + 1);
    cases.push_back({name, "DATA\\", log, "DATA", "1", "SERVER=12 A", 0, ok, Dialled("12", "1"),
                     Commands("DATA\\", logDir, Dial("12", "1"))});
  }
  // Too long: the full path of the list passes 128 characters; the log's listing command 122.
  std::string deep;
  for (int i = 0; i < 50; ++i) deep += "AB\\";
  cases.push_back({"DataDirTooLong", deep, "DATA\\CALLERS.LOG", "DATA", "1", "SERVER=12 A", 255,
                   "Bad file name in module TOLMAN   at address ####:####", "", ""});
  cases.push_back({"LogTooLong", "DATA\\", "DATA\\" + longText + "\\CALLERS.LOG", "DATA", "1",
                   "SERVER=12 A", 255,
                   "Illegal function call in module TOLMAN   at address ####:####", "",
                   "dir DATA\\ > abcd.efg\n"});
  return cases;
}

// The BBS lies in outer/bbs, beside a canary; the recording dialler and processor write to
// outer/record, which is all that may change outside the BBS.
struct HostileBbs {
  ScratchDir outer;
  std::string bbs = outer / "bbs";
  std::string record = outer / "record";
  std::string listed = "NOTHING.HERE";  // the listing the recording processor gives

  explicit HostileBbs(const HostileCase& c) {
    outer.Write("canary", "must stay\r\n");
    outer.MakeDir("record");
    outer.Write("bbs/ravlo.cfg", Crlf(c.dataLine) + Crlf(c.logLine));
    const std::string id = Upper(c.id);
    const std::string data = "bbs/" + c.dataDir + "/";
    outer.Write(data + "NETWORKS.LST", id + ",1,ALPHA\r\n");
    // The definition file, when the identifier can stand in a file name the rules allow.
    if (id.find_first_of("/\\+,:;<=>[]|\"*?") == std::string::npos) {
      outer.Write(data + "NET." + id, Crlf(c.server));
      listed = "NET." + id;
    }
    // The dialler, found on PATH: its arguments, one a line.
    outer.WriteScript("bin/vnet", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record +
                                      "/dialled'\nprintf 'dialled\\r\\n'\n");
    // A command processor that records each line and lists what the probes look for.
    outer.WriteScript("bin/comspec", "printf '%s\\n' \"$2\" >> '" + record +
                                         "/commands'\ncase \"$2\" in 'dir '*) printf '%s\\r\\n' "
                                         "\"$RAVLO_TEST_LISTING\" > abcd.efg ;; esac\n");
  }

  RunOptions Options(bool comspec) const {
    RunOptions options;
    options.setEnv = {{"PATH", (outer / "bin") + ":/usr/bin:/bin"}, {"RAVLO_TEST_LISTING", listed}};
    if (comspec) {
      options.unsetEnv.clear();
      options.setEnv["COMSPEC"] = outer / "bin/comspec";
    }
    return options;
  }

  std::string Recorded(const std::string& name) const {
    return outer.Exists("record/" + name) ? outer.Read("record/" + name) : "";
  }

  // Everything outside the BBS but the records, and the BBS without its listing.
  std::map<std::string, std::string> Kept() const {
    std::map<std::string, std::string> files = outer.Snapshot();
    files.erase("record/dialled");
    files.erase("record/commands");
    files.erase("bbs/abcd.efg");
    return files;
  }
};

std::string LastLine(const std::string& out) {
  std::string text = MaskAddresses(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

class HostileValues : public ::testing::TestWithParam<HostileCase> {};

// The program's own command processor: no shell, no second command, nothing written outside.
TEST_P(HostileValues, BuiltInProcessorRunsOnlyTheDialler) {
  const HostileCase& c = GetParam();
  HostileBbs bbs(c);
  const auto before = bbs.Kept();

  RunResult run = RunRavlo(bbs.bbs, {"NETWORKID=" + c.id}, bbs.Options(false));

  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(Visible(LastLine(run.out)), Visible(c.lastLine));
  EXPECT_EQ(Visible(bbs.Recorded("dialled")), Visible(c.dialled));
  EXPECT_EQ(bbs.Kept(), before);
}

// A command processor of the system's: each command line arrives whole, as one argument.
TEST_P(HostileValues, ComspecGetsOnlyTheProgramsOwnLines) {
  const HostileCase& c = GetParam();
  HostileBbs bbs(c);
  const auto before = bbs.Kept();

  RunResult run = RunRavlo(bbs.bbs, {"NETWORKID=" + c.id}, bbs.Options(true));

  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(Visible(bbs.Recorded("commands")), Visible(c.commands));
  EXPECT_EQ(bbs.Kept(), before);
}

INSTANTIATE_TEST_SUITE_P(Values, HostileValues, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace ravlo::testing
