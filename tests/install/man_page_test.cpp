// The manual page renders cleanly and documents every text the program can show.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/failure.h"
#include "install/install_support.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

// Formats the page once per output device, and a run passes only if groff exits with status 0 and
// writes nothing to standard error.
TEST(ManPage, RendersWithoutWarnings) {
  std::string groff = FindOnPath("groff");
  // GTEST_SKIP returns from the test, so without groff no scratch directory is made and the result
  // is a skip, not a failure.
  if (groff.empty()) GTEST_SKIP() << "groff is not installed";
  ScratchDir dir;
  // The devices differ in the characters and fonts they offer, so a glyph that is fine in UTF-8 or
  // PostScript can still draw a warning in plain ASCII.
  for (const char* device : {"-Tutf8", "-Tascii", "-Tps"}) {
    // -ww turns on all of groff's warnings, -z throws the formatted output away, and -man loads
    // the manual page macros. What is left to look at is the exit status and the diagnostics.
    RunResult result = RunProgram(dir.path(), {groff, "-ww", "-z", "-man", device, ManPagePath()});
    EXPECT_EQ(result.status, 0) << device;
    // groff can warn and still exit with 0, so the status check alone would let warnings through.
    // Any text here fails the test for that device.
    EXPECT_EQ(result.err, "") << device;
  }
}

// One row of the table below. Where the program puts a name or number into a message, the fixed
// pieces around it get rows of their own, because the search needs an exact run of characters.
struct Documented {
  const char* text;  // as the program writes it
  // Used only in the failure message, to tell the reader where the missing text comes from. It
  // plays no part in the search.
  const char* shownBy;
};

// Every text the program writes, piece by piece as the program has it. The manual page may
// set them in any font and break lines anywhere; runs of spaces count as one.
const std::vector<Documented> kProgramTexts = {
    // Title banner, help box and information box.
    {"Ravlo/2 2.0", "banner"},
    {"Written By", "banner"},
    {"Oskar B. Lemmink", "banner"},
    {"Command Line Parameters -", "help box"},
    {"Networkid=", "help box"},
    {"- Required, set to which", "help box"},
    {"Ex.  Networkid=1", "help box"},
    {"- net Ravlo/2 is to check.", "help box"},
    {"Force", "help box"},
    {"- Force dial out even if", "help box"},
    {"- Connected already.", "help box"},
    {"Config", "help box"},
    {"- Configure the RAVLO.CFG", "help box"},
    {"- file.", "help box"},
    {"Call the home of Ravlo/2 -", "information box"},
    {"The Ravlo/2 Support BBS", "information box"},
    {"(555) 555-0142", "information box"},
    // Outcome messages of run control.
    {"Command Line must contain NETWORKID=", "run control"},
    {"No Network Specified", "run control"},
    {"Ravlo works only on Type 1 (VNET) type nets currently.", "run control"},
    {"Net ", "run control"},
    {" not configured in VCONFIG", "run control"},
    {"You have no server!", "run control"},
    // The lines of a check run.
    {"Data Dir=", "settings"},
    {"  File Dir=", "settings"},
    {"Net Name=", "network lookup"},
    {"  Net Type=", "network lookup"},
    {"Found Networks.lst- ", "network lookup"},
    {"Found Net.", "network lookup"},
    {"Server = ", "connection check"},
    {"Found ", "connection check"},
    {"Already Connected.... Returning", "connection check"},
    // The settings editor, each question as it shows on the screen.
    {" Path to your DATA directory:? ", "editor"},
    {" Path to your DATA directory is: ", "editor"},
    {"Change This? (y/N)? ", "editor"},
    {"New Path to DATA directory: ? ", "editor"},
    {" is what you want? (y/N)? ", "editor"},
    {"Suggested Files to use:", "editor"},
    {"Callers.lst or bbs.log", "editor"},
    {"Use Full Path Name - Ex. C:\\vbbs\\data\\callers.lst", "editor"},
    {"Filename you want to use: ? ", "editor"},
    {"Filename you use: ", "editor"},
    {"New Path to the file: ", "editor"},
    {"Name: ? ", "editor"},
    {"Path to DATA Directory: ", "editor"},
    {"File to use: ", "editor"},
    {"Is what you want? (Y/n)? ", "editor"},
    {"Done!", "editor"},
    // Console.
    {"Redo from start", "prompted input"},
    {"*Break*", "break at a prompt"},
    {"Hit any key to return to system", "failure report"},
    // Failure reports: the form and every message.
    {" in module TOLMAN   at address ", "failure report"},
    {"Illegal function call", "failure 5"},
    {"Overflow", "failure 6"},
    {"Out of memory", "failure 7"},
    {"Out of string space", "failure 14"},
    {"Bad file name or number", "failure 52"},
    {"File not found", "failure 53"},
    {"Bad file mode", "failure 54"},
    {"File already open", "failure 55"},
    {"Disk full", "failure 61"},
    {"Input past end of file", "failure 62"},
    {"Bad file name", "failure 64"},
    {"Too many files", "failure 67"},
    {"Device unavailable", "failure 68"},
    {"Permission denied", "failure 70"},
    {"Disk not ready", "failure 71"},
    {"Path/File access error", "failure 75"},
    {"Path not found", "failure 76"},
    {"Unprintable error", "failure without a message"},
    // The built-in command processor, on standard error.
    {"ravlo: ", "command processor"},
    {": cannot open for output", "command processor"},
    // The version words.
    {"Copyright (c) 2026 the Ravlo/2 developers. Released under the MIT License.", "--version"},
    // Diagnostics on standard error, piece by piece around the names and numbers they hold.
    {"command line \"", "outcomes 9 and 1"},
    {"\": holds none of NETWORKID=, HELP, CONFIG, BBS", "outcome 9"},
    {"\": nothing follows its first \"=\"", "outcome 1"},
    {": record ", "outcome 2"},
    {" gives network ", "outcome 2"},
    {", and only type 1 is checked", "outcome 2"},
    {": no record of network ", "outcome 2"},
    {"; the last one gives type ", "outcome 2"},
    {": holds no record, so no network ", "outcome 2"},
    {": not found in ", "outcome 5, failures"},
    {": not found (data directory ", "outcome 5"},
    {": no line holds SERVER (", "outcome 3"},
    {" names no server (SERVER=<server>, no space after the \"=\", not 0)", "outcome 3"},
    {"callers log ", "connection check"},
    {": not present in ", "connection check"},
    {": not present (directory ", "connection check"},
    {": dialling", "connection check"},
    {"dial \"", "dial"},
    {"program VNET.EXE not found in ", "dial"},
    {" or on PATH", "dial"},
    {" (not set, so ", "dial"},
    {"; directory ", "dial"},
    {" there is a copy and is not read in its place", "path"},
    {" cannot be started (", "dial, command processor"},
    {" ended with status ", "dial"},
    {" ended by signal ", "dial"},
    {"no directory ", "path"},
    {" is not a directory", "path"},
    {" cannot be read (", "path"},
    {"the current directory cannot be told (", "path"},
    {"the character \"", "path"},
    {"\" is not allowed in a file name", "path"},
    {"the full path is longer than 128 characters", "path"},
    {"there is no drive ", "path"},
    {" (C: is the root of the file system)", "path"},
    {"is a directory, not a file", "open"},
    {"is a FIFO, not a file", "open"},
    {"is a device, not a file", "open"},
    {"is a socket, not a file", "open"},
    {"is not a regular file", "open"},
    {"is reached through a link that is not ours to follow (", "open"},
    {"cannot be written (", "editor's write"},
    {"no new file can be made in ", "editor's write"},
    {"ends before the value read next", "reading"},
    {"the number \"", "reading"},
    {"\" is beyond the single-precision range", "reading"},
    {"the settings file is read from the current directory", "settings hint"},
    {"it holds the data directory and the callers log, each on a line ending in CR LF; ravlo "
     "CONFIG writes it",
     "settings hint"},
    {"each record is id,type,name on a line of its own ending in CR LF", "network list hint"},
    {"the editor reads two lines, each ending in CR LF", "editor hint"},
    {"the listing that \"", "probe hint"},
    {"\" writes", "probe hint"},
    {"command \"", "command"},
    {" characters, more than the 122 a command line may have", "command"},
    {"COMSPEC ", "command"},
    {"\": cannot be carried out", "command"},
    {"\": no directory in the name (ravlo.cfg needs its full path, such as C:\\BBS\\CALLERS.LOG "
     "or /srv/bbs/callers.log)",
     "connection check"},
    {"\" has no \"=\" before the server", "network lookup"},
    {"standard input", "prompted input"},
    {"no line left to answer the question (each answer is one line of the piped input)",
     "prompted input"},
    {"the terminal ended the input before an answer", "prompted input"},
    {"ravlo.cfg: its first line has no room left for a backslash (", "editor"},
    {"memory: the system gives no more", "out of string space"},
    {"holds a field or line of more than ", "reading"},
    {" characters (LF-only line ends make one line of the whole file)", "reading"},
    {"failure at address ", "failure report"},
    {" (a step of the program itself; please report it)", "failure report"},
    // Runs in one working directory taking turns, on standard error.
    {": waiting for another run in this directory to finish", "a run that waits its turn"},
    {" (process ", "the process holding the turn"},
    {" of user ", "the process holding the turn"},
    {": no turn can be had for the runs in this directory (", "no turn at all"},
    {": belongs to user ", "a place of the turn made by another user"},
    {", not to this run's user ", "a place of the turn made by another user"},
    {"may be written by others (mode ", "a place of the turn open to others"},
    {"is a symbolic link, not a directory of this run's user", "a link as the place of the turn"},
    // Commands the program runs, which a COMSPEC program must carry out.
    {"VNET.EXE /DIAL", "dial command"},
    {" NETWORKID=", "dial command"},
    {"dir ", "listing command"},
    {" > abcd.efg", "listing command"},
    {"del abcd.efg > nul", "closing step"},
};

// Looks for each row as a case-sensitive substring anywhere in the page's plain text. The order of
// the rows and the section in which a text appears do not matter.
TEST(ManPage, DocumentsEveryProgramText) {
  std::string page = RoffPlainText(ReadWholeFile(ManPagePath()));
  for (const Documented& entry : kProgramTexts) {
    // The row keeps the program's own spacing, such as the two spaces in "Ex.  Networkid=1", so it
    // is folded before it is compared with the page.
    std::string wanted = FoldSpaces(entry.text);
    // EXPECT rather than ASSERT lets the loop go on after a miss, so one run names every
    // undocumented text.
    EXPECT_NE(page.find(wanted), std::string::npos)
        << "the manual page does not show \"" << entry.text << "\" (" << entry.shownBy << ")";
  }
}

// SEE ALSO names the tools the manual page sends the sysop to: for reading the log, rotating
// it, the journal and the service's hardening.
TEST(ManPage, SeeAlsoNamesTheToolsOfTheExamples) {
  const std::string page = ReadWholeFile(ManPagePath());
  const size_t at = page.find("\n.SH SEE ALSO\n");
  ASSERT_NE(at, std::string::npos);
  // .BR sets the name and its section apart only by font: without the spaces between them.
  std::string seeAlso;
  for (char c : RoffPlainText(page.substr(at, page.find("\n.SH ", at + 1) - at))) {
    if (c != ' ') seeAlso += c;
  }
  for (const char* reference :
       {"iconv(1)", "logrotate(8)", "journalctl(1)", "systemd.exec(5)", "crontab(5)"}) {
    EXPECT_NE(seeAlso.find(reference), std::string::npos) << reference << " in " << seeAlso;
  }
}

// Whatever failure codes the program comes to know, each report's message is explained.
TEST(ManPage, DocumentsEveryFailureMessage) {
  std::string page = RoffPlainText(ReadWholeFile(ManPagePath()));
  // Walks the codes 0 to 255 instead of a list of known ones, so a message newly given to a code
  // in that range is checked without a change here.
  for (int code = 0; code < 256; ++code) {
    std::string message = FailureMessage(code);
    // The message is searched for as it stands, without FoldSpaces, so its spacing has to match
    // the page text exactly.
    EXPECT_NE(page.find(message), std::string::npos)
        << "failure " << code << " \"" << message << "\" is not in the manual page";
  }
}

// C++ string literal contents with their escapes undone; bytes above 127 (box drawing) dropped.
std::string LiteralText(const std::string& body) {
  std::string text;
  for (size_t i = 0; i < body.size(); ++i) {
    // An ordinary character, or a backslash with nothing after it, is handled here. The second
    // condition keeps the ++i below from stepping past the end of the body.
    if (body[i] != '\\' || i + 1 == body.size()) {
      // Where plain char is signed, a byte above 127 is negative and would pass the < 128 test,
      // hence the cast. Every byte of a multi-byte UTF-8 character is above 127, so such a
      // character vanishes whole.
      if (static_cast<unsigned char>(body[i]) < 128) text += body[i];
      continue;
    }
    // Moves from the backslash to the letter after it. The loop's own ++i then steps past that
    // letter.
    char kind = body[++i];
    if (kind == 'x') {
      // Takes as many hex digits as follow, as C++ itself does. For \x41 at the start of the body,
      // i is 1 (the x), end goes from 2 to 4, and the digits are "41".
      size_t end = i + 1;
      while (end < body.size() && std::isxdigit(static_cast<unsigned char>(body[end]))) ++end;
      // stoi throws when given no digits; in source that compiles, \x is always followed by at
      // least one.
      int value = std::stoi(body.substr(i + 1, end - i - 1), nullptr, 16);
      // \x41 is 65 and adds "A". Control codes such as \x1b (27) and values from 128 up, such as
      // \xC4 (196), add nothing.
      if (value >= 32 && value < 128) text += static_cast<char>(value);
      // Leaves i on the last digit, so that the loop's ++i lands on the first character after the
      // escape.
      i = end - 1;
    } else if (kind == 'n' || kind == 'r' || kind == 't') {
      // Line ends and tabs count as spaces, since the page may break its lines elsewhere. \r\n
      // gives two spaces, which FoldSpaces later makes one.
      text += ' ';
    } else {
      // An escaped quote or backslash stands for itself.
      text += kind;
    }
  }
  return text;
}

// A text that a new line of the program writes straight from a literal must be documented too,
// even when the list above has not been told of it.
TEST(ManPage, DocumentsEveryLiteralTheProgramShows) {
  std::string page = RoffPlainText(ReadWholeFile(ManPagePath()));
  // Matches a call whose whole argument is one literal; group 2 is the text between the quotes,
  // escapes still in place. A call that passes a variable, a joined expression or several adjacent
  // literals does not match and depends on the table above. The "re" delimiter lets the pattern
  // contain )" without ending the raw string.
  static const std::regex shown(
      R"re(\b(ShowText|ShowLine|AskText)\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
  // Counts matched calls with some text left in them, so a text shown in two places counts twice.
  int looked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SourceDir() + "/src")) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    // "_test.cpp" has 9 characters. The size check must come first: for "main.cpp" (8) the
    // unsigned subtraction 8 - 9 would wrap to a huge start position and substr would throw.
    if (name.size() > 9 && name.substr(name.size() - 9) == "_test.cpp") continue;
    // Kept in a named string because the regex iterator and its matches point into it for the
    // whole inner loop.
    std::string source = ReadWholeFile(entry.path().string());
    for (std::sregex_iterator it(source.begin(), source.end(), shown), end; it != end; ++it) {
      // The escapes have to be undone before folding, because the spaces that \r and \n turn into
      // must be folded as well.
      std::string wanted = FoldSpaces(LiteralText((*it)[2].str()));
      // A literal that is empty, or holds only dropped bytes such as box drawing, leaves nothing
      // to look for. An empty string is found in any page, so counting it would only inflate the
      // total checked at the end.
      if (wanted.empty()) continue;
      ++looked;
      EXPECT_NE(page.find(wanted), std::string::npos)
          << entry.path().filename().string() << " shows \"" << (*it)[2].str()
          << "\", which the manual page does not mention";
    }
  }
  // The screens, the check and the editor show dozens; none found means the scan is broken.
  EXPECT_GT(looked, 20);
}

}  // namespace
}  // namespace ravlo::testing
