// The log search over an open file of the table, against the loop it stands for: AtEnd,
// ReadLine and FindText over the same file, on one thread and cut in two halves.
#include "fileio/file_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/failure_cause.h"
#include "base/text.h"
#include "fileio/failure_mapping.h"
#include "fileio/file_table.h"
#include "fileio/files.h"
#include "fileio/reading.h"
#include "logsearch/line_search.h"
#include "logsearch/split_search.h"
#include "support/run_end_fixture.h"
#include "support/run_ravlo.h"
#include "support/scoped.h"
#include "support/search_inputs.h"

namespace ravlo::fileio {
namespace {

// The processors this process may run on, as the search counts them for its parts.
int ProcessorsAllowed() {
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// A log of copies of `line`, at least as long as `size`.
std::string CopiesOf(const std::string& line, std::size_t size) {
  std::string log;
  while (log.size() < size) log += line;
  return log;
}

using namespace std::string_literals;
using logsearch::CutForTesting;
using logsearch::kSearchBlockSize;
using logsearch::kSplitSearchThreshold;
using logsearch::LastCutsForTesting;
using logsearch::LastSplitForTesting;
using logsearch::SplitSearchesForTesting;
using ravlo::testing::RandomBytes;
using ravlo::testing::RandomPiece;
using ravlo::testing::SearchCase;

std::string Describe(const std::string& bytes) {
  return ravlo::testing::Visible(bytes);
}

// A random log for the file tests: random bytes or, every other round, the pieces themselves
// joined by one of `joints` (line ends, NULs, byte 26); every eleventh round the name is empty.
SearchCase RandomLog(std::mt19937& random, int round, std::size_t lengths,
                     const std::vector<std::string>& joints) {
  const std::size_t length = random() % lengths;
  SearchCase c;
  c.name = RandomPiece(random, round % 5 == 0);
  c.tag = RandomPiece(random, round % 7 == 0);
  c.data = RandomBytes(random, length, round % 3 == 0);
  if (round % 2 == 0) {
    c.data.clear();
    while (c.data.size() < length) {
      c.data += random() % 2 ? c.name : c.tag;
      c.data += joints[random() % joints.size()];
    }
  }
  if (round % 11 == 0) c.name.clear();
  return c;
}
// The search on an open file of the table against the loop it replaces, AtEnd, ReadLine and
// FindText themselves, including what reading on after it gives.
class AgainstReadLine : public ravlo::testing::ThrowingRunEndTest {
 protected:
  struct Outcome {
    bool found = false;
    std::vector<std::string> linesAfter;
  };

  void Open(const std::string& bytes) {
    dir_.Write("log.txt", bytes);
    OpenResolvedFile(1, "LOG.TXT", dir_ / "log.txt", FileMode::ForReading,
                     std::source_location::current());
  }

  static std::vector<std::string> ReadOn() {
    std::vector<std::string> lines;
    while (!AtEnd(1)) lines.push_back(ReadLine(1));
    CloseFile(1);
    return lines;
  }

  Outcome Loop(const std::string& bytes, const std::string& name, const std::string& tag) {
    Open(bytes);
    Outcome outcome;
    while (!AtEnd(1)) {
      const Text line = ReadLine(1);
      if (FindText(line, name) > 0 && FindText(line, tag) > 0) {
        outcome.found = true;
        break;
      }
    }
    outcome.linesAfter = ReadOn();
    return outcome;
  }

  Outcome Search(const std::string& bytes, const std::string& name, const std::string& tag,
                 std::size_t block, bool atEndFirst) {
    Open(bytes);
    Outcome outcome;
    if (atEndFirst && AtEnd(1)) {  // AtEnd has read ahead into the file's own buffer
      outcome.linesAfter = ReadOn();
      return outcome;
    }
    outcome.found =
        SearchOpenFile(1, name, tag, block, AfterMatch::kReadOn, std::source_location::current());
    outcome.linesAfter = ReadOn();
    return outcome;
  }

  // The search that closes the file once it has the answer (the check's).
  bool SearchAndClose(const std::string& bytes, const std::string& name, const std::string& tag,
                      std::size_t block) {
    Open(bytes);
    const bool found =
        SearchOpenFile(1, name, tag, block, AfterMatch::kClose, std::source_location::current());
    EXPECT_EQ(FindOpenFile(1), nullptr);
    return found;
  }

  ravlo::testing::ScratchDir dir_;
};

TEST_F(AgainstReadLine, RandomFilesGiveTheSameAnswerAndTheSameLinesAfter) {
  std::mt19937 random(4242);
  for (int round = 0; round < 3000; ++round) {
    const auto [data, name, tag] =
        RandomLog(random, round, 300, {"", "\r\n", "\r", "\n", "\n\r", "x", "\0"s, "\x1a"});
    const Outcome expected = Loop(data, name, tag);
    const bool tiny = round % 2 == 0;
    const std::size_t block = tiny ? 1 + random() % 20 : kSearchBlockSize;
    const Outcome got = Search(data, name, tag, block, round % 3 == 1);
    const std::string where = "data \"" + Describe(data) + "\" name \"" + Describe(name) +
                              "\" tag \"" + Describe(tag) + "\" block " + std::to_string(block);
    ASSERT_EQ(got.found, expected.found) << where;
    if (!expected.found) {
      ASSERT_TRUE(got.linesAfter.empty()) << where;
    } else {
      // Reading on goes on right after the matching line, also when that line ran past a read.
      ASSERT_EQ(got.linesAfter, expected.linesAfter) << where;
    }
    ASSERT_EQ(SearchAndClose(data, name, tag, block), expected.found) << where;
  }
}

// Once a line holds both pieces, the search that closes the file reads nothing more: a read
// error in the rest of that line, which ends the run of the reading loop (and of the search that
// leaves the file after the line), is never met. The file is the process's own memory, read
// through /proc/self/mem: two pages mapped from a file of one byte, so that the second lies past
// the file's end and reading it fails (and nothing else can be mapped there meanwhile).
TEST_F(AgainstReadLine, TheClosingSearchReadsNothingPastTheAnswer) {
  const long page = sysconf(_SC_PAGESIZE);
  dir_.Write("one-byte", "x");
  const int pages = open((dir_ / "one-byte").c_str(), O_RDONLY);
  ASSERT_GE(pages, 0);
  char* memory =
      static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE, pages, 0));
  close(pages);
  ASSERT_NE(memory, MAP_FAILED);
  const testing::AtScopeEnd unmap([&] { munmap(memory, 2 * page); });
  struct Case {
    std::string lastBytes;  // the end of the readable page; the line goes on past it
    bool closingFinds;      // otherwise the read error ends the run
  };
  const Case cases[] = {
      {"x\r\nALPHA @12 and on", true},
      {"x\r\n@12 ALPHA", true},
      {"ALPHA\r\n@12 and on", false},  // the line of the tag needs its rest
      {"ALPHA @1", false},
  };
  const auto openMemory = [&] {
    OpenResolvedFile(1, "MEM", "/proc/self/mem", FileMode::ForReading,
                     std::source_location::current());
    const FileEntry* file = FindOpenFile(1);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(lseek(file->fd, reinterpret_cast<off_t>(memory), SEEK_SET),
              reinterpret_cast<off_t>(memory));
  };
  for (const Case& c : cases) {
    std::memset(memory, 'x', static_cast<std::size_t>(page));
    c.lastBytes.copy(memory + page - c.lastBytes.size(), c.lastBytes.size());
    for (const std::size_t block : {std::size_t{512}, kSearchBlockSize}) {
      const std::string where = Describe(c.lastBytes) + " block " + std::to_string(block);
      const int loopFailure = ravlo::testing::FailureOf([&] {
        openMemory();
        while (!AtEnd(1)) {
          const Text line = ReadLine(1);
          if (FindText(line, "ALPHA") > 0 && FindText(line, "@12 ") > 0) break;
        }
      });
      CloseFile(1);
      ASSERT_NE(loopFailure, 0) << where;
      const int readingOn = ravlo::testing::FailureOf([&] {
        openMemory();
        SearchOpenFile(1, "ALPHA", "@12 ", block, AfterMatch::kReadOn,
                       std::source_location::current());
      });
      CloseFile(1);
      EXPECT_EQ(readingOn, loopFailure) << where;
      bool found = false;
      const int closing = ravlo::testing::FailureOf([&] {
        openMemory();
        found = SearchOpenFile(1, "ALPHA", "@12 ", block, AfterMatch::kClose,
                               std::source_location::current());
      });
      CloseFile(1);
      if (c.closingFinds) {
        EXPECT_EQ(closing, 0) << where;
        EXPECT_TRUE(found) << where;
      } else {
        EXPECT_EQ(closing, loopFailure) << where;
      }
    }
  }
}

TEST_F(AgainstReadLine, FileNumberChecksAreThoseOfReadLine) {
  EXPECT_EQ(ravlo::testing::FailureOf([] { ravlo::FindLineWithBoth(7, "A", "@1 "); }), 52);
  dir_.Write("out.txt", "");
  OpenResolvedFile(2, "OUT.TXT", dir_ / "out.txt", FileMode::ForWriting,
                   std::source_location::current());
  EXPECT_EQ(ravlo::testing::FailureOf([] { ravlo::FindLineWithBoth(2, "A", "@1 "); }), 62);
  CloseFile(2);
}

// The search in two halves, cut wherever a cut is allowed: the answer and the lines read after
// it are those of the loop, whichever half decides.
class SplitAgainstReadLine : public AgainstReadLine {
 protected:
  void TearDown() override {
    SplitSearchesForTesting(std::nullopt);
    AgainstReadLine::TearDown();
  }

  void ExpectLoopAnswer(const std::string& data, const std::string& name, const std::string& tag,
                        off_t aim, std::size_t block,
                        CutForTesting kind = CutForTesting::kLineEnd) {
    ExpectLoopAnswerCutAt(data, name, tag, {aim}, {kind}, block);
  }

  // The same with a cut aimed at each of `aims`, of the kinds `kinds`: in three parts or more.
  void ExpectLoopAnswerCutAt(const std::string& data, const std::string& name,
                             const std::string& tag, const std::vector<off_t>& aims,
                             const std::vector<CutForTesting>& kinds, std::size_t block) {
    const Outcome expected = Loop(data, name, tag);
    SplitSearchesForTesting(aims, kinds);
    const Outcome got = Search(data, name, tag, block, false);
    const std::vector<off_t> cuts = LastCutsForTesting();
    const bool closingFound = SearchAndClose(data, name, tag, block);
    ASSERT_EQ(LastCutsForTesting(), cuts);
    SplitSearchesForTesting(std::nullopt);
    std::string where = "data \"" + Describe(data) + "\" name \"" + Describe(name) + "\" tag \"" +
                        Describe(tag) + "\" aims";
    for (const off_t aim : aims) where += " " + std::to_string(aim);
    where += " cuts";
    for (const off_t cut : cuts) where += " " + std::to_string(cut);
    where += " block " + std::to_string(block);
    ASSERT_EQ(got.found, expected.found) << where;
    ASSERT_EQ(closingFound, expected.found) << where;
    if (expected.found) {
      ASSERT_EQ(got.linesAfter, expected.linesAfter) << where;
    } else {
      ASSERT_TRUE(got.linesAfter.empty()) << where;
    }
  }

  // Where a cut inside a line at `aim` is allowed, written out plainly: the longer piece's
  // length less one (at least one) bytes after the aim and one more before it hold no CR, NUL or
  // byte 26, within the file; -1 when not.
  static off_t ReferenceInsideCut(const std::string& data, off_t aim, const std::string& name,
                                  const std::string& tag) {
    const std::size_t longer = std::max(name.size(), tag.size());
    const std::size_t reach = longer > 2 ? longer - 1 : 1;
    const std::size_t at = static_cast<std::size_t>(aim);
    if (at < reach + 1 || at + reach > data.size()) return -1;
    for (std::size_t i = at - reach - 1; i < at + reach; ++i) {
      if (data[i] == '\r' || data[i] == '\0' || data[i] == '\x1a') return -1;
    }
    return aim;
  }

  // Every place a line can be cut at: the answer and the lines read after it are the loop's.
  void ExpectLoopAnswerAtEveryInsideCut(const std::string& data, const std::string& name,
                                        const std::string& tag, std::size_t block) {
    for (off_t aim = 0; aim < static_cast<off_t>(data.size()); ++aim) {
      const off_t cut = ReferenceInsideCut(data, aim, name, tag);
      if (cut < 0 && aim % 7 != 0) continue;  // a search costs a thread
      ExpectLoopAnswer(data, name, tag, aim, block, CutForTesting::kInsideLine);
      if (HasFailure()) return;
      ASSERT_EQ(LastSplitForTesting(), cut) << Describe(data) << " aim " << aim;
    }
  }

  // Where a cut aimed at `aim` falls, written out plainly: after the first CR LF from there on
  // whose CR follows a byte other than LF, NUL and 26, if anything is left after it.
  static off_t ReferenceCut(const std::string& data, off_t aim) {
    for (std::size_t cr = static_cast<std::size_t>(aim) + 1; cr + 1 < data.size(); ++cr) {
      const char before = data[cr - 1];
      if (data[cr] == '\r' && data[cr + 1] == '\n' && before != '\n' && before != '\0' &&
          before != '\x1a') {
        return cr + 2 < data.size() ? static_cast<off_t>(cr + 2) : -1;
      }
    }
    return -1;
  }

  // Every place the file can be cut at, each once (a search costs a thread).
  void ExpectLoopAnswerAtEveryCut(const std::string& data, const std::string& name,
                                  const std::string& tag, std::size_t block) {
    std::set<off_t> tried;
    for (off_t aim = 0; aim <= static_cast<off_t>(data.size()); ++aim) {
      const off_t cut = ReferenceCut(data, aim);
      if (!tried.insert(cut).second) continue;
      ExpectLoopAnswer(data, name, tag, aim, block);
      if (HasFailure()) return;
      ASSERT_EQ(LastSplitForTesting(), cut) << Describe(data) << " aim " << aim;
    }
  }
  // Where cuts aimed at `aims` fall, written out plainly: each looked for from the cut before it
  // on (a cut inside a line also needs its bytes before it after that cut), an aim with no place
  // to cut left out.
  static std::vector<off_t> ReferenceCuts(const std::string& data, const std::string& name,
                                          const std::string& tag, const std::vector<off_t>& aims,
                                          const std::vector<CutForTesting>& kinds) {
    const std::size_t longer = std::max(name.size(), tag.size());
    const off_t reach = longer > 2 ? static_cast<off_t>(longer) - 1 : 1;
    std::vector<off_t> cuts;
    off_t from = 0;
    for (std::size_t i = 0; i < aims.size(); ++i) {
      const off_t aim = std::max(aims[i], from);
      if (aim >= static_cast<off_t>(data.size())) break;
      off_t cut = -1;
      if (kinds[i] == CutForTesting::kLineEnd) {
        cut = ReferenceCut(data, aim);
      } else if (aim - from >= reach + 1) {
        cut = ReferenceInsideCut(data, aim, name, tag);
      }
      if (cut < 0) continue;
      cuts.push_back(cut);
      from = cut;
    }
    return cuts;
  }

  // Every pair of places the file can be cut at, of either kind, each set of cuts once: three
  // parts (or two, where one aim finds no place).
  void ExpectLoopAnswerAtEveryPairOfCuts(const std::string& data, const std::string& name,
                                         const std::string& tag, std::size_t block) {
    std::set<std::vector<off_t>> tried;
    const CutForTesting kinds[] = {CutForTesting::kLineEnd, CutForTesting::kInsideLine};
    const off_t size = static_cast<off_t>(data.size());
    for (off_t aim1 = 0; aim1 < size; ++aim1) {
      for (off_t aim2 = aim1; aim2 < size; ++aim2) {
        for (const CutForTesting kind1 : kinds) {
          for (const CutForTesting kind2 : kinds) {
            const std::vector<off_t> aims = {aim1, aim2};
            const std::vector<CutForTesting> kindsOf = {kind1, kind2};
            const std::vector<off_t> cuts = ReferenceCuts(data, name, tag, aims, kindsOf);
            if (cuts.size() < 2 || !tried.insert(cuts).second) continue;
            ExpectLoopAnswerCutAt(data, name, tag, aims, kindsOf, block);
            if (HasFailure()) return;
            ASSERT_EQ(LastCutsForTesting(), cuts)
                << Describe(data) << " aims " << aim1 << " " << aim2;
          }
        }
      }
    }
  }
};

TEST_F(SplitAgainstReadLine, CutsOnlyWhereTheLineRulesStartAfresh) {
  struct Case {
    std::string data;
    off_t aim;
    off_t cut;  // -1: no cut, one thread
  };
  const Case cases[] = {
      {"ab\r\ncd\r\n", 0, 4},
      {"ab\r\ncd\r\n", 1, 4},
      {"ab\r\ncd\r\n", 2, -1},  // the only line end left is the last byte
      {"ab\r\ncd\r\nef", 2, 8},
      // An LF before the CR may belong to the line, so that the CR does too.
      {"a\n\r\nb\r\nc", 0, 7},
      // A NUL is dropped and tells nothing of the byte before it; a byte 26 ends the data.
      {"a\n\0\r\nb\r\nc"s, 0, 8},
      {"a\x1a\r\nb\r\nc", 0, 7},
      // A CR CR LF: the second CR ends a line whether or not the first one did.
      {"a\n\r\r\nb", 0, 5},
      // LFs only: one line, nowhere to cut.
      {"a\nb\nc\nd\n", 0, -1},
      {"\r\nab", 0, -1},  // nothing of the line before the CR to look at
      {"x\r\nab", 0, 3},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, kSearchBlockSize}) {
      ExpectLoopAnswer(c.data, "b", "", c.aim, block);
      ASSERT_EQ(LastSplitForTesting(), c.cut) << Describe(c.data) << " aim " << c.aim;
    }
  }
}

TEST_F(SplitAgainstReadLine, TheFirstHalfDecidesFirst) {
  struct Case {
    std::string data;
    bool found;
  };
  // Each cut right after the first line end (aim 0), with a match in the second half.
  const Case cases[] = {
      // A byte 26 in the first half ends the data before the second half's match.
      {"ab\x1a c\r\nALPHA @12 \r\n", false},
      {"ab\x1a c\r\nALPHA @12 \r\nALPHA @12 \r\n", false},
      // A match in the first half comes first, and reading on goes on after it.
      {"ALPHA @12 \r\nALPHA @12 \r\nnext\r\n", true},
      // The matching line straddles the middle: the cut goes past it.
      {"ALPHA xxxxxxxxxxxx @12 \r\nnext\r\nALPHA @12 \r\nlast", true},
      // Neither half: the second half's answer, reading on at its end.
      {"ALPHA\r\n@12 \r\nALPHA @1 \r\n", false},
      {"ALPHA\r\n@12 \r\nALPHA @12 \r\nafter\r\n", true},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{5}, kSearchBlockSize}) {
      ExpectLoopAnswerAtEveryCut(c.data, "ALPHA", "@12 ", block);
      if (HasFailure()) return;
    }
    SplitSearchesForTesting(0);
    EXPECT_EQ(Search(c.data, "ALPHA", "@12 ", kSearchBlockSize, false).found, c.found)
        << Describe(c.data);
    EXPECT_NE(LastSplitForTesting(), -1) << Describe(c.data);
  }
}

// A read of the file that fails, in the first part or a later one, ends the run as it does on one
// thread: the failure of that errno, and the file named with why.
TEST_F(SplitAgainstReadLine, AFailedReadOfEitherPartNamesTheFile) {
  const testing::AtScopeEnd readAgain([] { logsearch::FailPartReadsForTesting(-1, 0); });
  // Cut right after the first line end, at 12; the match stands in the later part.
  const std::string data = "first line\r\nsecond line\r\nALPHA @12 \r\n";
  const struct {
    const char* name;
    off_t from;
  } cases[] = {{"first part", 3}, {"later part", 20}};
  for (const auto& c : cases) {
    for (const AfterMatch after : {AfterMatch::kClose, AfterMatch::kReadOn}) {
      SplitSearchesForTesting(0);
      logsearch::FailPartReadsForTesting(c.from, EIO);
      // Ended at once, so that the noted cause stays to be read here.
      const ravlo::testing::ScopedRunEndHandler atOnce(&ravlo::testing::ThrowRunEndedAtOnce);
      const int failure = ravlo::testing::FailureOf([&] {
        Open(data);
        SearchOpenFile(1, "ALPHA", "@12 ", kSearchBlockSize, after,
                       std::source_location::current());
      });
      CloseFile(1);
      EXPECT_EQ(LastSplitForTesting(), 12) << c.name;
      EXPECT_EQ(failure, static_cast<int>(FailureForErrno(EIO))) << c.name;
      Text what, why;
      ASSERT_TRUE(TakeFailureCause(what, why)) << c.name;
      EXPECT_EQ(what, "LOG.TXT (" + dir_ / "log.txt" + ")") << c.name;
      EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << c.name << ": " << why;
    }
  }
}

TEST_F(SplitAgainstReadLine, RandomFilesCutAtEveryPlace) {
  std::mt19937 random(1616);
  for (int round = 0; round < 150; ++round) {
    // More CR LF joints than elsewhere: each is a place to cut.
    const auto [data, name, tag] =
        RandomLog(random, round, 90, {"\r\n", "\r\n", "\r", "\n", "\n\r", "x", "\0"s, "\x1a"});
    const std::size_t block = round % 3 == 0 ? kSearchBlockSize : 1 + random() % 12;
    ExpectLoopAnswerAtEveryCut(data, name, tag, block);
    if (HasFailure()) return;
  }
}

// A cut inside a line: only where the bytes around it leave no doubt about the reading state
// there and belong to the line cut; the pieces of that line are joined again, including a piece
// that straddles the cut.
TEST_F(SplitAgainstReadLine, CutsInsideALineOnlyWhereTheBytesAroundAllowIt) {
  struct Case {
    std::string data;
    off_t aim;
    off_t cut;  // -1: no cut, one thread
    bool found;
  };
  // The name ALPHA: four bytes each side of the cut, and one more before it, are looked at.
  const Case cases[] = {
      {"ALPHA\nxxxxx\nyyyy@12 \n", 10, 10, true},        // the name before the cut, the tag after
      {"@12 \nxxxxxxxxxxxxx\nALPHA\r\n", 10, 10, true},  // the tag before, the name after
      {"xxxxxxALPHAxxxxxx@12 \n", 8, 8, true},           // the name straddles the cut
      {"ALPHAxxxxxxxxxx@12 \n", 16, 16, true},           // so does the tag
      {"ALPHAxxxxxxxxxx@1\r\n2 \n", 17, -1, false},      // a CR near: one thread
      {"ALPHAxxxx\0xxxxx@12 \n"s, 11, -1, true},         // a NUL near: one thread
      {"ALPHAxxxx\x1axxxxx@12 \n", 11, -1, false},       // a byte 26 near: one thread
      {"ALPHAxxxxx\r\nxxxxxxxx@12 \n", 18, 18, false},   // the lines end before the cut
      {"xxxxx\r\nALPHAxxxxx\r\n@12 \n", 14, -1, false},
      {"ALPHA\n\n\n\n\n\n\n\n\n\n@12 \n", 9, 9, true},  // LFs around: one line
      {"ALPHAxxx\r\n", 4, -1, false},                   // too near the start
      {"xxx@12 xxALPHA", 12, -1, true},                 // too near the end
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ReferenceInsideCut(c.data, c.aim, "ALPHA", "@12 "), c.cut) << Describe(c.data);
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, kSearchBlockSize}) {
      ExpectLoopAnswer(c.data, "ALPHA", "@12 ", c.aim, block, CutForTesting::kInsideLine);
      ASSERT_EQ(LastSplitForTesting(), c.cut) << Describe(c.data) << " aim " << c.aim;
      SplitSearchesForTesting(c.aim, CutForTesting::kInsideLine);
      EXPECT_EQ(Search(c.data, "ALPHA", "@12 ", block, false).found, c.found) << Describe(c.data);
      SplitSearchesForTesting(std::nullopt);
    }
  }
}

// Random files cut inside a line at every place where it is allowed (and at some where it is
// not): joints of LFs and line bytes mostly, with CRs, NULs and bytes 26 among them.
TEST_F(SplitAgainstReadLine, RandomFilesCutInsideALineAtEveryPlace) {
  std::mt19937 random(2323);
  for (int round = 0; round < 50; ++round) {
    const auto [data, name, tag] = RandomLog(
        random, round, 70,
        {"", "\n", "\n", "x", "xx\n", " ", "\r\n", "\r", "\n\r", "\0"s, "\x1a", "\r\n\r\n"});
    const std::size_t block = round % 3 == 0 ? kSearchBlockSize : 1 + random() % 12;
    ExpectLoopAnswerAtEveryInsideCut(data, name, tag, block);
    if (HasFailure()) return;
  }
}

// Three parts and more, cut at every pair of places (and at random sets of three) in random
// files of short lines, long LF lines, NULs and bytes 26: whichever part decides, the answer and
// the lines read after it are the loop's.
TEST_F(SplitAgainstReadLine, RandomFilesCutInThreePartsAtEveryPairOfPlaces) {
  std::mt19937 random(3131);
  for (int round = 0; round < 60; ++round) {
    const auto [data, name, tag] =
        RandomLog(random, round, 40,
                  {"\r\n", "\r\n", "\n", "x", "xx\n", " ", "\r", "\n\r", "\0"s, "\x1a", ""});
    const std::size_t block = round % 3 == 0 ? kSearchBlockSize : 1 + random() % 12;
    ExpectLoopAnswerAtEveryPairOfCuts(data, name, tag, block);
    if (HasFailure()) return;
  }
}

TEST_F(SplitAgainstReadLine, RandomFilesCutInFourParts) {
  std::mt19937 random(4343);
  const CutForTesting kinds[] = {CutForTesting::kLineEnd, CutForTesting::kInsideLine};
  for (int round = 0; round < 150; ++round) {
    const auto [data, name, tag] =
        RandomLog(random, round, 60,
                  {"\r\n", "\r\n", "\n", "x", "xx\n", " ", "\r", "\n\r", "\0"s, "\x1a", ""});
    if (data.empty()) continue;
    const std::size_t block = round % 3 == 0 ? kSearchBlockSize : 1 + random() % 12;
    std::set<std::vector<off_t>> tried;
    for (int set = 0; set < 200; ++set) {
      std::vector<off_t> aims;
      std::vector<CutForTesting> kindsOf;
      for (int i = 0; i < 3; ++i) {
        aims.push_back(static_cast<off_t>(random() % data.size()));
        kindsOf.push_back(kinds[random() % 2]);
      }
      std::sort(aims.begin(), aims.end());
      const std::vector<off_t> cuts = ReferenceCuts(data, name, tag, aims, kindsOf);
      if (cuts.size() < 3 || !tried.insert(cuts).second) continue;
      ExpectLoopAnswerCutAt(data, name, tag, aims, kindsOf, block);
      if (HasFailure()) return;
      ASSERT_EQ(LastCutsForTesting(), cuts) << Describe(data);
    }
  }
}

// The earliest part that decides wins, in three parts: each case cut after its first and its
// second line end (or inside the line at the aims given).
TEST_F(SplitAgainstReadLine, TheEarliestDecidingPartWins) {
  struct Case {
    std::string data;
    std::vector<off_t> aims;
    std::vector<CutForTesting> kinds;
    bool found;
  };
  const std::vector<CutForTesting> lineEnds = {CutForTesting::kLineEnd, CutForTesting::kLineEnd};
  const std::vector<CutForTesting> inside = {CutForTesting::kInsideLine,
                                             CutForTesting::kInsideLine};
  const Case cases[] = {
      // A byte 26 in the middle part ends the data before the last part's match.
      {"a\r\nb\x1a"
       "b\r\nALPHA @12 \r\n",
       {0, 3},
       lineEnds,
       false},
      // A match in the middle part comes before the last part's, and reading on goes on after it.
      {"a\r\nALPHA @12 \r\nnext\r\nALPHA @12 \r\nlast\r\n", {0, 5}, lineEnds, true},
      // Neither earlier part decides: the last part's answer stands.
      {"a\r\nALPHA\r\n@12 \r\nALPHA @12 \r\nafter\r\n", {0, 5}, lineEnds, true},
      {"a\r\nALPHA\r\n@12 \r\nALPHA @1 \r\n", {0, 5}, lineEnds, false},
      // One line over all three parts: the name in the first, the tag in the last.
      {"ALPHA\nxxxxxxxxxx\nxxxxxxxxxx\n@12 \nafter\r\nnext\r\n", {10, 22}, inside, true},
      // ... and a byte 26 in the middle part ends it before the tag.
      {"ALPHA\nxxxxxxxxxx\nxx\x1axxxxxxx\n@12 \n", {9, 25}, inside, false},
      // The line goes on over the middle part and ends in the last one, before the tag.
      {"ALPHA\nxxxxxxxxxx\nxxxxxxxxxx\r\n@12 \n", {10, 20}, inside, false},
      // The line cut ends in the middle part; the tag is in the last part's line.
      {"ALPHA\nxxxxxxxxxx\r\nxxxxxxxxxx@12 \n",
       {10, 12},
       {CutForTesting::kInsideLine, CutForTesting::kLineEnd},
       false},
      // A match in the line cut inside comes before the last part's.
      {"xALPHAxxxxxxx\n@12 xxxxxxx\r\nALPHA @12 \r\nafter\r\n",
       {6, 18},
       {CutForTesting::kInsideLine, CutForTesting::kLineEnd},
       true},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{4}, kSearchBlockSize}) {
      ExpectLoopAnswerCutAt(c.data, "ALPHA", "@12 ", c.aims, c.kinds, block);
      if (HasFailure()) return;
      ASSERT_EQ(LastCutsForTesting().size(), 2u) << Describe(c.data);
      SplitSearchesForTesting(c.aims, c.kinds);
      EXPECT_EQ(Search(c.data, "ALPHA", "@12 ", block, false).found, c.found) << Describe(c.data);
      SplitSearchesForTesting(std::nullopt);
    }
  }
}

// A log just large enough for two halves by the ordinary rule (when the process may use two
// processors): the first half's match, or its byte 26, stops the second half early.
TEST_F(SplitAgainstReadLine, LargeLogsAreCutInTheMiddle) {
  const std::string lines =
      CopiesOf("2026-12-20 10:00 user call from Beta @13 via VIRTUALNET, 300 bytes\r\n",
               static_cast<std::size_t>(kSplitSearchThreshold));
  const std::size_t count = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  const bool twoProcessors = ProcessorsAllowed() >= 2;
  struct Case {
    std::string data;
    bool found;
    std::size_t linesAfter;
  };
  const Case cases[] = {
      {lines, false, 0},
      {"ALPHA @12 \r\nnext\r\n" + lines, true, 1 + count},
      {"x\x1a\r\n" + lines + "ALPHA @12 \r\n", false, 0},
      {lines + "ALPHA @12 \r\nlast\r\n", true, 1},
  };
  for (const Case& c : cases) {
    const Outcome got = Search(c.data, "ALPHA", "@12 ", kSearchBlockSize, false);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.linesAfter.size(), c.linesAfter);
    EXPECT_EQ(LastSplitForTesting() != -1, twoProcessors);
  }
}

// A log large enough for four parts by the ordinary rule: as many as the process may use
// processors, up to four; a match or a byte 26 in any part decides before the later ones.
TEST_F(SplitAgainstReadLine, LargerLogsAreCutInAsManyPartsAsProcessors) {
  const std::string line = "2026-12-20 10:00 user call from Beta @13 via VIRTUALNET, 300 bytes\r\n";
  const std::string quarter = CopiesOf(line, static_cast<std::size_t>(logsearch::kSmallestPart));
  const std::size_t count =
      static_cast<std::size_t>(std::count(quarter.begin(), quarter.end(), '\n'));
  const std::size_t parts =
      static_cast<std::size_t>(std::min<int>(ProcessorsAllowed(), logsearch::kMostParts));
  struct Case {
    std::string data;
    bool found;
    std::size_t linesAfter;
  };
  const Case cases[] = {
      {quarter + quarter + quarter + quarter, false, 0},
      {quarter + quarter + "ALPHA @12 \r\nnext\r\n" + quarter + quarter, true, 1 + 2 * count},
      {quarter + "x\x1a\r\n" + quarter + "ALPHA @12 \r\n" + quarter + quarter, false, 0},
      {quarter + quarter + quarter + "ALPHA @1 \r\n" + quarter + "ALPHA @12 \r\nlast\r\n", true, 1},
  };
  for (const Case& c : cases) {
    const Outcome got = Search(c.data, "ALPHA", "@12 ", kSearchBlockSize, false);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.linesAfter.size(), c.linesAfter);
    EXPECT_EQ(LastCutsForTesting().size(), parts - 1);
  }
}

// LF line ends of another system, seen by either half: the first half's CR LF lines and the
// second half's LF lines, or the other way round; CR LF lines alone show none.
TEST_F(SplitAgainstReadLine, LfWithoutCrInEitherHalfIsNoted) {
  std::string crlf;
  std::string lf;
  while (crlf.size() < static_cast<std::size_t>(kSplitSearchThreshold) * 3 / 4) {
    crlf += "2026-12-20 10:00 user call from Beta @13 via VIRTUALNET, 300 bytes\r\n";
    lf += "2026-12-20 10:00 user call from Beta @13 via VIRTUALNET, 300 bytes\n";
  }
  struct Case {
    std::string data;
    bool lfWithoutCr;
  };
  const Case cases[] = {
      {crlf + crlf, false},
      {crlf + lf.substr(0, lf.size() / 2), true},
      {lf.substr(0, lf.size() / 2) + crlf, true},
  };
  for (const Case& c : cases) {
    Open(c.data);
    bool lfWithoutCr = false;
    EXPECT_FALSE(ravlo::FindLineWithBothAndClose(1, "ALPHA", "@12 ", lfWithoutCr));
    EXPECT_EQ(lfWithoutCr, c.lfWithoutCr);
  }
}

// The same size of log with LF line ends only, one line: cut inside it at a page boundary near
// the middle, the name in one half and the tag in the other still make the line count.
TEST_F(SplitAgainstReadLine, LargeLfLogsAreCutInsideTheirLine) {
  const std::string lines =
      CopiesOf("2026-12-20 10:00 user call from Beta @13 via VIRTUALNET, 300 bytes\n",
               static_cast<std::size_t>(kSplitSearchThreshold));
  const bool twoProcessors = ProcessorsAllowed() >= 2;
  struct Case {
    std::string data;
    bool found;
  };
  const Case cases[] = {
      {lines, false},
      {"ALPHA\n" + lines, false},
      {"ALPHA\n" + lines + "@12 \n", true},
      {"@12 \n" + lines + "ALPHA\nlast\r\nnext\r\n", true},
      {"@12 \n" + lines + "x\r\nALPHA\n", false},
      {"@12 \n" + lines + "\r\nALPHA\n", true},  // the CR after an LF belongs to the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.data.substr(0, 8)) + "..." +
                 Describe(c.data.substr(c.data.size() - 8)));
    const Outcome got = Search(c.data, "ALPHA", "@12 ", kSearchBlockSize, false);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.linesAfter.size(), c.found && c.data.find("next") != std::string::npos ? 1u : 0u);
    const off_t cut = LastSplitForTesting();
    EXPECT_EQ(cut != -1, twoProcessors);
    if (cut != -1) {
      EXPECT_EQ(cut % 4096, 0);
      EXPECT_LT(std::abs(static_cast<double>(cut) - c.data.size() / 2.0), 64 * 1024.0);
    }
  }
}

}  // namespace
}  // namespace ravlo::fileio
