// The pieces a settings-editor run writes to a redirected standard output, as the sysop's
// answers lead from question to question. Answers are never echoed when input is piped; each
// question ends with its prompt, "? " and a line end.
#pragma once

#include <string>

#include "support/banner_bytes.h"
#include "support/run_ravlo.h"

namespace ravlo::testing::editor {

// Answers piped to standard input, one a line.
inline RunOptions Piped(const std::string& answers) {
  RunOptions options;
  options.stdinBytes = answers;
  return options;
}

inline const std::string kEnd = "\r\n";
inline const std::string kExample = "Use Full Path Name - Ex. C:\\vbbs\\data\\callers.lst";

// An answer given to AskText with the given prompt.
inline std::string Asked(const std::string& prompt) {
  return prompt + "? " + kEnd;
}

// What a run of the CONFIG road writes before the first question.
inline std::string FirstScreen() {
  return TitleBannerBytes() + EditorBannerBytes() + kEnd;
}

inline std::string ChangeQuestion() {
  return "Change This? (y/N" + Asked(")");
}

inline std::string Confirmation(const std::string& value) {
  return kEnd + value + " is what you want? (y/N" + Asked(")");
}

// The data directory question without settings.
inline std::string DataQuestion() {
  return " Path to your DATA directory:" + Asked("");
}

// The data directory question with settings, up to and including the change question.
inline std::string DataQuestion(const std::string& current) {
  return " Path to your DATA directory is: " + current + kEnd + ChangeQuestion();
}

inline std::string NewDataValue() {
  return kEnd + Asked("New Path to DATA directory: ");
}

inline std::string LogSuggestions() {
  return kEnd + kEnd + "Suggested Files to use:" + kEnd + "Callers.lst or bbs.log" + kEnd +
         kExample + kEnd + kEnd + "Filename you";
}

inline std::string LogQuestion() {
  return LogSuggestions() + " want to use: " + Asked("");
}

inline std::string LogQuestion(const std::string& current) {
  return LogSuggestions() + " use: " + current + kEnd + ChangeQuestion();
}

inline std::string NewLogValue() {
  return kEnd + "New Path to the file: " + kEnd + kExample + kEnd + Asked("Name: ");
}

inline std::string Summary(const std::string& dataDir, const std::string& logFile) {
  return EditorBannerBytes() + kEnd + kEnd + "Path to DATA Directory: " + dataDir + kEnd +
         "File to use: " + logFile + kEnd + kEnd + "Is what you want? (Y" + Asked("/n)");
}

inline std::string Done() {
  return kEnd + kEnd + "Done!" + kEnd;
}

// A comma outside quotes: the answer is refused and only the prompt is shown again.
inline std::string RedoFromStart(const std::string& prompt) {
  return kEnd + "Redo from start" + kEnd + Asked(prompt);
}

}  // namespace ravlo::testing::editor
