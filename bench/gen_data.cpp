// Benchmark data: realistic callers logs and large BBS data directories.
//
//   gen_data log FILE MEGABYTES [--lf] [--match none|first|last] [--keep-name] [--no-tag]
//                [--name NAME] [--server ID]
//   gen_data dir DIR COUNT
//   gen_data append FROM TO
//
// A log holds user calls (some with e-mail addresses, so '@' is common) and network mail
// sessions of eleven networks with fifteen servers in any pairing, CR LF lines of 60 to 120
// bytes. With the defaults no line holds both VIRTUALNET and "@12 ", although about 2 % of the
// lines hold each of them, and some VIRTUALNET lines end with "@12" (no space, so no tag).
// "--match last" makes the very last line the one connection that counts, "--match first" the
// very first. "--lf" ends the lines with LF alone; such a log reads as a single line, so it
// leaves the name out entirely (there is then nothing to find and the whole file is read),
// unless "--keep-name" keeps it. "--no-tag" writes the server only where it makes no tag (last
// on its line), so that no line holds the tag.
//
// A data directory gets COUNT files of the kinds a BBS keeps (message bases, user records, file
// lists, mail packets), none of them named like NET.<id> or the callers log.
//
// "append" copies FROM to a new file TO one line (ended by LF) per write(), as a BBS appends its
// log call by call: the page cache then holds the file in single pages, as a real log's are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Small, fast and reproducible: the same arguments give the same bytes.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }
};

const char* const kFirstNames[] = {"John",  "Mary",  "Ahmed", "Olga",  "Pierre", "Keiko", "Sven",
                                   "Lucia", "Tomas", "Priya", "Frank", "Ingrid", "Wei",   "Carlos"};
const char* const kLastNames[] = {"Smith",     "Nakamura", "Kowalski", "O'Brien", "Fischer",
                                  "Lindqvist", "Moreau",   "Haddad",   "Novak",   "Okafor"};
const char* const kCities[] = {"Springfield, IL", "Tampere",      "Lyon",       "Osaka",
                               "Gdansk",          "Porto Alegre", "Leeds",      "Brno",
                               "Halifax, NS",     "Christchurch", "Tucson, AZ", "Graz"};
const char* const kActions[] = {"read mail",        "posted 2 msgs",       "downloaded 1 file",
                                "uploaded 3 files", "paged sysop",         "played door LORD",
                                "changed password", "logged off normally", "carrier lost"};
// VIRTUALNET is the network under test; the others never contain it.
const char* const kOtherNets[] = {"FIDOLINK", "ALPHANET", "SHADOWNET", "BETA-NET", "RIMENET",
                                  "DOORNET",  "INTELEC",  "WWIVLINK",  "KINETIC",  "ZNET"};
// Servers that are not 12 and whose tags do not contain "@12 ".
const char* const kOtherServers[] = {"1",   "2",   "7",   "11",  "21",  "112", "120",
                                     "123", "212", "312", "HUB", "H12", "12A", "1200"};
const char* const kSessionWords[] = {"mail session", "netmail", "echomail poll", "file request",
                                     "packet transfer"};

class LogWriter {
 public:
  LogWriter(const char* path, bool lfOnly, bool keepName, bool noTag, std::string_view name,
            std::string_view server)
      : lfOnly_(lfOnly), keepName_(keepName), noTag_(noTag), name_(name), server_(server) {
    fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd_ < 0) {
      perror(path);
      exit(1);
    }
    buffer_.reserve(kFlushAt + 256);
  }
  ~LogWriter() {
    Flush();
    close(fd_);
  }

  uint64_t written() const { return written_ + buffer_.size(); }

  // One ordinary line of 60 to 120 bytes, line end included.
  void AddLine() {
    char head[160];
    char tail[64] = "";
    int kind = random_.Below(100);
    char when[32];
    snprintf(when, sizeof when, "%02d/%02d/%02d %02d:%02d:%02d", 1 + random_.Below(12),
             1 + random_.Below(28), random_.Below(100), random_.Below(24), random_.Below(60),
             random_.Below(60));
    int node = 1 + random_.Below(8);
    if (kind < 62) {
      snprintf(head, sizeof head, "%s Node %d  %s %s, %s, %d bps, %s", when, node,
               random_.Pick(kFirstNames), random_.Pick(kLastNames), random_.Pick(kCities),
               2400 * (1 + random_.Below(14)), random_.Pick(kActions));
    } else if (kind < 70) {
      // Users give e-mail addresses too, so '@' is not rare.
      snprintf(head, sizeof head, "%s Node %d  New user %s %s <%c%s@%s.example> %s", when, node,
               random_.Pick(kFirstNames), random_.Pick(kLastNames), 'a' + random_.Below(26),
               random_.Pick(kLastNames), random_.Pick(kOtherNets), random_.Pick(kCities));
    } else {
      // A network session: any of the networks with any of the servers, except the one pair
      // that counts; sometimes the server stands last on its line, where it makes no tag.
      const int nets = static_cast<int>(sizeof kOtherNets / sizeof kOtherNets[0]) + 1;
      const int servers = static_cast<int>(sizeof kOtherServers / sizeof kOtherServers[0]) + 1;
      const int netPick = random_.Below(nets);
      const int serverPick = random_.Below(servers);
      std::string net = netPick == 0 ? name_ : kOtherNets[netPick - 1];
      std::string server = serverPick == 0 ? server_ : kOtherServers[serverPick - 1];
      if (lfOnly_ && !keepName_ && net == name_) net = "VNET-CLASSIC";
      if (noTag_ && server == server_) server = "H12";
      if (net == name_ && (server == server_ || random_.Below(10) == 0)) {
        // The server last on its line: no space after it, so no tag.
        snprintf(head, sizeof head, "%s Node %d  %s %s, %d pkts", when, node, name_.c_str(),
                 random_.Pick(kSessionWords), random_.Below(400));
        snprintf(tail, sizeof tail, " from @%s", server_.c_str());
      } else {
        snprintf(head, sizeof head, "%s Node %d  %s %s with @%s : %d pkts, %d KB", when, node,
                 net.c_str(), random_.Pick(kSessionWords), server.c_str(), random_.Below(400),
                 random_.Below(9000));
      }
    }
    // Pad with a comment between the two parts so the lengths spread over 60 to 120 bytes.
    static constexpr std::string_view kPad =
        " -- ok, no errors, session closed by remote, CRC verified, queue empty, next poll due";
    std::string line = head;
    size_t target = 58 + static_cast<size_t>(random_.Below(61)) - strlen(tail);
    if (line.size() > target) line.resize(target);
    while (line.size() < target) line += kPad.substr(0, target - line.size());
    line += tail;
    Append(line);
  }

  // The line that counts: the network and the server's tag.
  void AddMatch() {
    Append("12/20/26 04:59:58 Node 1  " + name_ + " mail session with @" + server_ +
           " : 3 pkts, 41 KB");
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;

  void Append(std::string_view text) {
    buffer_.append(text);
    if (!lfOnly_) buffer_.push_back('\r');
    buffer_.push_back('\n');
    if (buffer_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    const char* data = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
      ssize_t done = write(fd_, data, left);
      if (done <= 0) {
        perror("write");
        exit(1);
      }
      data += done;
      left -= static_cast<size_t>(done);
    }
    written_ += buffer_.size();
    buffer_.clear();
  }

  int fd_ = -1;
  bool lfOnly_;
  bool keepName_;
  bool noTag_;
  std::string name_;
  std::string server_;
  std::string buffer_;
  uint64_t written_ = 0;
  Random random_;
};

int MakeLog(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* path = argv[2];
  uint64_t bytes = static_cast<uint64_t>(strtod(argv[3], nullptr) * 1024 * 1024);
  bool lfOnly = false;
  bool matchLast = false;
  bool matchFirst = false;
  bool keepName = false;
  bool noTag = false;
  std::string name = "VIRTUALNET";
  std::string server = "12";
  for (int i = 4; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--lf") {
      lfOnly = true;
    } else if (arg == "--match" && i + 1 < argc) {
      const std::string_view where = argv[++i];
      matchLast = where == "last";
      matchFirst = where == "first";
    } else if (arg == "--keep-name") {
      keepName = true;
    } else if (arg == "--no-tag") {
      noTag = true;
    } else if (arg == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (arg == "--server" && i + 1 < argc) {
      server = argv[++i];
    } else {
      return 2;
    }
  }
  LogWriter log(path, lfOnly, keepName, noTag, name, server);
  if (matchFirst) log.AddMatch();
  uint64_t reserve = matchLast ? 128 : 0;
  while (log.written() + reserve < bytes) log.AddLine();
  if (matchLast) log.AddMatch();
  return 0;
}

int MakeDataDir(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string dir = argv[2];
  long count = strtol(argv[3], nullptr, 10);
  mkdir(dir.c_str(), 0755);
  static const char* const kPatterns[] = {"MSG%05ld.DAT",   "MSG%05ld.IDX", "USR%05ld.REC",
                                          "FILES%03ld.LST", "PKT%05ld.PKT", "D%07ld.TXT"};
  Random random;
  for (long i = 0; i < count; ++i) {
    char name[64];
    snprintf(name, sizeof name, kPatterns[i % 6], i / 6);
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      perror(path.c_str());
      return 1;
    }
    // A few bytes each, so the directory is realistic without filling the disk.
    char body[32];
    int length = snprintf(body, sizeof body, "%lu\r\n", static_cast<unsigned long>(random.Next()));
    if (write(fd, body, length) != length) {
      perror("write");
      return 1;
    }
    close(fd);
  }
  return 0;
}

int AppendLines(int argc, char** argv) {
  if (argc != 4) return 2;
  const int in = open(argv[2], O_RDONLY);
  const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror(in < 0 ? argv[2] : argv[3]);
    return 1;
  }
  std::vector<char> block(1 << 20);
  std::string line;
  for (;;) {
    const ssize_t got = read(in, block.data(), block.size());
    if (got < 0) {
      perror("read");
      return 1;
    }
    for (ssize_t i = 0; i <= got; ++i) {
      if (i < got) line += block[i];
      if ((i < got && block[i] == '\n') || (got == 0 && !line.empty())) {
        if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          perror("write");
          return 1;
        }
        line.clear();
      }
    }
    if (got == 0) break;
  }
  return close(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 2;
  if (argc >= 2 && std::string_view(argv[1]) == "log") status = MakeLog(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "dir") status = MakeDataDir(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "append") status = AppendLines(argc, argv);
  if (status == 2) {
    fprintf(stderr,
            "usage: gen_data log FILE MEGABYTES [--lf] [--match none|first|last] [--keep-name]\n"
            "                [--no-tag] [--name N] [--server S]\n"
            "       gen_data dir DIR COUNT\n"
            "       gen_data append FROM TO\n");
  }
  return status;
}
