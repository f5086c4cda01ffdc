// The program's own files and the numbers files are opened under. One file is open at a time;
// the numbers only tell the roads apart.
#pragma once

namespace ravlo {

// The settings file in the current directory.
inline constexpr const char* kSettingsFileName = "ravlo.cfg";
// The scratch listing of the file presence probe in the current directory, deleted by the
// closing step.
inline constexpr const char* kListingFileName = "abcd.efg";

// The settings file in a check run and the editor's writing of it, the network list, the
// definition file and the callers log.
inline constexpr int kDataFileNumber = 1;
// The editor's reading of the settings file.
inline constexpr int kEditorSettingsFileNumber = 3;
// The scratch listing.
inline constexpr int kListingFileNumber = 9;

}  // namespace ravlo
