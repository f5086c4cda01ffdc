// The scheduling examples checked with the tools that read them: systemd's own review of the
// service's hardening, its verifier for every drop-in the comments show, logrotate for the
// log's stanza, and iconv for reading the log as the README and the manual page say.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

std::string Shipped(const std::string& example) {
  return ReadWholeFile(SourceDir() + "/examples/scheduling/" + example);
}

// The lines of a unit that are settings (neither comments nor section headings nor empty).
std::vector<std::string> Settings(const std::string& unit) {
  std::vector<std::string> settings;
  for (const std::string& line : SplitLines(unit)) {
    if (!line.empty() && line[0] != '#' && line[0] != '[') settings.push_back(line);
  }
  return settings;
}

// The value of the last setting `key` (with its "="), or "" when there is none.
std::string ValueOf(const std::vector<std::string>& settings, const std::string& key) {
  std::string value;
  for (const std::string& line : settings) {
    if (line.starts_with(key)) value = line.substr(key.size());
  }
  return value;
}

// The drop-ins the comments of a unit show: each block of comment lines indented by three
// spaces that starts with "[Service]", without the "#   ".
std::vector<std::string> DropInsShown(const std::string& unit) {
  std::vector<std::string> dropIns;
  bool inside = false;
  for (const std::string& line : SplitLines(unit)) {
    const bool indented = line.starts_with("#   ") && line.size() > 4 && line[4] != ' ';
    if (indented && line.substr(4) == "[Service]") {
      dropIns.emplace_back();
      inside = true;
    } else if (!indented) {
      inside = false;
    }
    if (inside) dropIns.back() += line.substr(4) + "\n";
  }
  return dropIns;
}

// The example units in a scratch directory as systemd reads an instance of them, with the
// built program in ExecStart= (systemd-analyze verify checks that it exists) and a manual page
// tree for Documentation=; a drop-in, when given, in ravlo@.service.d/.
class ExampleUnits {
 public:
  explicit ExampleUnits(const std::string& dropIn = "") {
    std::string service = Shipped("ravlo@.service");
    const std::string shipped = "\nExecStart=/usr/bin/ravlo NETWORKID=%i\n";
    const size_t at = service.find(shipped);
    EXPECT_NE(at, std::string::npos) << service;
    if (at != std::string::npos) {
      service.replace(at, shipped.size(), "\nExecStart=" + RavloBinary() + " NETWORKID=%i\n");
    }
    dir_.Write("ravlo@.service", service);
    dir_.Write("ravlo@.timer", Shipped("ravlo@.timer"));
    if (!dropIn.empty()) dir_.Write("ravlo@.service.d/shown.conf", dropIn);
    dir_.Write("man/man1/ravlo.1", ReadWholeFile(ManPagePath()));
    fs::create_symlink("ravlo@.service", dir_ / "ravlo@1.service");
    fs::create_symlink("ravlo@.timer", dir_ / "ravlo@1.timer");
  }

  RunResult Analyze(const std::vector<std::string>& args) const {
    RunOptions options;
    options.timeoutSeconds = 100;
    options.setEnv["MANPATH"] = dir_ / "man";
    std::vector<std::string> argv = {"systemd-analyze"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(dir_.path(), argv, options);
  }
  RunResult Security() const {
    return Analyze({"security", "--offline=true", dir_ / "ravlo@1.service"});
  }
  RunResult Verify() const {
    return Analyze({"verify", dir_ / "ravlo@1.service", dir_ / "ravlo@1.timer"});
  }

 private:
  ScratchDir dir_;
};

// The overall exposure that systemd-analyze security gives, or -1 when it says none.
double Exposure(const RunResult& review) {
  const std::string label = "Overall exposure level for ravlo@1.service: ";
  const size_t at = review.out.find(label);
  if (at == std::string::npos) return -1;
  return std::stod(review.out.substr(at + label.size()));
}

// The settings the review counts against the unit ("PrivateNetwork=", "RootDirectory=", ...),
// each as the key it is set with.
std::vector<std::string> OpenPoints(const RunResult& review) {
  std::vector<std::string> keys;
  const std::string cross = "\u2717 ";
  for (const std::string& line : SplitLines(review.out)) {
    if (!line.starts_with(cross)) continue;
    std::string key = line.substr(cross.size());
    key = key.substr(0, key.find('=') + 1);
    if (keys.empty() || keys.back() != key) keys.push_back(key);
  }
  return keys;
}

class ServiceReview : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("systemd-analyze").empty()) GTEST_SKIP() << "systemd-analyze is not installed";
    RunResult probe = ExampleUnits().Security();
    if (probe.status != 0 && probe.err.find("offline") != std::string::npos) {
      GTEST_SKIP() << "this systemd-analyze has no security --offline (systemd 250 or newer)";
    }
  }
};

// The service as tight as a dialler over TCP/IP allows: 3.0 or lower in systemd's own review
// (it was 6.0 MEDIUM), and so with each drop-in the comments show.
TEST_F(ServiceReview, RatesThreeOrLower) {
  RunResult review = ExampleUnits().Security();
  ASSERT_EQ(review.status, 0) << review.out << review.err;
  EXPECT_GE(Exposure(review), 0.0) << review.out;
  EXPECT_LE(Exposure(review), 3.0) << review.out;
  for (const std::string& dropIn : DropInsShown(Shipped("ravlo@.service"))) {
    SCOPED_TRACE(dropIn);
    RunResult withDropIn = ExampleUnits(dropIn).Security();
    ASSERT_EQ(withDropIn.status, 0) << withDropIn.out << withDropIn.err;
    EXPECT_LE(Exposure(withDropIn), 3.0) << withDropIn.out;
  }
}

// The dialler keeps what it needs to reach its hub: the network, Internet and local sockets.
TEST_F(ServiceReview, LeavesTheDiallerTheNetwork) {
  const std::vector<std::string> open = OpenPoints(ExampleUnits().Security());
  for (const char* kept : {"PrivateNetwork=", "RestrictAddressFamilies="}) {
    EXPECT_NE(std::find(open.begin(), open.end(), kept), open.end()) << kept;
  }
  const std::string families =
      ValueOf(Settings(Shipped("ravlo@.service")), "RestrictAddressFamilies=");
  for (const char* family : {"AF_INET", "AF_INET6", "AF_UNIX"}) {
    std::istringstream words(families);
    std::string word;
    bool named = false;
    while (words >> word) named = named || word == family;
    EXPECT_TRUE(named) << family << " in \"" << families << "\"";
  }
}

// Every setting the review still counts against the service is named in a comment of the file,
// which says why it is left out.
TEST_F(ServiceReview, SaysWhyEachSettingIsLeftOut) {
  std::string comments;
  for (const std::string& line : SplitLines(Shipped("ravlo@.service"))) {
    if (line.starts_with("#")) comments += line + "\n";
  }
  const std::vector<std::string> open = OpenPoints(ExampleUnits().Security());
  EXPECT_FALSE(open.empty());
  for (const std::string& key : open) {
    EXPECT_NE(comments.find(key), std::string::npos) << key << " is left out without a word";
  }
}

// The serial drop-in gives the dialler the one device it names, and nothing else.
TEST_F(ServiceReview, SerialDropInOpensOnlyItsLine) {
  std::string serial;
  for (const std::string& dropIn : DropInsShown(Shipped("ravlo@.service"))) {
    if (dropIn.find("DeviceAllow=") != std::string::npos) serial = dropIn;
  }
  ASSERT_NE(serial, "") << "no drop-in for a serial line";
  RunResult review = ExampleUnits(serial).Security();
  EXPECT_NE(review.out.find("/dev/ttyS0:rw"), std::string::npos) << review.out;
  const std::vector<std::string> open = OpenPoints(review);
  EXPECT_NE(std::find(open.begin(), open.end(), "PrivateDevices="), open.end());
  EXPECT_EQ(ValueOf(Settings(serial), "DevicePolicy="), "closed");
}

// Each drop-in the comments show is one systemd reads without a remark.
TEST(ServiceDropIns, EachVerifies) {
  if (FindOnPath("systemd-analyze").empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  if (FindOnPath("man").empty()) GTEST_SKIP() << "man is not installed";
  const std::vector<std::string> dropIns = DropInsShown(Shipped("ravlo@.service"));
  // Another directory or user, the log file, the serial line.
  EXPECT_EQ(dropIns.size(), 3u);
  for (const std::string& dropIn : dropIns) {
    SCOPED_TRACE(dropIn);
    RunResult result = ExampleUnits(dropIn).Verify();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out + result.err, "");
  }
}

// By default both streams go to the journal (UTF-8, time stamps, rotation); the log file of
// the BBS is a drop-in, the same file that the cron example appends to and logrotate rotates.
TEST(ServiceOutput, GoesToTheJournalAndTheLogFileIsADropIn) {
  const std::vector<std::string> settings = Settings(Shipped("ravlo@.service"));
  EXPECT_EQ(ValueOf(settings, "StandardOutput="), "journal");
  EXPECT_EQ(ValueOf(settings, "StandardError="), "journal");
  std::string logDropIn;
  for (const std::string& dropIn : DropInsShown(Shipped("ravlo@.service"))) {
    if (Settings(dropIn).size() == 1 && dropIn.find("StandardOutput=") != std::string::npos) {
      logDropIn = dropIn;
    }
  }
  EXPECT_EQ(logDropIn, "[Service]\nStandardOutput=append:/srv/bbs/ravlo.log\n");
  EXPECT_NE(Shipped("ravlo.cron").find(">>/srv/bbs/ravlo.log\n"), std::string::npos);
  EXPECT_NE(Shipped("ravlo.logrotate").find("\n/srv/bbs/ravlo.log {\n"), std::string::npos);
}

// A hung dialler cannot keep the unit active: the start is bounded, below the timer's 30
// minutes, so that the next check is not held off.
TEST(ServiceTimeout, BoundsAHungDialler) {
  if (FindOnPath("systemd-analyze").empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  const std::string bound = ValueOf(Settings(Shipped("ravlo@.service")), "TimeoutStartSec=");
  ASSERT_NE(bound, "") << "no TimeoutStartSec=";
  RunResult span = RunProgram("/", {"systemd-analyze", "timespan", bound});
  ASSERT_EQ(span.status, 0) << span.err;
  const std::string label = "\u03bcs: ";
  const size_t at = span.out.find(label);
  ASSERT_NE(at, std::string::npos) << span.out;
  const long long micros = std::stoll(span.out.substr(at + label.size()));
  EXPECT_GT(micros, 0);
  EXPECT_LT(micros, 30LL * 60 * 1000 * 1000);
  EXPECT_EQ(ValueOf(Settings(Shipped("ravlo@.timer")), "OnCalendar="), "*:0/30");
}

// The shipped logrotate stanza, pointed at a scratch directory and at the user running the
// tests (for "su"): logrotate reads it without a complaint, and rotates as it says.
class LogRotation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("logrotate").empty() && !fs::exists("/usr/sbin/logrotate")) {
      GTEST_SKIP() << "logrotate is not installed";
    }
    logrotate_ = FindOnPath("logrotate");
    if (logrotate_.empty()) logrotate_ = "/usr/sbin/logrotate";
    std::string stanza = Shipped("ravlo.logrotate");
    Replace(stanza, "/srv/bbs/ravlo.log", dir_ / "ravlo.log");
    const std::string user = getpwuid(geteuid())->pw_name;
    const std::string group = getgrgid(getegid())->gr_name;
    Replace(stanza, "su bbs bbs", "su " + user + " " + group);
    dir_.Write("ravlo.conf", stanza);
  }
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  RunResult Logrotate(const std::vector<std::string>& options) const {
    std::vector<std::string> argv = {logrotate_};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-s", dir_ / "state", dir_ / "ravlo.conf"});
    RunOptions run;
    run.errToOut = true;
    return RunProgram(dir_.path(), argv, run);
  }

  ScratchDir dir_;
  std::string logrotate_;
};

TEST_F(LogRotation, DebugRunReadsTheStanzaWithoutAComplaint) {
  dir_.Write("ravlo.log", "Already Connected.... Returning\r\n");
  RunResult result = Logrotate({"-d"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("rotating pattern: " + (dir_ / "ravlo.log")), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("weekly (8 rotations)"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("error"), std::string::npos) << result.out;
  EXPECT_EQ(dir_.Read("ravlo.log"), "Already Connected.... Returning\r\n");
}

// Renamed, then compressed one rotation later; the next check makes a new log.
TEST_F(LogRotation, RotatesByRenamingAndCompressesTheOlderLogs) {
  dir_.Write("ravlo.log", "first\r\n");
  RunResult first = Logrotate({"-f"});
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_FALSE(dir_.Exists("ravlo.log"));
  EXPECT_EQ(dir_.Read("ravlo.log.1"), "first\r\n");
  dir_.Write("ravlo.log", "second\r\n");
  RunResult second = Logrotate({"-f"});
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(dir_.Read("ravlo.log.1"), "second\r\n");
  RunResult unpacked = RunProgram(dir_.path(), {"gzip", "-dc", dir_ / "ravlo.log.2.gz"});
  EXPECT_EQ(unpacked.out, "first\r\n") << unpacked.err;
}

// The command the README and the manual page give for reading a log of code page 437 with CR
// LF line ends turns one that a check wrote into UTF-8 lines that grep and less take as text.
TEST(ReadingTheLog, TheDocumentedCommandGivesUtf8Lines) {
  const std::string command = "iconv -f CP437 -t UTF-8 ravlo.log | tr -d '\\r'";
  EXPECT_NE(FoldSpaces(ReadWholeFile(SourceDir() + "/README.md")).find(command), std::string::npos);
  EXPECT_NE(RoffPlainText(ReadWholeFile(ManPagePath())).find(command), std::string::npos);
  EXPECT_NE(Shipped("ravlo.logrotate").find(command), std::string::npos);
  if (FindOnPath("iconv").empty()) GTEST_SKIP() << "iconv is not installed";

  ScratchDir bbs;
  fs::copy(SourceDir() + "/examples/bbs", bbs.path(), fs::copy_options::recursive);
  RunResult check = RunRavlo(bbs.path(), {"NETWORKID=1"});
  ASSERT_EQ(check.status, 0) << check.err;
  bbs.Write("ravlo.log", check.out + check.out);
  RunResult read = RunProgram(bbs.path(), {"sh", "-c", command});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out.find('\r'), std::string::npos) << Visible(read.out);
  // The banner's box drawing, as UTF-8.
  EXPECT_TRUE(read.out.starts_with("\u2500\u2500\u2500")) << Visible(read.out);
  EXPECT_NE(read.out.find("\u2561Ravlo/2 2.0\u255e"), std::string::npos) << Visible(read.out);
  RunResult found = RunProgram(bbs.path(), {"sh", "-c", command + " | grep -c 'Returning$'"});
  EXPECT_EQ(found.out, "2\n") << found.err;
}

}  // namespace
}  // namespace ravlo::testing
