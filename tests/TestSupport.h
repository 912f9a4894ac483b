#pragma once
// Small fixtures shared by the tests: a temporary folder that removes itself, generated input
// files with a known seed, table rows printed as their names, environment and current-folder
// guards, file permissions that bite even for root, and a program run as a child.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing {
template <class ParamType> struct TestParamInfo;
} // namespace testing

namespace testsupport {

namespace fs = std::filesystem;

// A path from the program's text form (UTF-8) and back. On Windows a path made from narrow
// text, or its string(), would take the ANSI code page instead.
inline fs::path U8Path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}
inline std::string U8Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A fresh folder below the build's test folder (or the system's), removed with everything in it.
class TempDir {
public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made only when it is not taken.
    fs::path root = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = root / ("t-" + std::to_string(random()));
      if (fs::create_directory(candidate))
        path_ = candidate;
    }
    if (path_.empty())
      throw std::runtime_error("cannot make a temporary folder");
#else
    const char* base = std::getenv("TOVRAST_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "t-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    openUp(path_);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const {
    return path_;
  }
  // The path of NAME inside the folder, as the program's text form.
  std::string file(const std::string& name) const {
    return U8Text(path_ / U8Path(name));
  }

private:
  // Gives the owner full rights on DIR and every folder below it, so that folders a test closed
  // (mode 0 or without search rights) can be emptied even by a process without the capabilities
  // that would let root ignore modes. Links are not followed.
  static void openUp(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        openUp(it->path());
#ifdef _WIN32
      else // a read-only file cannot be deleted on Windows
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
#endif
  }

  fs::path path_;
};

// Bytes 0..size-1 of a pseudo-random stream with the given seed, as an HCN file a receiver
// writes: past the first 512 bytes (the header) the bytes are Trimble packets, service packets
// of pseudo-random contents that a stream check finds whole, so that a capture made of them is
// an ordinary one without a warning. A payload of 1 to 6 bytes holds no whole packet.
inline std::vector<unsigned char> makeBytes(std::size_t size, std::uint32_t seed = 1) {
  std::vector<unsigned char> bytes(size);
  std::mt19937 gen(seed);
  for (auto& b : bytes)
    b = static_cast<unsigned char>(gen() & 0xFF);
  constexpr std::size_t header = 512, least = 7, most = 261; // a packet: 6 bytes and 1 to 255
  std::size_t at = header;
  while (size > at && size - at >= least) {
    const std::size_t left = size - at;
    std::size_t packet = left <= most ? left : most;
    if (left > most && left - most < least)
      packet = left - least;
    const std::size_t length = packet - 6;
    unsigned char* p = bytes.data() + at;
    p[0] = 0x02;                               // STX
    p[1] = 0x00;                               // status
    p[2] = 0x55;                               // RETSVDATA
    p[3] = static_cast<unsigned char>(length); // its length
    p[4] = 0x07;                               // a subtype other than an ephemeris
    unsigned sum = p[1] + p[2] + p[3];
    for (std::size_t i = 0; i < length; ++i)
      sum += p[4 + i];
    p[4 + length] = static_cast<unsigned char>(sum); // checksum
    p[5 + length] = 0x03;                            // ETX
    at += packet;
  }
  return bytes;
}

// Bytes 0..size-1 of a pseudo-random stream with the given seed, all of them: past a header
// they hold no Trimble packet.
inline std::vector<unsigned char> makeRandomBytes(std::size_t size, std::uint32_t seed = 1) {
  std::vector<unsigned char> bytes(size);
  std::mt19937 gen(seed);
  for (auto& b : bytes)
    b = static_cast<unsigned char>(gen() & 0xFF);
  return bytes;
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(U8Path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

inline void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(U8Path(path), std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifndef _WIN32
// Sets (or with nullopt removes) an environment variable and puts the old value back afterwards.
class EnvVar {
public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

#endif

// A table row prints as its name (Name or name), so that a failure names the row instead of
// dumping its bytes. A test file brings it in with `using testsupport::PrintTo;` in the namespace
// of its row types, where GoogleTest looks for it.
template <typename Row>
requires requires(const Row& r) {
  r.Name;
} || requires(const Row& r) {
  r.name;
}
void PrintTo(const Row& row, std::ostream* os) {
  if constexpr (requires { row.Name; })
    *os << row.Name;
  else
    *os << row.name;
}

// The row's name as the test's name: INSTANTIATE_TEST_SUITE_P(..., RowName<Row>).
template <typename Row> std::string RowName(const testing::TestParamInfo<Row>& info) {
  if constexpr (requires { info.param.Name; })
    return info.param.Name;
  else
    return info.param.name;
}

inline std::string ReadText(const std::string& path) {
  const auto bytes = readFile(path);
  return {bytes.begin(), bytes.end()};
}

// The names in a folder, without "." and "..".
inline std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.insert(U8Text(e.path().filename()));
  return names;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// A converter run's standard error read back: its lines without the progress lines (--verbose)
// and the completion lines; the IN and OUT of each " Copy 'IN' to 'OUT'" line; and the copy lines
// whose next line is not IN's completion (" Converted IN (").
struct ConverterErr {
  std::vector<std::string> shown;
  std::vector<std::pair<std::string, std::string>> copies;
  std::vector<std::string> uncompleted;
};

inline ConverterErr readConverterErr(const std::string& err) {
  static const std::regex progress("[0-9,]+ / [0-9,]+ bytes, [0-9]+\\.[0-9]%");
  static const std::regex copy(" Copy '(.*)' to '(.*)'");
  std::vector<std::string> lines;
  for (const std::string& line : Lines(err))
    if (!std::regex_match(line, progress))
      lines.push_back(line);
  ConverterErr run;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, copy)) {
      run.copies.emplace_back(m[1], m[2]);
      if (i + 1 >= lines.size() || lines[i + 1].rfind(" Converted " + m[1].str() + " (", 0) != 0)
        run.uncompleted.push_back(lines[i]);
    }
    if (lines[i].rfind(" Converted ", 0) != 0)
      run.shown.push_back(lines[i]);
  }
  return run;
}

// Whether Text is the completion text of a conversion of Source into Dest, their sizes as the
// text groups them: " Converted <src> (<n>)  to <dst> (<m>); <s> seconds.". The seconds vary, so
// only their form is checked: digits, Decimal and two digits.
inline bool IsCompletionText(const std::string& Text, const std::string& Source,
                             const std::string& SourceSize, const std::string& Dest,
                             const std::string& DestSize, const std::string& Decimal = ".") {
  const std::string Head =
      " Converted " + Source + " (" + SourceSize + ")  to " + Dest + " (" + DestSize + "); ";
  if (Text.rfind(Head, 0) != 0)
    return false;
  std::size_t At = Head.size();
  const auto Digits = [&Text, &At](std::size_t Least, std::size_t Most) {
    std::size_t N = 0;
    while (At < Text.size() && N < Most && Text[At] >= '0' && Text[At] <= '9') {
      ++At;
      ++N;
    }
    return N >= Least;
  };
  if (!Digits(1, Text.size()) || Text.compare(At, Decimal.size(), Decimal) != 0)
    return false;
  At += Decimal.size();
  return Digits(2, 2) && Text.compare(At, std::string::npos, " seconds.") == 0;
}

// What a capture of INPUT holds: everything after its 512-byte header.
inline std::vector<unsigned char> Payload(const std::vector<unsigned char>& input) {
  return input.size() <= 512 ? std::vector<unsigned char>{}
                             : std::vector<unsigned char>(input.begin() + 512, input.end());
}

#ifndef _WIN32
// Makes DIR the current folder for its lifetime and goes back to the previous one afterwards.
class CurrentDir {
public:
  explicit CurrentDir(const fs::path& dir)
      : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0 || ::chdir(dir.c_str()) != 0)
      throw std::runtime_error("cannot enter " + dir.string());
  }
  ~CurrentDir() {
    if (::fchdir(saved_) != 0)
      std::abort(); // every later test would run in a removed folder
    ::close(saved_);
  }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

private:
  int saved_;
};

// ---------------------------------------------------------------------------------------------
// Permissions. Root ignores file modes through a few capabilities, and CI runs the tests as root,
// so a permission test takes them away (a user without them loses nothing).

// This thread's capabilities, read and written with capget/capset.
struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};

  bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
  bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
  // Clears CAPS from the effective set, and with PERMANENTLY also from the permitted and
  // inheritable sets.
  void clear(std::initializer_list<int> caps, bool permanently) {
    for (const int cap : caps) {
      const auto bit = static_cast<std::uint32_t>(1u << (cap % 32));
      data[cap / 32].effective &= ~bit;
      if (permanently) {
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
      }
    }
  }
};

// Takes the capabilities that bypass file permissions out of this thread's effective set, so
// that permission bits bite even when the tests run as root, and puts them back afterwards.
class WithoutFileOverrides {
public:
  WithoutFileOverrides() {
    if (!saved_.read())
      return;
    Capabilities reduced = saved_;
    reduced.clear({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}, false);
    ok_ = reduced.write();
  }
  ~WithoutFileOverrides() {
    if (ok_)
      saved_.write();
  }
  WithoutFileOverrides(const WithoutFileOverrides&) = delete;
  WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;
  bool ok() const { return ok_; }

private:
  Capabilities saved_;
  bool ok_ = false;
};

// Gives up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH for good, for a child process that tests
// permissions. Also from the bounding set, so nothing run from here could get them back; this
// needs CAP_SETPCAP and is not needed when the process never had them.
inline bool DropFileOverride() {
  Capabilities caps;
  if (!caps.read())
    return false;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  caps.clear({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, true);
  return caps.write();
}

// The command-line prefix that runs a program without the capabilities that let root ignore
// permission bits; nothing for a user who has none of them.
inline std::vector<std::string> WithoutDacOverride() {
  if (geteuid() != 0)
    return {};
  return {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-all"};
}

// ---------------------------------------------------------------------------------------------
// Running a program as a child: its environment extended, its standard output and error caught
// in files, started and waited for separately so that a test can act while it runs.

// Whether the folder's file system can make files without a name (O_TMPFILE).
inline bool HasUnnamedFiles(const fs::path& Folder) {
  const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (Fd < 0)
    return false;
  ::close(Fd);
  return true;
}

// Waits for the one byte a child writes to the pipe Fds when it has reached the point a test
// chose (the fault library's pause), closing both ends: 1 when it came, 0 when the child ended
// (closing its end) before reaching it.
inline ssize_t AwaitPause(int (&Fds)[2]) {
  ::close(Fds[1]);
  char Byte = 0;
  const ssize_t Got = ::read(Fds[0], &Byte, 1);
  ::close(Fds[0]);
  return Got;
}

struct TRunResult {
  int Exit = -1; // the exit status, or 128 + the signal that ended it
  bool Signalled = false;
  std::string Out;
  std::string Err;
};

// A child process. Env entries ("NAME=value") are set on top of the test's own environment;
// KeepFd stays open in the child under its own number; ErrFd, when given, becomes its standard
// error instead of a file; PreExec runs in the child just before the program starts.
class TChild {
public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    if (Pid_ > 0) {
      kill(Pid_, SIGKILL);
      waitpid(Pid_, nullptr, 0);
    }
  }

  bool Start(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
             const std::string& Cwd, int KeepFd = -1, int ErrFd = -1,
             const std::function<void()>& PreExec = {}) {
    OutPath_ = Streams_.file("out");
    ErrPath_ = Streams_.file("err");
    std::vector<std::string> Args = Argv;
    std::vector<char*> CArgs;
    for (auto& A : Args)
      CArgs.push_back(A.data());
    CArgs.push_back(nullptr);
    Pid_ = fork();
    if (Pid_ < 0)
      return false;
    if (Pid_ == 0) {
      const int OutFd = open(OutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int ErrFile = open(ErrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int NullFd = open("/dev/null", O_RDONLY);
      if (OutFd < 0 || ErrFile < 0 || NullFd < 0 || dup2(NullFd, 0) < 0 || dup2(OutFd, 1) < 0 ||
          dup2(ErrFd >= 0 ? ErrFd : ErrFile, 2) < 0)
        _exit(120);
      for (const int Fd : {OutFd, ErrFile, NullFd, ErrFd})
        if (Fd > 2)
          close(Fd);
      if (KeepFd >= 0) {
        const int Flags = fcntl(KeepFd, F_GETFD);
        fcntl(KeepFd, F_SETFD, Flags & ~FD_CLOEXEC);
      }
      if (!Cwd.empty() && chdir(Cwd.c_str()) != 0)
        _exit(121);
      // The child's own locale, not the test's: its number texts are then ',' and '.'.
      setenv("LC_ALL", "C", 1);
      for (const std::string& E : Env) {
        const auto Eq = E.find('=');
        setenv(E.substr(0, Eq).c_str(), E.substr(Eq + 1).c_str(), 1);
      }
      if (PreExec)
        PreExec();
      execvp(CArgs[0], CArgs.data());
      _exit(122);
    }
    return true;
  }

  pid_t Pid() const { return Pid_; }

  TRunResult Finish() {
    TRunResult R;
    int Status = 0;
    pid_t Got;
    do
      Got = waitpid(Pid_, &Status, 0);
    while (Got < 0 && errno == EINTR);
    Pid_ = -1;
    if (Got < 0)
      return R;
    R.Signalled = WIFSIGNALED(Status);
    R.Exit = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    R.Out = ReadText(OutPath_);
    R.Err = ReadText(ErrPath_);
    return R;
  }

private:
  TempDir Streams_;
  std::string OutPath_, ErrPath_;
  pid_t Pid_ = -1;
};

// Runs Argv in Cwd (see TChild) and waits for it.
inline TRunResult RunChild(const std::vector<std::string>& Argv,
                           const std::vector<std::string>& Env = {}, const std::string& Cwd = {},
                           const std::function<void()>& PreExec = {}) {
  TChild C;
  if (!C.Start(Argv, Env, Cwd, -1, -1, PreExec))
    return {};
  return C.Finish();
}

#endif // !_WIN32

} // namespace testsupport
