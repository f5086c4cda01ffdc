#!/usr/bin/env bash
# Fails when an #include under src/ breaks the folder graph below, or when code outside the host
# layer (src/platform/) calls the system itself, and names the file, the line and the include or
# the call. Unit tests (*_test.cpp) stand outside both rules: they may include what they test and
# the support under tests/, and make files, processes and signals of their own. Every other file
# includes only its own folder and the folders (or single headers) its line allows; nothing
# under src/ includes from tests/.
set -u

# The allowed graph, written once: folder, then what it may include besides itself. An entry
# with a slash is one header of another folder. `main` is src/main.cpp, the program's entry.
graph='
base:
platform: base
console: base platform
logsearch: base platform
fileio: base platform logsearch
probe: base fileio
screens: base console
check: base console fileio probe app/run_state.h
editor: base console fileio probe screens app/run_state.h
app: base platform console fileio probe screens check editor
main: base app
'

# The system calls that only the host layer makes, written once, by kind. A name is a call where
# it stands alone before "(" (as `open(`, `::open(` or `std::signal(`), never as part of a longer
# name (`OpenFile(`, `reopen(`), a member (`file.close()`, `Host::read(`), in a comment or in a
# string. A `*` stands for any rest of a name.
system_calls='
file:     open openat creat read pread pread64 readv write pwrite writev close lseek stat fstat
          lstat fstatat statx access faccessat rename renameat unlink unlinkat link symlink
          readlink readlinkat mkdir rmdir chdir fchdir getcwd chmod fchmod umask fsync fdatasync
          ftruncate truncate fcntl flock dup dup2 dup3 pipe pipe2 poll mmap munmap mkstemp
          posix_fadvise posix_fallocate opendir fdopendir readdir closedir rewinddir
process:  fork vfork execve execv execvp execvpe execl execlp posix_spawn posix_spawnp
          posix_spawn_file_actions_* posix_spawnattr_* waitpid waitid wait kill killpg
          setpgid setsid getpid getppid
thread:   pthread_* sched_getaffinity sched_setaffinity
signal:   sigaction signal sigprocmask pthread_sigmask pthread_kill sigsuspend sigwait
          sigpending raise sigemptyset sigfillset sigaddset sigdelset sigismember
terminal: tcgetattr tcsetattr tcdrain tcflush tcgetpgrp tcsetpgrp cfmakeraw ioctl isatty
          ttyname
'

root=${1:-"$(dirname "$0")/.."}
cd "$root/src" || exit 1

declare -A allowed
while read -r folder rest; do
  [ -n "$folder" ] && allowed[${folder%:}]=" $rest "
done <<<"$graph"

broken=0
while IFS= read -r -d '' file; do
  case $file in
    *_test.cpp) continue ;;
    main.cpp) folder=main ;;
    */*) folder=${file%%/*} ;;
    *) folder= ;;
  esac
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "src/$file: folder '$folder' is not in the layering graph (tests/check_layering.sh)"
    broken=1
    continue
  fi
  line=0
  while IFS= read -r text; do
    line=$((line + 1))
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    target=${BASH_REMATCH[1]}
    to=${target%%/*}
    if [ "$to" = "$target" ] || [ ! -e "$target" ]; then
      echo "src/$file:$line: includes \"$target\", which is not a header under src/"
      broken=1
    elif [ "$to" != "$folder" ] && [[ ${allowed[$folder]} != *" $to "* ]] &&
      [[ ${allowed[$folder]} != *" $target "* ]]; then
      others=$(echo ${allowed[$folder]})
      echo "src/$file:$line: includes \"$target\": $folder may include ${others:-nothing} besides itself"
      broken=1
    fi
  done <"$file"
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0' | sort -z)

# The calls: every file under src/ but the host layer's and the unit tests, with comments and
# string and character literals blanked (line ends kept, so that line numbers hold).
read -r -d '' find_calls <<'PERL'
my (%kind, %pattern);
my $current;
for my $word (split " ", $ENV{SYSTEM_CALLS}) {
  if ($word =~ /^(\w+):$/) { $current = $1; next; }
  (my $pattern = quotemeta $word) =~ s/\\\*/\\w*/g;
  $pattern{$word} = $pattern;
  $kind{$word} = $current;
}
my @words = sort { length $pattern{$b} <=> length $pattern{$a} } keys %pattern;
my $names = join "|", map { $pattern{$_} } @words;
# Alone: after no name character, member access or scope; or after a bare "::" or "std::".
my $call = qr/(?:(?<![\w.>:])|(?<=::)(?<![\w:]::)|(?<=\bstd::))($names)\s*\(/;
for my $file (@ARGV) {
  open(my $in, "<", $file) or die "$file: $!";
  my $text = do { local $/; <$in> };
  close $in;
  $text =~ s{R"([^(\s]*)\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|(?<!\w)'(?:\\.|[^'\\\n])*'}
            {(my $blank = $&) =~ s/[^\n]/ /g; $blank}gse;
  my $line = 0;
  for my $code (split /\n/, $text, -1) {
    $line++;
    while ($code =~ /$call/g) {
      my $name = $1;
      my ($word) = grep { $name =~ /^$pattern{$_}$/ } @words;
      print "src/$file:$line: calls $name() ($kind{$word}): only src/platform/ calls the system\n";
    }
  }
}
PERL
command -v perl >/dev/null || {
  echo "layering check: perl is needed to find the system calls"
  exit 1
}
calls=$(set -o pipefail
  find . -type f \( -name '*.cpp' -o -name '*.h' \) ! -path './platform/*' \
  ! -name '*_test.cpp' -printf '%P\0' | sort -z |
  SYSTEM_CALLS="$system_calls" xargs -0 -r perl -e "$find_calls") || {
  echo "layering check: the search for system calls failed"
  exit 1
}
if [ -n "$calls" ]; then
  echo "$calls"
  broken=1
fi

if [ $broken -ne 0 ]; then
  echo "layering check failed: see the graph and the system calls in tests/check_layering.sh"
  exit 1
fi
echo "layering check: every include under src/ keeps to the folder graph, and only src/platform/ calls the system"
