/*
 * Plays short sequences of reads against files of chosen bytes and compares each text, number,
 * end-of-data answer or failure code with a table. The steps of a case share one open file, so
 * each begins where the last one stopped, and the tables thereby also check which separators a
 * read has taken. Further tests cover bad file numbers and modes, block boundaries and the length
 * limit. They rely on the fixture turning the end of a run into an exception that can be caught
 * and compared.
 */
#include "fileio/reading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fileio/file_table.h"
#include "fileio/files.h"
#include "support/run_end_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;
using ravlo::testing::Visible;

// One read of a reading sequence and what it gives: the text of ReadField ('F') or ReadLine
// ('L'), the value of ReadNumberField ('N', printed with %g), "true"/"false" for AtEnd ('E'),
// or "!code" when the run ends with that failure.
struct Step {
  char op;
  std::string result;
};

struct ReadCase {
  const char* what;
  // A case with NUL bytes must be built with an explicit length, since a plain literal would stop
  // at its first NUL.
  std::string bytes;
  std::vector<Step> steps;
};

std::string Perform(char op) {
  char number[32];
  switch (op) {
    case 'F':
      return ReadField(1);
    case 'L':
      return ReadLine(1);
    case 'N':
      // Expected values must be written as %g prints them, with at most six significant digits:
      // 1.5E3 is "1500" and 3.4E38 is "3.4e+38".
      std::snprintf(number, sizeof number, "%g", static_cast<double>(ReadNumberField(1)));
      return number;
    case 'E':
      return AtEnd(1) ? "true" : "false";
  }
  // Matches no expected result, so a mistyped letter in a table fails its step.
  return "?";
}

class Reading : public testing::ThrowingRunEndTest {
 protected:
  // Every case uses file number 1, the number Perform reads from, and closes it before the next
  // case opens its own bytes under it.
  void Run(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
      dir_.Write("in.txt", c.bytes);
      fileio::OpenResolvedFile(1, "IN.TXT", dir_ / "in.txt", FileMode::ForReading,
                               std::source_location::current());
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        std::string got;
        // Caught for each step, so that a failure is compared like any other result and the file
        // is still closed afterwards.
        try {
          got = Perform(c.steps[i].op);
        } catch (const testing::RunEnded& ended) {
          got = "!" + std::to_string(ended.failureCode);
        }
        // A mismatch does not stop the case. Later steps may then fail only because they start at
        // the wrong byte, so look at the first one reported.
        EXPECT_EQ(Visible(got), Visible(c.steps[i].result))
            << c.what << ", step " << i + 1 << " (" << c.steps[i].op << ")";
      }
      CloseFile(1);
    }
  }
  ScratchDir dir_;
};

// The CR and LF cases turn on afterLf in ReadField. In "a\n\r\rb" the LF sets it, the first CR is
// dropped and clears it, and the second CR ends the field, which gives "a" and then "b".
TEST_F(Reading, TextFields) {
  Run({
      {"two lines of paths",
       "C:\\BBS\\DATA\\\r\nC:\\BBS\\CALLERS.LOG\r\n",
       {{'F', "C:\\BBS\\DATA\\"}, {'F', "C:\\BBS\\CALLERS.LOG"}, {'E', "true"}}},
      {"comma ends a field", "a,b\r\nc\r\n", {{'F', "a"}, {'F', "b"}, {'F', "c"}, {'E', "true"}}},
      {"spaces around go, tabs at the end stay",
       "  text  \r\n\ttab\t\r\n",
       {{'F', "text"}, {'F', "tab\t"}}},
      {"blank line is one empty field", "\r\nx\r\n", {{'F', ""}, {'F', "x"}, {'E', "true"}}},
      {"spaces then line end", "   \r\nx", {{'F', ""}, {'F', "x"}}},
      {"last line without line end", "a\r\nb", {{'F', "a"}, {'F', "b"}, {'E', "true"}}},
      {"lone CR ends a field", "a\rb\r\n", {{'F', "a"}, {'F', "b"}, {'E', "true"}}},
      {"CR LF LF: the second LF starts the next field",
       "a\r\n\nb\r\n",
       {{'F', "a"}, {'F', "b"}, {'E', "true"}}},
      {"LF is dropped and does not end the field", "a\nb,c\r\n", {{'F', "ab"}, {'F', "c"}}},
      {"CR after LF is dropped too", "a\n\rb\r\n", {{'F', "ab"}, {'E', "true"}}},
      {"CR after a run of LFs", "a\n\n\rb\r\n", {{'F', "ab"}, {'E', "true"}}},
      {"a second CR after LF ends the field", "a\n\r\rb\r\n", {{'F', "a"}, {'F', "b"}}},
      {"NUL bytes dropped", Text("a\0b\r\n\0c\0\r\n", 10), {{'F', "ab"}, {'F', "c"}}},
      {"commas and quotes in the middle stay", "ab\"c\"d,e\r\n", {{'F', "ab\"c\"d"}, {'F', "e"}}},
  });
}

// A quote counts at once only when it is the first byte after the spaces. In " \n\"q,r\"" an LF
// comes first, so the field is collected unquoted up to the comma and CleanField takes the quote
// off "\"q", leaving r" for the next read. After a leading tab the whole of "\"a b\" c" is
// collected, and CleanField drops what follows the closing quote.
TEST_F(Reading, QuotedFields) {
  Run({
      {"comma inside quotes", "\"a,b\"  , c\r\n", {{'F', "a,b"}, {'F', "c"}, {'E', "true"}}},
      {"spaces kept inside quotes", "  \"  x  \"\r\ny", {{'F', "  x  "}, {'F', "y"}}},
      {"line end inside quotes", "\"x\r\ny\"\r\nz\r\n", {{'F', "x\r\ny"}, {'F', "z"}}},
      {"unterminated quote runs to the end", "\"abc\r\n", {{'F', "abc\r\n"}, {'E', "true"}}},
      {"text after the closing quote starts the next field",
       "\"ab\"cd,e\r\n",
       {{'F', "ab"}, {'F', "cd"}, {'F', "e"}}},
      {"empty quotes", "\"\",x\r\n", {{'F', ""}, {'F', "x"}}},
      {"quote after a dropped LF starts a quoted value in the collected text",
       " \n\"q,r\"\r\n",
       {{'F', "q"}, {'F', "r\""}}},
      {"quote after a leading tab", "\t\"a b\" c\r\n", {{'F', "a b"}}},
  });
}

// ReadLine takes at most one LF after the CR that ends a line. In "a\r\r\nb" the first CR finds
// another CR behind it and leaves it there, so the second CR with its LF makes an empty line.
TEST_F(Reading, Lines) {
  Run({
      {"LF-only file is one line", "a\nb\nc\n", {{'L', "a\nb\nc\n"}, {'E', "true"}}},
      {"spaces and quotes kept", "  \"q\", x  \r\nnext", {{'L', "  \"q\", x  "}, {'L', "next"}}},
      {"lone CR ends a line", "a\rb\r\n", {{'L', "a"}, {'L', "b"}, {'E', "true"}}},
      {"CR CR LF gives an empty line", "a\r\r\nb", {{'L', "a"}, {'L', ""}, {'L', "b"}}},
      {"CR after LF is part of the line", "a\n\rb\r\nc", {{'L', "a\n\rb"}, {'L', "c"}}},
      {"blank lines", "\r\n\r\n", {{'L', ""}, {'E', "false"}, {'L', ""}, {'E', "true"}}},
      {"NUL dropped", Text("\0x\0y\r\n", 6), {{'L', "xy"}, {'E', "true"}}},
      {"line after a field is the rest of the line",
       "a,b,c\r\nd",
       {{'F', "a"}, {'L', "b,c"}, {'L', "d"}}},
  });
}

// Failure 62 is raised only when nothing is left as a read starts; data that runs out during a
// read just ends the text. That first check uses PeekByte, which sees NUL bytes, while the reads
// themselves drop them: a single NUL left over therefore gives an empty line and not a failure.
TEST_F(Reading, EndOfData) {
  Run({
      {"empty file", "", {{'E', "true"}, {'L', "!62"}}},
      {"empty file, field", "", {{'F', "!62"}}},
      {"empty file, number", "", {{'N', "!62"}}},
      {"extra empty line at the end",
       "x,1\r\n\r\n",
       {{'F', "x"}, {'N', "1"}, {'E', "false"}, {'F', ""}, {'E', "true"}, {'N', "!62"}}},
      {"Ctrl-Z after the last line",
       "a\r\n\x1a"
       "more\r\n",
       {{'F', "a"}, {'E', "true"}, {'L', "!62"}}},
      {"Ctrl-Z inside a field",
       "ab\x1a"
       "cd",
       {{'F', "ab"}, {'E', "true"}, {'F', "!62"}}},
      {"Ctrl-Z inside quotes",
       "\"ab\x1a"
       "cd\"",
       {{'F', "ab"}, {'E', "true"}}},
      {"Ctrl-Z first",
       "\x1a"
       "abc",
       {{'E', "true"}, {'N', "!62"}}},
      {"NUL left is still data", Text("a\r\n\0", 4), {{'L', "a"}, {'E', "false"}, {'L', ""}}},
  });
}

// ReadNumberField first collects everything up to a separator and only then converts it. From
// "1\n2" it collects all three characters, the value stops at the LF, and the 2 is used up: the
// next read gives "x". Spaces end a number and are skipped together with one following comma or
// line end, so "5  x" leaves "x" for the next field.
TEST_F(Reading, NumberFields) {
  Run({
      {"record of text, number, text",
       "VNET, 1,Net Name   \r\n",
       {{'F', "VNET"}, {'N', "1"}, {'F', "Net Name"}, {'E', "true"}}},
      {"letters only give 0, digits then letters their value",
       "abc\r\n12abc\r\n",
       {{'N', "0"}, {'N', "12"}, {'E', "true"}}},
      {"space ends a number field", "12 34\r\n", {{'N', "12"}, {'N', "34"}, {'E', "true"}}},
      {"text after a number and spaces starts the next field",
       "5  x\r\n",
       {{'N', "5"}, {'F', "x"}}},
      {"number forms",
       "&H1F,&h10,&O17,&17,1.5E3,2D2,-3.25,+4,.5, 7 ,1e,1E+2x,-,&,&8\r\n",
       {{'N', "31"},
        {'N', "16"},
        {'N', "15"},
        {'N', "15"},
        {'N', "1500"},
        {'N', "200"},
        {'N', "-3.25"},
        {'N', "4"},
        {'N', "0.5"},
        {'N', "7"},
        {'N', "1"},
        {'N', "100"},
        {'N', "0"},
        {'N', "0"},
        {'N', "0"},
        {'E', "true"}}},
      {"LF is collected and stops the value", "1\n2\r\nx", {{'N', "1"}, {'F', "x"}}},
      {"CR after LF is dropped", "\n\r5\r\n", {{'N', "5"}, {'E', "true"}}},
      {"quotes are not special", "\"5\"\r\n", {{'N', "0"}, {'E', "true"}}},
      {"blank line", "\r\n7", {{'N', "0"}, {'N', "7"}}},
      {"beyond single precision", "1E39\r\n", {{'N', "!6"}}},
      {"beyond single precision, negative", "-4D38", {{'N', "!6"}}},
      {"beyond double precision", "1E400", {{'N', "!6"}}},
      {"largest single", "3.4E38,1E-50", {{'N', "3.4e+38"}, {'N', "0"}}},
  });
}

TEST_F(Reading, ModeAndNumberFailures) {
  dir_.Write("in.txt", "x\r\n");
  // The file exists but has not been opened under number 1, so this checks an unused number; 0,
  // 256 and -1 below are numbers out of range.
  EXPECT_EQ(testing::FailureOf([] { ReadField(1); }), 52);
  EXPECT_EQ(testing::FailureOf([] { ReadLine(0); }), 52);
  EXPECT_EQ(testing::FailureOf([] { AtEnd(256); }), 52);
  EXPECT_EQ(testing::FailureOf([] { ReadNumberField(-1); }), 52);
  fileio::OpenResolvedFile(2, "OUT.TXT", dir_ / "out.txt", FileMode::ForWriting,
                           std::source_location::current());
  // Reading a file open for output gives the same code as running out of data, 62, for all three
  // kinds of read; AtEnd gives 54 instead.
  EXPECT_EQ(testing::FailureOf([] { ReadField(2); }), 62);
  fileio::OpenResolvedFile(2, "OUT.TXT", dir_ / "out.txt", FileMode::ForWriting,
                           std::source_location::current());
  EXPECT_EQ(testing::FailureOf([] { ReadLine(2); }), 62);
  fileio::OpenResolvedFile(2, "OUT.TXT", dir_ / "out.txt", FileMode::ForReplacing,
                           std::source_location::current());
  EXPECT_EQ(testing::FailureOf([] { ReadNumberField(2); }), 62);
  fileio::OpenResolvedFile(2, "OUT.TXT", dir_ / "out.txt", FileMode::ForWriting,
                           std::source_location::current());
  EXPECT_EQ(testing::FailureOf([] { AtEnd(2); }), 54);
}

// Lines across block boundaries, and a line end split between two blocks.
TEST_F(Reading, LongLinesAcrossBlocks) {
  const std::string first(kBlockSize - 1, 'x');  // its CR ends the first block
  // Begins one byte into the second block, after the LF, and runs through the third and fourth
  // into the fifth, so a single read has to go on over several blocks.
  const std::string second(3 * kBlockSize + 17, 'y');
  Run({{"block boundaries",
        first + "\r\n" + second + "\r\nend",
        {{'L', first}, {'L', second}, {'L', "end"}, {'E', "true"}}},
       {"field split by a block boundary", first + ",ab\r\n", {{'F', first}, {'F', "ab"}}}});
}

// A text read from a file stops at kLongestReadText characters: one more ends the run as
// running out of text storage does (14), whichever read collects it; NUL bytes, which are
// dropped, do not count.
TEST_F(Reading, TextsStopAtTheLongestFileText) {
  // Append compares the size before it adds a byte, so a text of exactly this length passes and
  // the next character ends the run. The quotes around a field are not counted. The number field
  // fails while its characters are being collected, although its value would have stopped after
  // the leading 1.
  const std::string longest(kLongestReadText, 'x');
  const std::string tooLong = longest + "x";
  Run({
      {"a line of the longest length", longest + "\r\n", {{'L', longest}, {'E', "true"}}},
      {"a field of the longest length", longest + ",y\r\n", {{'F', longest}, {'F', "y"}}},
      {"NUL bytes do not count", longest + std::string(10, '\0') + "\r\n", {{'L', longest}}},
      {"a line one longer", tooLong + "\r\n", {{'L', "!14"}}},
      {"a field one longer", tooLong + ",y\r\n", {{'F', "!14"}}},
      {"a quoted field one longer", "\"" + tooLong + "\"\r\n", {{'F', "!14"}}},
      {"a number field one longer", "1" + tooLong + "\r\n", {{'N', "!14"}}},
  });
}

}  // namespace
}  // namespace ravlo
