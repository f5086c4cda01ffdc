// Splitting a file into fields and lines.
#include "fileio/reading.h"

#include "base/failure.h"
#include "base/text_bytes.h"
#include "fileio/file_diagnostics.h"
#include "fileio/file_table.h"
#include "fileio/number_text.h"

namespace ravlo {

namespace {

using fileio::FileEntry;
using fileio::kNoByte;

constexpr int kSpace = ' ';
constexpr int kComma = ',';
constexpr int kQuote = '"';

// Adds one byte to a text being read. A text read from a file is at most kLongestReadText
// characters: far beyond any real field or line, but small enough that whatever a file holds
// (one line of 200 MB, say) the run stays within a few megabytes; a longer one ends the run as
// running out of text storage does.
void Append(const FileEntry& file, Text& text, int byte, std::source_location where) {
  if (text.size() >= kLongestReadText) {
    fileio::NoteRefusal(file.name, file.path,
                        "holds a field or line of more than " + std::to_string(kLongestReadText) +
                            " characters (LF-only line ends make one line of the whole file)");
    FailRun(FailureCode::OutOfStringSpace, where);
  }
  text += static_cast<char>(byte);
}

FileEntry& FileWithData(int number, std::source_location where) {
  FileEntry& file = fileio::FileForReading(number, where);
  if (fileio::PeekByte(file, where) == kNoByte) {
    fileio::NoteRefusal(file.name, file.path, "ends before the value read next");
    FailRun(FailureCode::InputPastEnd, where);
  }
  return file;
}

void SkipSpaces(FileEntry& file, std::source_location where) {
  while (fileio::PeekDataByte(file, where) == kSpace) fileio::SkipByte(file);
}

// Takes a CR and the one LF directly after it, when they come next.
bool SkipLineEnd(FileEntry& file, std::source_location where) {
  if (fileio::PeekDataByte(file, where) != kCr) return false;
  fileio::SkipByte(file);
  if (fileio::PeekDataByte(file, where) == kLf) fileio::SkipByte(file);
  return true;
}

// After a quoted or number field: spaces, then a comma or a line end; anything else starts the
// next field.
void EndField(FileEntry& file, std::source_location where) {
  SkipSpaces(file, where);
  if (fileio::PeekDataByte(file, where) == kComma) {
    fileio::SkipByte(file);
  } else {
    SkipLineEnd(file, where);
  }
}

// An unquoted field's collected text: leading spaces, tabs and LFs go; a quote then starts a
// quoted value, else trailing spaces go.
Text CleanField(const Text& collected) {
  const auto start = collected.find_first_not_of(" \t\n");
  if (start == Text::npos) return Text();
  if (collected[start] == '"') {
    const auto close = collected.find('"', start + 1);
    return close == Text::npos ? collected.substr(start + 1)
                               : collected.substr(start + 1, close - start - 1);
  }
  return TrimRight(collected.substr(start));
}

}  // namespace

Text ReadField(int number, std::source_location where) {
  FileEntry& file = FileWithData(number, where);
  SkipSpaces(file, where);
  Text value;
  if (fileio::PeekDataByte(file, where) == kQuote) {
    fileio::SkipByte(file);
    for (int byte; (byte = fileio::NextDataByte(file, where)) != kNoByte && byte != kQuote;) {
      Append(file, value, byte, where);
    }
    EndField(file, where);
    return value;
  }
  // An LF does not end the field and is dropped; so is a CR right after LFs, so that the field
  // goes on into the next line.
  bool afterLf = false;
  for (int byte; (byte = fileio::NextDataByte(file, where)) != kNoByte;) {
    if (byte == kComma) break;
    if (byte == kCr) {
      if (!EndsLine(byte, afterLf)) {
        afterLf = false;
        continue;
      }
      if (fileio::PeekDataByte(file, where) == kLf) fileio::SkipByte(file);
      break;
    }
    if (byte == kLf) {
      afterLf = true;
      continue;
    }
    afterLf = false;
    Append(file, value, byte, where);
  }
  return CleanField(value);
}

float ReadNumberField(int number, std::source_location where) {
  FileEntry& file = FileWithData(number, where);
  SkipSpaces(file, where);
  Text collected;
  bool afterLf = false;
  for (;;) {
    const int byte = fileio::PeekDataByte(file, where);
    if (byte == kNoByte || byte == kSpace || byte == kComma) break;
    if (EndsLine(byte, afterLf)) break;
    fileio::SkipByte(file);
    afterLf = byte == kLf;
    // LFs are part of the field; a CR right after one is dropped.
    if (byte != kCr) Append(file, collected, byte, where);
  }
  EndField(file, where);
  float value = 0;
  if (!fileio::NumberFromText(collected, value)) {
    fileio::NoteRefusal(file.name, file.path,
                        "the number \"" + collected + "\" is beyond the single-precision range");
    FailRun(FailureCode::Overflow, where);
  }
  return value;
}

Text ReadLine(int number, std::source_location where) {
  FileEntry& file = FileWithData(number, where);
  Text line;
  bool afterLf = false;
  for (int byte; (byte = fileio::NextDataByte(file, where)) != kNoByte;) {
    if (EndsLine(byte, afterLf)) {
      if (fileio::PeekDataByte(file, where) == kLf) fileio::SkipByte(file);
      break;
    }
    // An LF, and a CR right after one, are part of the line.
    afterLf = byte == kLf;
    Append(file, line, byte, where);
  }
  return line;
}

}  // namespace ravlo
