// The bash completion as bash runs it: the function that "complete" names for ravlo, called
// with the line typed so far in a fixture BBS directory, and once at an interactive bash in tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"
#include "support/tmux_session.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

std::string CompletionFile() {
  return SourceDir() + "/completion/ravlo";
}

// Sources the file, takes the function that "complete -p ravlo" names and calls it as bash
// does for the line `typed` (the cursor at its end), with the word breaks `wordBreaks` (bash's
// default when empty); the replies, one a line.
RunResult Complete(const std::string& dir, const std::string& typed,
                   const std::string& wordBreaks = "") {
  const std::string script = R"(
source "$1" || exit 90
registered=$(complete -p ravlo) || exit 91
function=${registered#*-F }
function=${function%% *}
[[ -n $3 ]] && COMP_WORDBREAKS=$3
COMP_LINE=$2
COMP_POINT=${#2}
COMP_TYPE=9
read -r -a COMP_WORDS <<<"$2"
[[ $2 == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
"$function" ravlo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
(( ${#COMPREPLY[@]} )) && printf '%s\n' "${COMPREPLY[@]}"
exit 0
)";
  return RunProgram(dir, {"bash", "--norc", "--noprofile", "-c", script, "bash", CompletionFile(),
                          typed, wordBreaks});
}

const std::string kAllKeywords = "NETWORKID=\nFORCE\nHELP\nBBS\nCONFIG\n--version\n";
const std::string kNetworkList = "1,1,RAVNET\r\n2,1,BAYLINK\r\n12,3,FIDOGATE\r\n";

struct Road {
  const char* name;
  std::function<void(const ScratchDir&)> setUp;
  std::string typed;
  std::string replies;
  std::string wordBreaks = "";
};

// A BBS directory: ravlo.cfg naming `dataDir` (CR LF ended), the network list in `dir`.
std::function<void(const ScratchDir&)> Bbs(const std::string& dataDir, const std::string& dir,
                                           const std::string& listName = "NETWORKS.LST",
                                           const std::string& list = kNetworkList) {
  return [=](const ScratchDir& bbs) {
    std::string named = dataDir;
    const size_t at = named.find("@");
    if (at != std::string::npos) named.replace(at, 1, bbs.path());
    bbs.Write("ravlo.cfg", named + "\r\nDATA\\CALLERS.LOG\r\n");
    bbs.Write(dir + "/" + listName, list);
  };
}

const std::vector<Road> kRoads = {
    {"keywords, nothing typed", Bbs("DATA\\", "data"), "ravlo ", kAllKeywords},
    {"keyword begun in capitals", Bbs("DATA\\", "data"), "ravlo FO", "FORCE\n"},
    {"keyword begun in small letters", Bbs("DATA\\", "data"), "ravlo net", "networkid=\n"},
    {"keyword begun in mixed case", Bbs("DATA\\", "data"), "ravlo Con", "CONFIG\n"},
    {"the version word", Bbs("DATA\\", "data"), "ravlo --", "--version\n"},
    {"after another keyword", Bbs("DATA\\", "data"), "ravlo FORCE H", "HELP\n"},
    {"no keyword begins so", Bbs("DATA\\", "data"), "ravlo X", ""},
    // Network ids: with "=" a word break (bash's default) only what follows it is replaced.
    {"ids, relative DOS path in other case", Bbs("DATA\\", "data"),
     "ravlo NETWORKID=", "1\n2\n12\n"},
    {"ids begun", Bbs("DATA\\", "data"), "ravlo NETWORKID=1", "1\n12\n"},
    {"ids after a small-letter keyword", Bbs("DATA\\", "data"),
     "ravlo FORCE networkid=", "1\n2\n12\n"},
    {"ids without = among the word breaks", Bbs("DATA\\", "data"), "ravlo NETWORKID=1",
     "NETWORKID=1\nNETWORKID=12\n", " \t\n"},
    {"ids, Linux path", Bbs("@/bbs/data/", "bbs/data"), "ravlo NETWORKID=", "1\n2\n12\n"},
    {"ids, Linux path without a last slash", Bbs("@/bbs/data", "bbs/data"),
     "ravlo NETWORKID=", "1\n2\n12\n"},
    {"ids, network list in small letters", Bbs("DATA\\", "DATA", "networks.lst"),
     "ravlo NETWORKID=", "1\n2\n12\n"},
    {"ids, fields with spaces and quotes, an empty line",
     Bbs("DATA\\", "data", "NETWORKS.LST", " 7 ,1,A\r\n\r\n\"8\",1,B\r\n9,1,C"),
     "ravlo NETWORKID=", "7\n8\n9\n"},
    {"ids, LF line ends", Bbs("DATA\\", "data", "NETWORKS.LST", "3,1,A\n4,1,B\n"),
     "ravlo NETWORKID=", "3\n4\n"},
    // Nothing, silently, whenever the list cannot be read.
    {"no ravlo.cfg", [](const ScratchDir&) {}, "ravlo NETWORKID=", ""},
    {"no data directory", Bbs("MISSING\\", "data"), "ravlo NETWORKID=", ""},
    {"no network list", Bbs("DATA\\", "data", "OTHER.LST"), "ravlo NETWORKID=", ""},
    {"drive other than C:", Bbs("D:\\DATA\\", "data"), "ravlo NETWORKID=", ""},
    {"network list a directory",
     [](const ScratchDir& bbs) {
       bbs.Write("ravlo.cfg", "DATA\\\r\n");
       bbs.MakeDir("data/NETWORKS.LST");
     },
     "ravlo NETWORKID=", ""},
    // A FIFO would block a read for ever: only regular files are read.
    {"network list a FIFO",
     [](const ScratchDir& bbs) {
       bbs.Write("ravlo.cfg", "DATA\\\r\n");
       bbs.MakeDir("data");
       ASSERT_EQ(mkfifo((bbs / "data/NETWORKS.LST").c_str(), 0600), 0);
     },
     "ravlo NETWORKID=", ""},
    {"ravlo.cfg a FIFO",
     [](const ScratchDir& bbs) { ASSERT_EQ(mkfifo((bbs / "ravlo.cfg").c_str(), 0600), 0); },
     "ravlo NETWORKID=", ""},
};

TEST(BashCompletion, CompletesKeywordsAndTheIdsOfTheNetworkList) {
  if (FindOnPath("bash").empty()) GTEST_SKIP() << "bash is not installed";
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    ScratchDir bbs;
    road.setUp(bbs);
    RunResult result = Complete(bbs.path(), road.typed, road.wordBreaks);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, road.replies);
    EXPECT_EQ(result.err, "");
  }
}

// A DOS path on drive C: names the root, each of its names found whatever its letter case.
TEST(BashCompletion, DriveCIsTheRoot) {
  if (FindOnPath("bash").empty()) GTEST_SKIP() << "bash is not installed";
  ScratchDir bbs;
  bbs.Write("Srv/Bbs/data/networks.lst", kNetworkList);
  std::string dos = "C:" + bbs.path() + "\\SRV\\BBS\\DATA\\";
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  bbs.Write("ravlo.cfg", dos + "\r\n");
  RunResult result = Complete(bbs.path(), "ravlo NETWORKID=");
  EXPECT_EQ(result.out, "1\n2\n12\n") << dos << "\n" << result.err;
}

// Unreadable to the user: nothing, without a message (as root, run as another user, whom
// root's files refuse).
TEST(BashCompletion, NetworkListThatCannotBeReadGivesNothing) {
  if (FindOnPath("bash").empty()) GTEST_SKIP() << "bash is not installed";
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "no other user to run as";
  ScratchDir bbs;
  Bbs("DATA\\", "data")(bbs);
  chmod(bbs.path().c_str(), 0755);
  chmod((bbs / "data").c_str(), 0755);
  chmod((bbs / "ravlo.cfg").c_str(), 0644);
  chmod((bbs / "data/NETWORKS.LST").c_str(), 0);
  std::vector<std::string> argv;
  if (getuid() == 0) {
    const std::string id = std::to_string(kOtherUser);
    argv = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  argv.insert(argv.end(), {"bash", "--norc", "--noprofile", "-c",
                           "source \"$1\" && COMP_LINE='ravlo NETWORKID=' && "
                           "COMP_POINT=${#COMP_LINE} && _ravlo && echo \"${#COMPREPLY[@]}\"",
                           "bash", CompletionFile()});
  RunResult result = RunProgram(bbs.path(), argv);
  EXPECT_EQ(result.out, "0\n") << result.err;
  EXPECT_EQ(result.err, "");
}

// At a real interactive bash: the keyword is completed without a space after its "=", and the
// next Tab lists the network ids of the example BBS.
TEST(BashCompletion, WorksAtAnInteractiveBash) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir bbs;
  fs::copy(SourceDir() + "/examples/bbs", bbs.path(), fs::copy_options::recursive);
  TmuxSession tmux(bbs.path(), {"bash", "--norc", "--noprofile", "-i"}, {{"PS1", "$ "}});
  tmux.SendText("source " + CompletionFile() + "\n");
  tmux.SendText("ravlo netw");
  tmux.SendKeys({"Tab"});
  ASSERT_TRUE(tmux.WaitFor("$ ravlo networkid=")) << tmux.Screen();
  tmux.SendKeys({"Tab", "Tab"});
  EXPECT_TRUE(tmux.WaitFor("1  2  3  4  5")) << tmux.Screen();
  tmux.SendText("2 ");
  tmux.SendKeys({"Tab", "Tab"});
  EXPECT_TRUE(tmux.WaitFor("$ ravlo networkid=2 ")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor("--version")) << tmux.Screen();
}

}  // namespace
}  // namespace ravlo::testing
