#include "logsearch/line_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "logsearch/line_search_reference.h"
#include "logsearch/needle_scan.h"
#include "support/run_ravlo.h"
#include "support/scoped.h"
#include "support/search_inputs.h"

namespace ravlo::logsearch {
namespace {

using namespace std::string_literals;
using ravlo::testing::PiecesJoined;
using ravlo::testing::RandomBytes;
using ravlo::testing::RandomPiece;
using ravlo::testing::SearchCase;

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

TEST(LineSearchTest, RandomInputsGiveTheReferenceAnswer) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = random() % 200;
    SearchCase c{RandomBytes(random, length, round % 3 == 0), RandomPiece(random, round % 5 == 0),
                 RandomPiece(random, round % 7 == 0)};
    if (round % 2 == 0) {
      // Lines built from the pieces themselves, so that they meet at every kind of boundary.
      c.data = PiecesJoined(random, c.name, c.tag, length, round % 3 == 0);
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

// Records what it is told of the first line, and when.
class RecordingWatch : public FirstLineWatch {
 public:
  void FirstLineKnown(LineFacts facts) override {
    ++told;
    this->facts = facts;
  }
  int told = 0;
  LineFacts facts;
};

// What a search tells of the line open where it started and of the one open where it stopped,
// against the lines written out plainly (the two-half search joins a line cut in two from them).
void ExpectLineFacts(const SearchCase& c, std::size_t blockSize, bool byteByByte) {
  std::string data;
  const std::vector<ReferenceLine> lines = ReferenceLines(c.data, data);
  RecordingWatch watch;
  StringSource source(c.data, blockSize);
  const SearchEnd end = byteByByte ? SearchLinesByteByByte(source, c.name, c.tag, blockSize, &watch)
                                   : SearchLines(source, c.name, c.tag, blockSize, &watch);
  const std::string where = "data \"" + Describe(c.data) + "\" name \"" + Describe(c.name) +
                            "\" tag \"" + Describe(c.tag) + "\" block " +
                            std::to_string(blockSize) + (byteByByte ? " byte by byte" : "");
  ASSERT_EQ(watch.told, 1) << where;
  const std::string firstText = lines.empty() ? "" : lines[0].text;
  const bool firstEnded = !lines.empty() && lines[0].end > lines[0].text.size();
  // (A match in the first line stops the search inside it.)
  if (!end.found) {
    ASSERT_EQ(end.firstLineEnded, firstEnded) << where;
  }
  ASSERT_EQ(end.firstLine.hasFirst, Holds(firstText, c.name)) << where;
  ASSERT_EQ(end.firstLine.hasSecond, Holds(firstText, c.tag)) << where;
  ASSERT_EQ(watch.facts.hasFirst, end.firstLine.hasFirst) << where;
  ASSERT_EQ(watch.facts.hasSecond, end.firstLine.hasSecond) << where;
  if (!end.found) {
    // The last line, unless a line end closed it: then the open line is empty.
    const std::size_t lastStart = lines.size() > 1 ? lines[lines.size() - 2].end : 0;
    const bool lastEnded = lines.empty() || lines.back().end - lastStart > lines.back().text.size();
    const std::string open = lastEnded ? "" : lines.back().text;
    ASSERT_EQ(end.openLine.hasFirst, Holds(open, c.name)) << where;
    ASSERT_EQ(end.openLine.hasSecond, Holds(open, c.tag)) << where;
  }
}

TEST(LineSearchTest, TheSearchTellsWhatItsFirstAndLastLinesHold) {
  std::mt19937 random(99);
  const testing::AtScopeEnd allScans([] { UseVectorScansForTesting(true); });
  for (int round = 0; round < 6000; ++round) {
    UseVectorScansForTesting(round % 4 != 0);
    const std::size_t length = random() % (round % 2 == 0 ? 60 : 600);
    SearchCase c{RandomBytes(random, length, round % 3 == 0), RandomPiece(random, round % 5 == 0),
                 RandomPiece(random, round % 7 == 0)};
    if (round % 2 == 0) {
      c.data = PiecesJoined(random, c.name, c.tag, length, true);
    }
    const std::size_t block = 1 + random() % 90;
    ExpectLineFacts(c, block, false);
    ExpectLineFacts(c, block, true);
    if (HasFailure()) return;
  }
}

// LF line ends of another system: the byte-by-byte search notes every LF that no CR comes
// before, the block scan the first LF of each block it reads (enough for a log of LF lines).
TEST(LineSearchTest, LfWithoutCrIsNoted) {
  struct Row {
    std::string data;
    bool everyLf;       // an LF without a CR before it anywhere (the byte-by-byte search)
    bool firstOfBlock;  // ... as the first LF of a block of 64 bytes (the block scan)
  };
  std::string crlf;
  for (int i = 0; i < 20; ++i) crlf += "a line of a CR LF log\r\n";
  const Row rows[] = {
      {crlf, false, false},
      {"x\n" + crlf, true, true},
      {crlf + std::string(64, 'y') + "\n", true, true},  // the first LF of a later block
      {crlf + "x\ny\n", true, false},                    // after a CR LF in the same block
      {crlf.substr(0, 70) + "x\n" + crlf, true, false},
      {"a\r\0\n"s + crlf, false, false},
      {crlf + "\x1a\n", false, false},
      {"\n", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.data));
    for (const std::string& name : {"ALPHA"s, "A\n"s}) {
      StringSource slow(row.data, 64);
      EXPECT_EQ(SearchLinesByteByByte(slow, name, "@12 ", 64).lfWithoutCr, row.everyLf);
      StringSource fast(row.data, 64);
      const bool byteByByte = name.find('\n') != std::string::npos;
      EXPECT_EQ(SearchLines(fast, name, "@12 ", 64).lfWithoutCr,
                byteByByte ? row.everyLf : row.firstOfBlock);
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

}  // namespace
}  // namespace ravlo::logsearch
