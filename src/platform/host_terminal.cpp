#include "platform/host_terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/host_tty.h"

namespace ravlo {

namespace {

// PC palette index 0-7 to the ANSI colour of the same look.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What CP437 shows for the bytes that iconv passes through as control codes.
constexpr const char* kControlShapes[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr const char* kDeleteShape = "\u2302";

struct OutputState {
  bool ready = false;
  bool terminal = false;
  bool journal = false;  // the systemd journal: UTF-8 text, LF line ends, no colours
  int width = 0;
  int column = 1;
  std::string* capture = nullptr;
  std::string pending;
  std::array<std::string, 256> shapes;  // terminal form of each CP437 byte
  int foreground = 7;
  int background = 0;
  bool coloursSent = false;  // the terminal shows foreground/background
  bool coloured = false;     // the terminal is in colours of ours, not its own
};

struct DiagnosticState {
  bool ready = false;
  bool journal = false;       // standard error is the journal: lines carry a priority
  bool sameTerminal = false;  // standard error shows on the terminal of standard output
  std::string* capture = nullptr;
  bool captureAsJournal = false;
  bool captureAsSameTerminal = false;
};

struct InputState {
  const std::string* bytes = nullptr;
  size_t position = 0;
};

OutputState& Out() {
  static OutputState state;
  return state;
}

DiagnosticState& Diag() {
  static DiagnosticState state;
  return state;
}

InputState& In() {
  static InputState state;
  return state;
}

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

bool IsCp437(const std::string& codeset) {
  return SameName(codeset, "CP437") || SameName(codeset, "IBM437") || SameName(codeset, "437") ||
         SameName(codeset, "CSPC8CODEPAGE437");
}

// Converts with an open descriptor; empty when the code set has no such character.
std::string Convert(iconv_t cd, const std::string& from) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string source = from;
  char out[32];
  char* in = source.data();
  size_t inLeft = source.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
  char* flushPtr = outPtr;
  if (iconv(cd, nullptr, nullptr, &flushPtr, &outLeft) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(flushPtr - out));
}

// A code set without the box-drawing characters still gets a readable frame.
std::string AsciiStandIn(unsigned char byte) {
  switch (byte) {
    case 179:
    case 186:
      return "|";
    case 196:
      return "-";
    case 205:
      return "=";
    case 218:
    case 191:
    case 192:
    case 217:
    case 181:
    case 198:
    case 195:
    case 180:
    case 194:
    case 193:
    case 197:
    case 201:
    case 187:
    case 200:
    case 188:
      return "+";
    default:
      return "?";
  }
}

void BuildShapes(OutputState& out, const std::string& codeset) {
  if (IsCp437(codeset)) {
    for (int b = 0; b < 256; ++b) out.shapes[b] = std::string(1, static_cast<char>(b));
    // Raw control bytes would act on the terminal instead of showing.
    for (int b = 0; b < 32; ++b) out.shapes[b] = "?";
    out.shapes[127] = "?";
    return;
  }
  iconv_t fromCp437 = iconv_open(codeset.c_str(), "CP437");
  bool utf8 = SameName(codeset, "UTF-8") || SameName(codeset, "UTF8");
  iconv_t fromUtf8 = utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(codeset.c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    std::string shape;
    if (b < 32 || b == 127) {
      std::string glyph = b == 127 ? kDeleteShape : kControlShapes[b];
      shape = utf8 ? glyph : Convert(fromUtf8, glyph);
    } else {
      shape = Convert(fromCp437, std::string(1, static_cast<char>(byte)));
    }
    if (shape.empty())
      shape = b >= 32 && b < 127 ? std::string(1, static_cast<char>(b)) : AsciiStandIn(byte);
    out.shapes[b] = shape;
  }
  if (fromCp437 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromCp437);
  if (fromUtf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf8);
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write to: the output is lost, the run goes on
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WritePending(OutputState& out) {
  if (out.pending.empty()) return;
  if (out.capture != nullptr) {
    out.capture->append(out.pending);
  } else {
    WriteAll(1, out.pending.data(), out.pending.size());
  }
  out.pending.clear();
}

// Output is held back until a flush (on a terminal, a line end), except in a test capture, which
// sees every byte at once.
void Settle(OutputState& out) {
  if (out.capture != nullptr || out.pending.size() >= 65536) WritePending(out);
}

void ResetAtExit() {
  OutputState& out = Out();
  if (out.capture == nullptr) HostFlushOutput(true);
}

// Whether the descriptor is the stream that systemd names in JOURNAL_STREAM ("device:inode").
bool IsJournalStream(int fd) {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long device = std::strtoull(value, &end, 10);
  if (end == value || *end != ':' || errno != 0) return false;
  const char* inodeText = end + 1;
  const unsigned long long inode = std::strtoull(inodeText, &end, 10);
  if (end == inodeText || *end != '\0' || errno != 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  return static_cast<unsigned long long>(info.st_dev) == device &&
         static_cast<unsigned long long>(info.st_ino) == inode;
}

// Whether two descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  if (isatty(a) != 1 || isatty(b) != 1) return false;
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// The character set of the user's locale, loaded only once asked for: a run whose output is
// not a terminal never needs it, and loading it is a good part of a short run's start.
const char* LocaleCodeset() {
  [[maybe_unused]] static const bool loaded = [] {
    std::setlocale(LC_CTYPE, "");
    return true;
  }();
  return nl_langinfo(CODESET);
}

OutputState& Ready() {
  OutputState& out = Out();
  if (!out.ready) {
    out.ready = true;
    out.terminal = isatty(1) == 1;
    out.journal = !out.terminal && IsJournalStream(1);
    if (out.journal) BuildShapes(out, "UTF-8");
    if (out.terminal) {
      winsize size{};
      out.width = ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
      BuildShapes(out, LocaleCodeset());
      // A signal that ends the run puts the terminal's colours (and keyboard settings) back.
      InstallTerminalRestore();
    }
    std::atexit(ResetAtExit);
  }
  return out;
}

void SendColours(OutputState& out) {
  if (!out.terminal || out.coloursSent) return;
  int shown = out.foreground % 16;
  std::string sgr = "\x1b[0;";
  if (out.foreground >= 16) sgr += "5;";
  sgr += std::to_string((shown >= 8 ? 90 : 30) + kAnsiOfPc[shown % 8]);
  sgr += ";" + std::to_string(40 + kAnsiOfPc[out.background % 8]) + "m";
  out.pending += sgr;
  out.coloursSent = true;
  out.coloured = true;
}

void Advance(OutputState& out) {
  ++out.column;
  if (out.width > 0 && out.column > out.width) out.column = 1;
}

}  // namespace

bool HostOutputIsTerminal() {
  return Ready().terminal;
}

bool HostOutputIsJournal() {
  return Ready().journal;
}

bool HostInputIsTerminal() {
  return In().bytes == nullptr && isatty(0) == 1;
}

int HostTerminalWidth() {
  return Ready().width;
}

int HostCursorColumn() {
  return Ready().column;
}

void HostWriteCells(const Text& cp437) {
  OutputState& out = Ready();
  if (cp437.empty()) return;
  if (out.terminal || out.journal) {
    SendColours(out);
    for (unsigned char c : cp437) {
      out.pending += out.shapes[c];
      Advance(out);
    }
  } else {
    out.pending += cp437;
    for (size_t i = 0; i < cp437.size(); ++i) Advance(out);
  }
  Settle(out);
}

std::string HostDisplayForm(const Text& cp437) {
  OutputState& out = Ready();
  // Output redirected while typing at a terminal: the shapes of the locale all the same.
  static const std::array<std::string, 256> kLocaleShapes = [] {
    OutputState shapes;
    BuildShapes(shapes, LocaleCodeset());
    return shapes.shapes;
  }();
  const std::array<std::string, 256>& shapes = out.terminal ? out.shapes : kLocaleShapes;
  std::string display;
  for (unsigned char c : cp437) display += shapes[c];
  return display;
}

void HostWriteLineEnd() {
  OutputState& out = Ready();
  // The journal splits its text at LF and would keep the CR as a stray byte of every line.
  out.pending += out.journal ? "\n" : "\r\n";
  out.column = 1;
  // On a terminal each finished line shows at once, as the sysop watches the run; files and
  // pipes keep the large blocks.
  if (out.terminal) {
    WritePending(out);
  } else {
    Settle(out);
  }
}

void HostBell() {
  OutputState& out = Ready();
  if (out.terminal) out.pending += '\a';
  Settle(out);
}

void HostHomeCursor() {
  OutputState& out = Ready();
  if (out.terminal) out.pending += "\x1b[H";
  out.column = 1;
  Settle(out);
}

void HostClearScreen() {
  OutputState& out = Ready();
  if (out.terminal) {
    SendColours(out);  // the cleared cells take the current background
    out.pending += "\x1b[2J\x1b[H";
  }
  out.column = 1;
  Settle(out);
}

void HostSetColours(int foreground, int background) {
  OutputState& out = Ready();
  if (foreground == out.foreground && background == out.background) return;
  out.foreground = foreground;
  out.background = background;
  out.coloursSent = false;
}

void HostFlushOutput(bool resetColours) {
  OutputState& out = Ready();
  if (resetColours && out.terminal && out.coloured) {
    out.pending += "\x1b[0m";
    out.coloursSent = false;
    out.coloured = false;
  }
  WritePending(out);
}

bool HostReadInputLine(Text& line) {
  constexpr size_t kLongest = 255;  // the typed-line buffer; the rest of a longer line is dropped
  line.clear();
  InputState& in = In();
  bool any = false;
  for (;;) {
    char c;
    if (in.bytes != nullptr) {
      if (in.position >= in.bytes->size()) break;
      c = (*in.bytes)[in.position++];
    } else {
      ssize_t n = read(0, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < kLongest + 1) line += c;  // one extra to tell a CR before the LF
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLongest) line.resize(kLongest);
  return any;
}

void HostWriteDiagnostic(const std::string& line) {
  OutputState& out = Ready();
  DiagnosticState& diag = Diag();
  if (!diag.ready) {
    diag.ready = true;
    diag.journal = IsJournalStream(2);
    diag.sameTerminal = out.terminal && SameTerminal(1, 2);
  }
  // What the screen showed comes first, also where both streams go to one file or pipe; on a
  // terminal the colours in force stay for the line.
  WritePending(out);
  std::string bytes;
  if (diag.journal || (diag.capture != nullptr && diag.captureAsJournal)) bytes += "<4>";
  const bool sameScreen = diag.capture != nullptr ? diag.captureAsSameTerminal : diag.sameTerminal;
  if (sameScreen && out.column != 1) bytes += "\r\n";
  for (unsigned char c : line) {
    // A name read from a file must not act on the terminal or split the journal's line.
    if (c < 32 || c == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      bytes += escaped;
    } else {
      bytes += static_cast<char>(c);
    }
  }
  bytes += sameScreen ? "\r\n" : "\n";
  if (sameScreen) out.column = 1;
  if (diag.capture != nullptr) {
    diag.capture->append(bytes);
  } else {
    WriteAll(2, bytes.data(), bytes.size());
  }
}

void SetDiagnosticCaptureForTesting(std::string* sink, bool asJournal, bool asSameTerminal) {
  DiagnosticState& diag = Diag();
  diag.capture = sink;
  diag.captureAsJournal = asJournal;
  diag.captureAsSameTerminal = asSameTerminal;
}

void SetOutputCaptureForTesting(std::string* sink, bool asTerminal, const std::string& codeset,
                                bool asJournal) {
  OutputState& out = Ready();
  WritePending(out);
  out.capture = sink;
  out.journal = false;
  out.foreground = 7;
  out.background = 0;
  out.coloursSent = false;
  out.coloured = false;
  out.column = 1;
  if (sink != nullptr) {
    out.terminal = asTerminal;
    out.journal = !asTerminal && asJournal;
    out.width = asTerminal ? 80 : 0;
    if (asTerminal) BuildShapes(out, codeset);
    if (out.journal) BuildShapes(out, "UTF-8");
  } else {
    out.terminal = isatty(1) == 1;
    out.journal = !out.terminal && IsJournalStream(1);
    if (out.journal) BuildShapes(out, "UTF-8");
    winsize size{};
    out.width =
        out.terminal ? (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80) : 0;
    if (out.terminal) BuildShapes(out, LocaleCodeset());
  }
}

void SetInputForTesting(const std::string* bytes) {
  In().bytes = bytes;
  In().position = 0;
}

}  // namespace ravlo
