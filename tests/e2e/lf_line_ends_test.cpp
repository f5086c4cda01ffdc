// Files whose lines end in LF alone: the program reads them as it always has (an LF is no line
// end to it), and standard output says exactly what it always said; one line on standard error
// names the file, says what follows and how to convert it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

const std::string kConvert = "; convert it to CR LF line ends (unix2dos, or sed -i 's/$/\\r/')\n";

std::string Warning(const std::string& naming, const std::string& whatFollows) {
  return "ravlo: " + naming + ": LF line ends without CR, so " + whatFollows + kConvert;
}

const std::string kListWarning = Warning("DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST)",
                                         "its lines run together and records are read across them");
const std::string kNetWarning =
    Warning("DATA\\NET.1 (@/DATA/NET.1)",
            "it reads as one line and the server runs on past the end of its line");
const std::string kLogWarning =
    Warning("DATA\\CALLERS.LOG (@/DATA/CALLERS.LOG)",
            "its lines run together and the name and the tag count wherever they stand");

TEST(LfLineEnds, OneLineOnStandardErrorAndTheSameStandardOutput) {
  const std::string settings = SettingsLine("DATA\\", "DATA\\CALLERS.LOG");
  const std::string upToServer = settings + NetworkLines("ALPHA", "1") + Crlf("Server = 12");
  const std::string logFound = Crlf("Found DATA\\CALLERS.LOG");
  struct Case {
    std::string name;
    std::function<void(const FixtureBbs&)> setup;
    std::string out;  // after the title banner
    std::string err;  // "@": the scratch directory
  };
  const Case cases[] = {
      {"a callers log of LF lines: the name and the tag on two of them count",
       [](const FixtureBbs& bbs) { bbs.Log("10:00 ALPHA mail\n10:05 call from @12 \n"); },
       upToServer + logFound + kConnected, kLogWarning},
      {"a callers log of LF lines without the tag: the dialler runs",
       [](const FixtureBbs& bbs) { bbs.Log("10:00 ALPHA mail\n10:05 call from @13 \n"); },
       upToServer + logFound + Dialled("12", "1"), kLogWarning},
      {"one LF line end among CR LF ones, the first LF of the log",
       [](const FixtureBbs& bbs) { bbs.Log("ALPHA\n@13 \r\nBETA @12 \r\n"); },
       upToServer + logFound + Dialled("12", "1"), kLogWarning},
      {"CR LF line ends, a NUL between CR and LF: no warning",
       [](const FixtureBbs& bbs) { bbs.Log(std::string("ALPHA\r\0\n@12 \r\n", 14)); },
       upToServer + logFound + Dialled("12", "1"), ""},
      {"an LF after a byte 26 is no data: no warning",
       [](const FixtureBbs& bbs) { bbs.Log("ALPHA @13 \r\n\x1a\nALPHA @12 \n"); },
       upToServer + logFound + Dialled("12", "1"), ""},
      {"a network list of LF lines",
       [](const FixtureBbs& bbs) { bbs.List("1,1,ALPHA\n2,3,BETA\n"); },
       settings + NetworkLines("ALPHA2", "1") + Crlf("Server = 12") + Dialled("12", "1"),
       kListWarning + "ravlo: callers log DATA\\CALLERS.LOG: not present in @/DATA: dialling\n"},
      {"a definition file of LF lines",
       [](const FixtureBbs& bbs) {
         bbs.Net("1", "NAME=X\nSERVER=12\n");
         bbs.Log("ALPHA @12 \r\n");
       },
       settings + NetworkLines("ALPHA", "1") + Crlf("Server = X") + Crlf("SERVER=12") + Crlf("") +
           Crlf("Found DATA\\CALLERS.LOG") + Dialled("X\nSERVER=12\n", "1"),
       kNetWarning},
  };
  // (The console ends every line it shows with CR LF, LFs inside a text too.)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureBbs bbs;
    c.setup(bbs);
    const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
    const RunResult run = bbs.Run({"NETWORKID=1"});
    EXPECT_EQ(Visible(run.out), Visible(TitleBannerBytes() + c.out));
    EXPECT_EQ(Visible(run.err), Visible(InDir(c.err, dir)));
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
}  // namespace ravlo::testing
