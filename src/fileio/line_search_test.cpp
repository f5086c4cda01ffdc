#include "fileio/line_search.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "fileio/file_table.h"
#include "fileio/files.h"
#include "fileio/needle_scan.h"
#include "fileio/reading.h"
#include "fileio/split_search.h"
#include "support/run_end_fixture.h"
#include "support/run_ravlo.h"
#include "support/scoped.h"

namespace ravlo::fileio {
namespace {

using namespace std::string_literals;

// Hands out the bytes in pieces of at most `piece` per read, as a file or a pipe may.
class StringSource : public ByteSource {
 public:
  StringSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t Read(char* into, std::size_t capacity) override {
    std::size_t take = std::min({capacity, piece_, bytes_.size() - at_});
    bytes_.copy(into, take, at_);
    at_ += take;
    return take;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The lines of the data as the reading rules give them, written out plainly: the data ends at
// the first byte 26, NULs are dropped, a CR ends a line (taking one LF right after it) unless it
// directly follows an LF of the line. Each line comes with where it ends in `data`, the bytes
// as read.
struct ReferenceLine {
  std::string text;
  std::size_t end;
};

std::vector<ReferenceLine> ReferenceLines(const std::string& raw, std::string& data) {
  data.clear();
  for (char byte : raw) {
    if (byte == 26) break;
    if (byte != 0) data += byte;
  }
  std::vector<ReferenceLine> lines;
  std::size_t at = 0;
  while (at < data.size()) {
    std::string line;
    bool afterLf = false;
    while (at < data.size()) {
      const char byte = data[at++];
      if (byte == '\r' && !afterLf) {
        if (at < data.size() && data[at] == '\n') ++at;
        break;
      }
      afterLf = byte == '\n';
      line += byte;
    }
    lines.push_back({line, at});
  }
  return lines;
}

// FindText(line, piece) > 0.
bool Holds(const std::string& line, const std::string& piece) {
  return !line.empty() && line.find(piece) != std::string::npos;
}

// The first line that holds both pieces; nullptr when none does.
const ReferenceLine* ReferenceMatch(const std::vector<ReferenceLine>& lines,
                                    const std::string& first, const std::string& second) {
  for (const ReferenceLine& line : lines) {
    if (Holds(line.text, first) && Holds(line.text, second)) return &line;
  }
  return nullptr;
}

bool ReferenceFound(const std::string& raw, const std::string& first, const std::string& second) {
  std::string data;
  return ReferenceMatch(ReferenceLines(raw, data), first, second) != nullptr;
}

// What follows the first matching line, NULs and everything from the byte 26 on left out.
std::string ReferenceRest(const std::string& raw, const std::string& first,
                          const std::string& second) {
  std::string data;
  const std::vector<ReferenceLine> lines = ReferenceLines(raw, data);
  const ReferenceLine* match = ReferenceMatch(lines, first, second);
  return match == nullptr ? "" : data.substr(match->end);
}

std::string Describe(const std::string& bytes) {
  return ravlo::testing::Visible(bytes);
}

struct SearchCase {
  std::string data;
  std::string name;
  std::string tag;
};

void ExpectSameAnswer(const SearchCase& c, std::size_t blockSize, std::size_t piece) {
  const bool expected = ReferenceFound(c.data, c.name, c.tag);
  StringSource fastSource(c.data, piece);
  const SearchEnd fast = SearchLines(fastSource, c.name, c.tag, blockSize);
  StringSource slowSource(c.data, piece);
  const SearchEnd slow = SearchLinesByteByByte(slowSource, c.name, c.tag, blockSize);
  const std::string where = "data \"" + Describe(c.data) + "\" name \"" + Describe(c.name) +
                            "\" tag \"" + Describe(c.tag) + "\" block " +
                            std::to_string(blockSize) + " piece " + std::to_string(piece);
  ASSERT_EQ(fast.found, expected) << where;
  ASSERT_EQ(slow.found, expected) << where;
  if (!expected) {
    // Everything was read: the byte 26, when there is one, is where the data stopped.
    const bool mark = c.data.find('\x1a') != std::string::npos;
    ASSERT_EQ(fast.endMark, mark) << where;
    ASSERT_EQ(slow.endMark, mark) << where;
    ASSERT_EQ(fast.rest, "") << where;
  } else {
    // What the search read past the matching line is exactly what follows that line.
    const std::string rest = ReferenceRest(c.data, c.name, c.tag);
    std::string fastRest;
    for (char byte : fast.rest) {
      if (byte == 26) break;
      if (byte != 0) fastRest += byte;
    }
    ASSERT_EQ(rest.compare(0, fastRest.size(), fastRest), 0)
        << where << " rest \"" << Describe(fastRest) << "\"";
  }
}

TEST(LineSearchTest, TableOfLines) {
  const std::string kName = "ALPHA";
  const std::string kTag = "@12 ";
  struct Row {
    std::string data;
    bool found;
  };
  const std::vector<Row> rows = {
      {"", false},
      {"ALPHA @12 x\r\n", true},
      {"@12 ALPHA\r\n", true},
      {"ALPHA @123 x\r\nALPHA @12\r\n", false},  // @12 last on its line has no space
      {"ALPHA @12  \r\n", true},                 // two spaces hold the tag
      {"alpha @12 \r\n", false},                 // case matters
      {"ALPHA\r\n@12 \r\n", false},              // on two lines
      {"ALPHA\n@12 \n", true},                   // LF alone does not end a line
      {"ALPHA\r@12 \r", false},                  // a lone CR does
      {"ALPHA\n\r@12 \r\n", true},               // a CR right after an LF belongs to the line
      {"ALPHA\r\n\r@12 \r\n", false},            // the LF there ended the line before
      {"ALPHA\r\n\n\r@12 ", false},              // an LF starting a line, then a CR: no split
      {"\n\rALPHA @12 ", true},
      {"ALPHA @1\0"
       "2 \r\n"s,
       true},  // a NUL inside the tag is dropped
      {"ALP\0HA @12 \r\n"s, true},
      {"ALPHA \x1a@12 \r\n", false},  // a byte 26 ends the data
      {"ALPHA @12 \x1a", true},
      {"x\r\nALPHA @12 \r\x1a\n", true},
      {"ALPHA\r\0\n@12 "s, false},  // CR NUL LF is one line end
      {"ALPHA\n\0\r@12 "s, true},   // LF NUL CR: the CR belongs to the line
  };
  for (const Row& row : rows) {
    for (std::size_t block : {1, 2, 3, 5, 64, 4096}) {
      SCOPED_TRACE(Describe(row.data) + " block " + std::to_string(block));
      EXPECT_EQ(ReferenceFound(row.data, kName, kTag), row.found);
      ExpectSameAnswer({row.data, kName, kTag}, block, block);
    }
  }
}

// A name shorter than the tag: the bytes kept from one block for the next must never reach back
// into the line before.
TEST(LineSearchTest, ShortNameNextToTheLineBefore) {
  const std::vector<std::string> data = {"xA\r\n@12 \r\n", "A\r\n@12 ", "A\r@12 ",
                                         "A\r\n\r\n@12 ",  "@12 \r\nA", "@12 \rA\r\n"};
  for (const std::string& bytes : data) {
    for (std::size_t block = 1; block <= 8; ++block) {
      ExpectSameAnswer({bytes, "A", "@12 "}, block, block);
      ExpectSameAnswer({bytes, "A", "@12 ~~~~~~"}, block, block);
    }
  }
}

// Pieces of one byte keep nothing from one block for the next, so only the line state tells
// whether a CR at the start of a block follows an LF of the line (and so belongs to it).
TEST(LineSearchTest, OneBytePiecesAcrossAnLfThenCr) {
  const std::vector<std::string> data = {" \n\r1",      " \n\n\r1\r\n", "1 \n\rx",
                                         " x\n\r\n\r1", " \n\r\r1",     "1\r\n\n\r "};
  for (const std::string& bytes : data) {
    for (std::size_t block = 1; block <= 4; ++block) {
      ExpectSameAnswer({bytes, "1", " "}, block, block);
    }
  }
}

// A piece that overlaps itself can occur twice in the bytes kept from the block before. Once the
// first occurrence has closed its line, the second belongs to that closed line and must not be
// looked at again (it was, with a line start past the line's end: a read outside the block).
TEST(LineSearchTest, SelfOverlappingPieceTwiceInTheKeptBytes) {
  const std::string data = "A@A@11B\n\r\n\r\n\rA@\0y\r\n\nx@AAx\n\rAA@1@1@B\0A@AB@y@AAAA\r"s;
  const testing::AtScopeEnd allScans([] { UseVectorScansForTesting(true); });
  for (bool vector : {true, false}) {
    UseVectorScansForTesting(vector);
    for (std::size_t block = 1; block <= 12; ++block) {
      ExpectSameAnswer({data, "A A", "AAA"}, block, block);
      ExpectSameAnswer({"xAAAA\r\nA A AAA", "A A", "AAA"}, block, block);
    }
  }
}

TEST(NeedleScanTest, EmptyOrReversedRangeHoldsNothing) {
  const std::string data(256, 'A');
  const Needle needle = PrepareNeedle("AAA");
  const testing::AtScopeEnd allScans([] { UseVectorScansForTesting(true); });
  for (bool vector : {true, false}) {
    UseVectorScansForTesting(vector);
    EXPECT_EQ(FindNeedle(data.data(), 100, 100, needle), 100u);
    EXPECT_EQ(FindNeedle(data.data(), 5, 4, needle), 4u);
    EXPECT_EQ(FindNeedle(data.data(), 0, 2, needle), 2u);
    EXPECT_EQ(FindNeedle(data.data(), 7, 256, needle), 7u);
  }
}

TEST(LineSearchTest, EmptyNameMatchesAnyLineWithTheTag) {
  for (const std::string data : {"\r\n\r\n@12 \r\n", "x\r\n", "\r\n@12\r\n", "@12 "}) {
    for (std::size_t block : {1, 3, 4096}) {
      ExpectSameAnswer({data, "", "@12 "}, block, block);
    }
  }
}

// A piece that overlaps itself can straddle a block boundary at several places at once.
TEST(LineSearchTest, OverlappingOccurrencesAcrossBlocks) {
  for (const std::string data : {"xAAAAA\r\nB\r\n", "AAAA\r\nAAB", "BAAAA\r\n", "AAAA\nB"}) {
    for (std::size_t block = 1; block <= 8; ++block) {
      ExpectSameAnswer({data, "B", "AAA"}, block, block);
      ExpectSameAnswer({data, "AAA", "B"}, block, block);
    }
  }
}

// Random bytes from a small alphabet, so that pieces, line ends, NULs and bytes 26 meet often.
std::string RandomBytes(std::mt19937& random, std::size_t length, bool withEndMark) {
  static const std::string kAlphabet = "@12 ALPHAx\r\n\r\n\0@12 "s;
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size());  // size(): a byte 26
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t at = pick(random);
    if (at == kAlphabet.size()) {
      out += withEndMark && random() % 8 == 0 ? '\x1a' : 'q';
    } else {
      out += kAlphabet[at];
    }
  }
  return out;
}

std::string RandomPiece(std::mt19937& random, bool lineBreaks) {
  static const std::string kPieces[] = {"@12 ", "ALPHA", "A",  "@",  "12",  "LPH",
                                        "@1",   "2 A",   "AA", "@@", "AAA", "1212"};
  static const std::string kBreaking[] = {"\n\r", "A\n", "\n", "x\r", "\r"};
  if (lineBreaks && random() % 4 == 0) return kBreaking[random() % 5];
  return kPieces[random() % 12];
}

TEST(LineSearchTest, RandomInputsGiveTheReferenceAnswer) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = random() % 200;
    SearchCase c{RandomBytes(random, length, round % 3 == 0), RandomPiece(random, round % 5 == 0),
                 RandomPiece(random, round % 7 == 0)};
    if (round % 2 == 0) {
      // Lines built from the pieces themselves, so that they meet at every kind of boundary.
      c.data.clear();
      while (c.data.size() < length) {
        c.data += random() % 2 ? c.name : c.tag;
        static const std::string kJoints[] = {"", "\r\n", "\r", "\n", "\n\r", "x", "\0"s, "\x1a"};
        c.data += kJoints[random() % (round % 3 == 0 ? 8 : 7)];
      }
    }
    if (round % 11 == 0) c.name.clear();
    const std::size_t block = 1 + random() % 40;
    const std::size_t piece = 1 + random() % 50;
    ExpectSameAnswer(c, block, piece);
    if (HasFailure()) return;
  }
}

// Long inputs reach the vector loops: blocks of 64 bytes and more, occurrences across them.
TEST(LineSearchTest, LongRandomInputsWithAndWithoutVectorScans) {
  std::mt19937 random(7);
  const testing::AtScopeEnd allScans([] { UseVectorScansForTesting(true); });
  for (bool vector : {true, false}) {
    UseVectorScansForTesting(vector);
    for (int round = 0; round < 1500; ++round) {
      const std::size_t length = 200 + random() % 3000;
      SearchCase c{RandomBytes(random, length, round % 4 == 0), "ALPHA", "@12 "};
      if (round % 3 == 0) {
        // Mostly plain log lines, with the pieces far apart.
        c.data.clear();
        while (c.data.size() < length) {
          c.data += random() % 5 == 0 ? "ALPHA" : "Beta";
          c.data += std::string(random() % 90, 'x');
          c.data += random() % 7 == 0 ? "@12 " : "@13 ";
          c.data += random() % 9 == 0 ? "\n" : "\r\n";
          if (random() % 50 == 0) c.data += '\0';
          if (random() % 200 == 0) c.data += '\x1a';
        }
      }
      const std::size_t block = 64 + random() % 700;
      ExpectSameAnswer(c, block, 1 + random() % 1000);
      if (HasFailure()) break;
    }
  }
}

TEST(LineSearchTest, LinesLongerThanABlockKeepTheirFacts) {
  // The name early in a line, the tag a few blocks later, both straddling block boundaries.
  std::string data = "ALPHA" + std::string(5000, 'x') + "@12 " + std::string(3000, 'y') + "\r\n";
  for (std::size_t block : {1, 2, 3, 7, 64, 100, 1000}) {
    ExpectSameAnswer({data, "ALPHA", "@12 "}, block, block);
    ExpectSameAnswer(
        {std::string(3001, 'z') + "@12 " + std::string(200, 'z') + "ALPHA", "ALPHA", "@12 "}, block,
        block);
    // Only LFs: the whole file is one line.
    ExpectSameAnswer({"@12 \n" + std::string(4000, 'q') + "\nALP\nHA\nALPHA\n", "ALPHA", "@12 "},
                     block, block);
  }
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
    outcome.found = FindLineWithBoth(1, name, tag, block, std::source_location::current());
    outcome.linesAfter = ReadOn();
    return outcome;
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
                        off_t aim, std::size_t block) {
    const Outcome expected = Loop(data, name, tag);
    SplitSearchesForTesting(aim);
    const Outcome got = Search(data, name, tag, block, false);
    SplitSearchesForTesting(std::nullopt);
    const std::string where = "data \"" + Describe(data) + "\" name \"" + Describe(name) +
                              "\" tag \"" + Describe(tag) + "\" aim " + std::to_string(aim) +
                              " cut " + std::to_string(LastSplitForTesting()) + " block " +
                              std::to_string(block);
    ASSERT_EQ(got.found, expected.found) << where;
    if (expected.found) {
      ASSERT_EQ(got.linesAfter, expected.linesAfter) << where;
    } else {
      ASSERT_TRUE(got.linesAfter.empty()) << where;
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

// A log just large enough for two halves by the ordinary rule (when the process may use two
// processors): the first half's match, or its byte 26, stops the second half early.
TEST_F(SplitAgainstReadLine, LargeLogsAreCutInTheMiddle) {
  std::string lines;
  while (lines.size() < static_cast<std::size_t>(kSplitSearchThreshold)) {
    lines += "2026-12-20 10:00 user call from Beta @13 via VIRTUALNET, 300 bytes\r\n";
  }
  const std::size_t count = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  cpu_set_t allowed;
  const bool twoProcessors =
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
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

}  // namespace
}  // namespace ravlo::fileio
