// tovrast-convert --rinex run as a user runs it, with convbin that misbehaves: a stand-in
// convbin on PATH that writes half a file, fails, writes nothing or hangs; the real convbin on a
// full disk, on awkward file names and next to files of chosen permissions; -u keeping a pair or
// writing it again; and --check of captures named in any letter case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "uProcess.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::PrintTo;
using testsupport::RowName;

const std::string RealStream = TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin";
const std::string RealStreamWords =
    "Trimble stream: 132 GPS observation epochs (RT17), 2014-07-06 08:37:45 to 09:10:30 GPS, "
    "every 15 s; 12 ephemerides; no damage";

// An HCN file whose payload is the real stream.
Bytes RealHcn() {
  Bytes Hcn(512, 'H');
  const Bytes Stream = readFile(RealStream);
  Hcn.insert(Hcn.end(), Stream.begin(), Stream.end());
  return Hcn;
}

#define SKIP_WITHOUT_CONVBIN()                                                                     \
  if (FindProgram("convbin").empty())                                                              \
  GTEST_SKIP() << "convbin not installed (Debian package rtklib)"

// Mount namespaces need root and unshare (CI has both), and a container that allows them.
bool CanMount() {
  return geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0 &&
         RunChild({"unshare", "-m", "--propagation", "private", "true"}).Exit == 0;
}

std::vector<std::string> Convert(const std::vector<std::string>& Args) {
  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  return Argv;
}

// The names in Dir that only a run's temporaries have.
std::vector<std::string> Temporaries(const fs::path& Dir) {
  std::vector<std::string> Found;
  for (const std::string& Name : Listing(Dir))
    if (Name.starts_with(".tovrast-") || Name.ends_with(".part"))
      Found.push_back(Name);
  return Found;
}

bool HasLineStarting(const std::string& Text, const std::string& Start) {
  for (const std::string& Line : Lines(Text))
    if (Line.starts_with(Start))
      return true;
  return false;
}

std::string LineStarting(const std::string& Text, const std::string& Start) {
  for (const std::string& Line : Lines(Text))
    if (Line.starts_with(Start))
      return Line;
  return {};
}

std::uint32_t ModeOf(const std::string& Path) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) != 0)
    return 0xFFFF;
  return Info.st_mode & 07777;
}

// The state letter of process Pid from /proc ('Z' for one that ended and was not reaped), or 0
// when there is no such process.
char ProcessState(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  std::string Stat;
  std::getline(In, Stat);
  // The command name in parentheses may itself hold spaces and parentheses.
  const std::size_t Close = Stat.rfind(')');
  return Close == std::string::npos || Close + 2 >= Stat.size() ? 0 : Stat[Close + 2];
}

bool Gone(pid_t Pid) {
  const char State = ProcessState(Pid);
  return State == 0 || State == 'Z';
}

// Waits up to Limit for Pid to end; whether it did.
bool EndsWithin(pid_t Pid, std::chrono::milliseconds Limit) {
  const auto Until = std::chrono::steady_clock::now() + Limit;
  while (!Gone(Pid)) {
    if (std::chrono::steady_clock::now() > Until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The process id a stand-in convbin wrote into Path once it runs; 0 when none came in Limit.
pid_t AwaitPidFile(const std::string& Path, std::chrono::milliseconds Limit) {
  const auto Until = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    std::ifstream In(Path);
    long Pid = 0;
    if (In >> Pid && Pid > 0)
      return static_cast<pid_t>(Pid);
    if (std::chrono::steady_clock::now() > Until)
      return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A stand-in convbin in Dir/bin, to be put first on PATH. It takes the arguments the converter
// gives convbin ("-r rt17 -v VER -hm MARKER -o OBS -n NAV CAPTURE"), writes its process id to
// Dir/convbin.pid, and then runs Body with $obs, $nav and $cap set.
struct FakeConvbin {
  std::string Bin;
  std::string PidFile;

  FakeConvbin(const TempDir& Dir, const std::string& Body) {
    fs::create_directories(Dir.path() / "bin");
    Bin = Dir.file("bin");
    PidFile = Dir.file("convbin.pid");
    const std::string Script = "#!/bin/sh\n"
                               "echo $$ > '" +
                               PidFile +
                               "'\n"
                               "obs= nav=\n"
                               "while [ $# -gt 1 ]; do\n"
                               "  case $1 in\n"
                               "    -o) obs=$2; shift 2 ;;\n"
                               "    -n) nav=$2; shift 2 ;;\n"
                               "    -r|-v|-hm) shift 2 ;;\n"
                               "    *) shift ;;\n"
                               "  esac\n"
                               "done\n"
                               "cap=$1\n" +
                               Body + "\n";
    writeFile(Bin + "/convbin", Script);
    fs::permissions(Bin + "/convbin", fs::perms::owner_all | fs::perms::group_exec |
                                          fs::perms::group_read | fs::perms::others_exec |
                                          fs::perms::others_read);
  }
  std::string PathEnv() const {
    const char* Path = std::getenv("PATH");
    return "PATH=" + Bin + ":" + (Path ? Path : "/usr/bin:/bin");
  }
};

// Text with every "@NAME@" replaced by its value.
std::string Fill(std::string Text, const std::vector<std::pair<std::string, std::string>>& Values) {
  for (const auto& [Name, Value] : Values)
    for (std::size_t At; (At = Text.find("@" + Name + "@")) != std::string::npos;)
      Text.replace(At, Name.size() + 2, Value);
  return Text;
}

// ---------------------------------------------------------------------------------------------
// A convbin that fails in some way: the earlier RINEX files stay as they were.

struct BadConvbinCase {
  std::string Name;
  // The stand-in's work; @REF@ is a folder with convbin's own whole files direct.obs and
  // direct.nav, @CUT@ the length of direct.obs's first 50 epochs.
  std::string Body;
  std::string Why; // a piece of the "No RINEX" line
};

class RinexBadConvbin : public ::testing::TestWithParam<BadConvbinCase> {};

TEST_P(RinexBadConvbin, EarlierFilesKeptNothingLeft) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  fs::create_directories(Dir.path() / "work");
  fs::create_directories(Dir.path() / "ref");
  const std::string Work = Dir.file("work");
  writeFile(Dir.file("work/base.hcn"), RealHcn());

  // convbin's own files, for the stand-in to copy from.
  writeFile(Dir.file("ref/direct.rt17"), readFile(RealStream));
  const TRunResult Direct =
      RunChild({FindProgram("convbin"), "-r", "rt17", "-o", Dir.file("ref/direct.obs"), "-n",
                Dir.file("ref/direct.nav"), Dir.file("ref/direct.rt17")});
  ASSERT_EQ(Direct.Exit, 0);
  const std::string DirectObs = ReadText(Dir.file("ref/direct.obs"));
  std::size_t Cut = DirectObs.find("END OF HEADER");
  for (int Epoch = 0; Epoch <= 50 && Cut != std::string::npos; ++Epoch)
    Cut = DirectObs.find("\n>", Cut + 1);
  ASSERT_NE(Cut, std::string::npos);

  // The earlier pair, from a good run with the real convbin.
  const TRunResult First = RunChild(Convert({"--rinex", "base.hcn"}), {}, Work);
  ASSERT_EQ(First.Exit, 0) << First.Err;
  const Bytes EarlierObs = readFile(Dir.file("work/base.obs"));
  const Bytes EarlierNav = readFile(Dir.file("work/base.nav"));
  ASSERT_NE(EarlierObs, readFile(Dir.file("ref/direct.obs")));

  const FakeConvbin Fake(
      Dir, Fill(GetParam().Body, {{"REF", Dir.file("ref")}, {"CUT", std::to_string(Cut + 1)}}));
  const TRunResult R = RunChild(Convert({"--rinex", "base.hcn"}), {Fake.PathEnv()}, Work);
  EXPECT_EQ(R.Exit, 1) << R.Err;
  ASSERT_TRUE(fs::exists(Fake.PidFile)) << "the stand-in convbin never ran";
  const std::string Failure = LineStarting(R.Err, "XCopyFile: ERROR! No RINEX from '");
  EXPECT_NE(Failure.find(GetParam().Why), std::string::npos) << R.Err;
  EXPECT_FALSE(HasLineStarting(R.Err, " RINEX 3.04:")) << R.Err;
  EXPECT_TRUE(Lines(R.Err).back().ends_with("; RINEX: 0 written, 1 not written")) << R.Err;
  EXPECT_EQ(readFile(Dir.file("work/base.obs")), EarlierObs);
  EXPECT_EQ(readFile(Dir.file("work/base.nav")), EarlierNav);
  EXPECT_EQ(Listing(Dir.path() / "work"),
            (std::set<std::string>{"base.hcn", "base.cap", "base.obs", "base.nav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rinex, RinexBadConvbin,
    ::testing::Values(
        BadConvbinCase{"HalfAnObservationFile",
                       "head -c 3000 '@REF@/direct.obs' > \"$obs\"; "
                       "cat '@REF@/direct.nav' > \"$nav\"; exit 0",
                       "the observation file convbin wrote is cut off"},
        BadConvbinCase{"FewerEpochsThanTheStream",
                       "head -c @CUT@ '@REF@/direct.obs' > \"$obs\"; "
                       "cat '@REF@/direct.nav' > \"$nav\"; exit 0",
                       "holds 50 of 132 epochs"},
        BadConvbinCase{"HalfANavigationFile",
                       "cat '@REF@/direct.obs' > \"$obs\"; "
                       "head -c 1000 '@REF@/direct.nav' > \"$nav\"; exit 0",
                       "the navigation file convbin wrote is cut off"},
        BadConvbinCase{"WholeFilesButExitOne",
                       "cat '@REF@/direct.obs' > \"$obs\"; cat '@REF@/direct.nav' > \"$nav\"; "
                       "exit 1",
                       "convbin ended with status 1"},
        BadConvbinCase{"WritesNothing", "exit 0", "the observation file convbin wrote"},
        BadConvbinCase{"KilledBySignal",
                       "head -c 3000 '@REF@/direct.obs' > \"$obs\"; kill -KILL $$",
                       "convbin ended with status 137"}),
    RowName<BadConvbinCase>);

// ---------------------------------------------------------------------------------------------
// A full disk: convbin reports nothing, the files it wrote are short.

TEST(RinexFullDisk, NoRinexNamesTheFullDisk) {
  SKIP_WITHOUT_CONVBIN();
  if (!CanMount())
    GTEST_SKIP() << "needs root and unshare to mount a small tmpfs inside a private namespace";
  TempDir Dir;
  fs::create_directories(Dir.path() / "out");
  writeFile(Dir.file("base.hcn"), RealHcn());
  // 100 KiB: the capture (50 KB) fits, convbin's 90 KB observation file does not. What the
  // folder holds afterwards is copied out, since the mount goes with its namespace.
  const std::string Script =
      "D=$1; A=$2; shift 2; mount -t tmpfs -o size=100k tmpfs \"$D\" || exit 125; \"$@\"; "
      "rc=$?; mkdir -p \"$A\" && cp -a \"$D/.\" \"$A\"; exit $rc";
  std::vector<std::string> Argv{"unshare", "-m", "--propagation", "private",        "sh", "-c",
                                Script,    "sh", Dir.file("out"), Dir.file("after")};
  for (const std::string& Arg : Convert({"--rinex", "-o", "out", "base.hcn"}))
    Argv.push_back(Arg);
  const TRunResult R = RunChild(Argv, {}, U8Text(Dir.path()));
  if (R.Exit == 125)
    GTEST_SKIP() << "a tmpfs cannot be mounted here";
  EXPECT_EQ(R.Exit, 1) << R.Err;
  const std::string Failure = LineStarting(R.Err, "XCopyFile: ERROR! No RINEX from '");
  EXPECT_NE(Failure.find("No space left on device ("), std::string::npos) << R.Err;
  EXPECT_EQ(Listing(Dir.path() / "after"), std::set<std::string>{"base.cap"});
  EXPECT_EQ(readFile(Dir.file("after/base.cap")), readFile(RealStream));
}

// ---------------------------------------------------------------------------------------------
// A convbin that never ends: a signal to the converter ends it, and it ends convbin.

struct HangCase {
  std::string Name;
  int Signal;
};

class RinexHangingConvbin : public ::testing::TestWithParam<HangCase> {};

TEST_P(RinexHangingConvbin, SignalEndsConverterAndConvbin) {
  const int Signal = GetParam().Signal;
  TempDir Dir;
  fs::create_directories(Dir.path() / "work");
  const std::string Work = Dir.file("work");
  writeFile(Dir.file("work/base.hcn"), RealHcn());
  writeFile(Dir.file("work/base.obs"), std::string("earlier observations\n"));
  writeFile(Dir.file("work/base.nav"), std::string("earlier navigation\n"));
  const FakeConvbin Fake(Dir, "exec sleep 1000");

  TChild Child;
  ASSERT_TRUE(Child.Start(Convert({"--rinex", "base.hcn"}), {Fake.PathEnv()}, Work));
  const pid_t Convbin = AwaitPidFile(Fake.PidFile, std::chrono::seconds(10));
  ASSERT_GT(Convbin, 0) << "the stand-in convbin did not start within 10 s";
  ASSERT_EQ(kill(Child.Pid(), Signal), 0);
  ASSERT_TRUE(EndsWithin(Child.Pid(), std::chrono::seconds(5)))
      << "the converter still runs 5 s after the signal";
  const TRunResult R = Child.Finish();

  if (Signal == SIGKILL) {
    // The kernel ends convbin with its parent; the next run removes the temporaries left.
    EXPECT_TRUE(EndsWithin(Convbin, std::chrono::seconds(5))) << "convbin outlived the converter";
    EXPECT_FALSE(Temporaries(Dir.path() / "work").empty()) << "nothing to clear up after a kill";
    SKIP_WITHOUT_CONVBIN();
    const TRunResult Next = RunChild(Convert({"--rinex", "base.hcn"}), {}, Work);
    EXPECT_EQ(Next.Exit, 0) << Next.Err;
    EXPECT_TRUE(HasLineStarting(Next.Err, " RINEX 3.04: 'base.obs', 'base.nav'")) << Next.Err;
    EXPECT_EQ(Temporaries(Dir.path() / "work"), std::vector<std::string>{});
    return;
  }
  EXPECT_TRUE(R.Signalled) << R.Err;
  EXPECT_EQ(R.Exit, 128 + Signal) << R.Err;
  EXPECT_NE(R.Err.find("XCopyFile: ERROR! Interrupted; no RINEX from 'base.cap'"),
            std::string::npos)
      << R.Err;
  EXPECT_TRUE(Gone(Convbin)) << "convbin still runs after the converter ended";
  EXPECT_EQ(ReadText(Dir.file("work/base.obs")), "earlier observations\n");
  EXPECT_EQ(ReadText(Dir.file("work/base.nav")), "earlier navigation\n");
  EXPECT_EQ(Listing(Dir.path() / "work"),
            (std::set<std::string>{"base.hcn", "base.cap", "base.obs", "base.nav"}));
}

INSTANTIATE_TEST_SUITE_P(Rinex, RinexHangingConvbin,
                         ::testing::Values(HangCase{"Interrupt", SIGINT},
                                           HangCase{"Terminate", SIGTERM},
                                           HangCase{"Hangup", SIGHUP}, HangCase{"Kill", SIGKILL}),
                         RowName<HangCase>);

// ---------------------------------------------------------------------------------------------
// Several convbins at once (-j): a stand-in convbin that takes a while, writes what the real one
// wrote for the same stream, and logs when it starts and ends.

// A stand-in convbin in Dir/Sub for the converter's jobs. Each run appends "start NAME PID TIME"
// and, when it gets that far, "end NAME PID TIME" to Log (NAME: the capture's name without
// ".cap"; one line is one append, whole). In between it runs the shell command Wait and then Body
// with $obs, $nav, $cap and $name set; @REF@ in Body is Dir/ref, where the test puts convbin's own
// files direct.obs and direct.nav.
struct JobConvbin {
  std::string Bin;
  std::string Log;

  JobConvbin(const TempDir& Dir, const std::string& Sub, const std::string& Wait,
             const std::string& Body) {
    fs::create_directories(Dir.path() / Sub);
    Bin = Dir.file(Sub);
    Log = Dir.file(Sub + ".log");
    const std::string Script = "#!/bin/sh\n"
                               "obs= nav=\n"
                               "while [ $# -gt 1 ]; do\n"
                               "  case $1 in\n"
                               "    -o) obs=$2; shift 2 ;;\n"
                               "    -n) nav=$2; shift 2 ;;\n"
                               "    -r|-v|-hm) shift 2 ;;\n"
                               "    *) shift ;;\n"
                               "  esac\n"
                               "done\n"
                               "cap=$1\n"
                               "name=$(basename \"$cap\" .cap)\n"
                               "echo \"start $name $$ $(date +%s.%N)\" >> '" +
                               Log + "'\n" + Wait + "\n" + Fill(Body, {{"REF", Dir.file("ref")}}) +
                               "\n"
                               "echo \"end $name $$ $(date +%s.%N)\" >> '" +
                               Log + "'\n";
    writeFile(Bin + "/convbin", Script);
    fs::permissions(Bin + "/convbin", fs::perms::owner_all);
  }
  std::string PathEnv() const {
    const char* Path = std::getenv("PATH");
    return "PATH=" + Bin + ":" + (Path ? Path : "/usr/bin:/bin");
  }
  // The log's lines, each "start NAME PID TIME" or "end NAME PID TIME", split into words.
  // A line being appended may be seen without its end: only whole lines are taken.
  std::vector<std::vector<std::string>> Entries() const {
    std::vector<std::vector<std::string>> Found;
    // None before the first stand-in has started.
    if (!fs::exists(Log))
      return Found;
    for (const std::string& Line : Lines(ReadText(Log))) {
      std::vector<std::string> Words;
      std::istringstream In(Line);
      for (std::string Word; In >> Word;)
        Words.push_back(Word);
      if (Words.size() == 4)
        Found.push_back(Words);
    }
    return Found;
  }
};

// What a well-behaved convbin writes: the real one's files for the real stream.
const std::string GoodBody = "cat '@REF@/direct.obs' > \"$obs\"; cat '@REF@/direct.nav' > \"$nav\"";

// The real convbin's files for the real stream in Dir/ref, for the stand-ins to copy.
void MakeReference(const TempDir& Dir) {
  fs::create_directories(Dir.path() / "ref");
  writeFile(Dir.file("ref/direct.rt17"), readFile(RealStream));
  const TRunResult Direct =
      RunChild({FindProgram("convbin"), "-r", "rt17", "-o", Dir.file("ref/direct.obs"), "-n",
                Dir.file("ref/direct.nav"), Dir.file("ref/direct.rt17")});
  ASSERT_EQ(Direct.Exit, 0);
}

// Logs named Names in Dir/Sub, each the real stream behind a header.
std::vector<std::string> MakeLogs(const TempDir& Dir, const std::string& Sub,
                                  const std::vector<std::string>& Names) {
  fs::create_directories(Dir.path() / Sub);
  std::vector<std::string> Files;
  for (const std::string& Name : Names) {
    writeFile(Dir.file(Sub + "/" + Name + ".hcn"), RealHcn());
    Files.push_back(Name + ".hcn");
  }
  return Files;
}

// Every file in Dir with its bytes.
std::map<std::string, Bytes> Contents(const fs::path& Dir) {
  std::map<std::string, Bytes> Found;
  for (const std::string& Name : Listing(Dir))
    Found[Name] = readFile(U8Text(Dir / Name));
  return Found;
}

// Whether a convbin started before the one before it ended, by the log's order.
bool Overlapped(const std::vector<std::vector<std::string>>& Entries) {
  int Running = 0;
  for (const std::vector<std::string>& E : Entries) {
    Running += E[0] == "start" ? 1 : -1;
    if (Running > 1)
      return true;
  }
  return false;
}

// The index of the first line of Lines that starts with Start; npos when none does.
std::size_t LineIndex(const std::vector<std::string>& Lines, const std::string& Start) {
  for (std::size_t I = 0; I < Lines.size(); ++I)
    if (Lines[I].starts_with(Start))
      return I;
  return std::string::npos;
}

struct JobsCase {
  std::string Name;
  std::vector<std::string> Args; // the jobs' option
  bool Overlap;                  // convbins ran at once
};

class RinexJobs : public ::testing::TestWithParam<JobsCase> {};

TEST_P(RinexJobs, FilesAsOneJobLinesInFileOrder) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  MakeReference(Dir);
  const std::vector<std::string> Names{"a", "b", "c", "d"};
  // The same files one convbin after the other, as the run has always written them.
  const JobConvbin Quick(Dir, "quick", "true", GoodBody);
  std::vector<std::string> Args = Convert({"--rinex", "-j", "1"});
  for (const std::string& File : MakeLogs(Dir, "one", Names))
    Args.push_back(File);
  const TRunResult One = RunChild(Args, {Quick.PathEnv()}, Dir.file("one"));
  ASSERT_EQ(One.Exit, 0) << One.Err;

  // Each stand-in takes long beside a capture of this size, so that with two jobs the next
  // capture is made, and its convbin started, while the first still runs; the first file's
  // takes longest, so that later ones end before it.
  const JobConvbin Slow(Dir, "slow", "case $name in a) sleep 0.6 ;; *) sleep 0.2 ;; esac",
                        GoodBody);
  Args = Convert({"--rinex"});
  Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
  for (const std::string& File : MakeLogs(Dir, "work", Names))
    Args.push_back(File);
  const TRunResult R = RunChild(Args, {Slow.PathEnv()}, Dir.file("work"));
  EXPECT_EQ(R.Exit, 0) << R.Err;

  const std::vector<std::vector<std::string>> Entries = Slow.Entries();
  ASSERT_EQ(Entries.size(), 2 * Names.size()) << ReadText(Slow.Log);
  EXPECT_EQ(Overlapped(Entries), GetParam().Overlap) << ReadText(Slow.Log);
  // The same files, byte for byte, and the same lines (the names are relative), each file's
  // RINEX line after its completion and the RINEX lines in the order of the files.
  EXPECT_EQ(Contents(Dir.path() / "work"), Contents(Dir.path() / "one"));
  std::vector<std::string> Got = Lines(R.Err);
  std::vector<std::string> Expected = Lines(One.Err);
  std::size_t Last = 0;
  for (const std::string& Name : Names) {
    const std::size_t Done = LineIndex(Got, " Converted " + Name + ".hcn ");
    const std::size_t Rinex = LineIndex(Got, " RINEX 3.04: '" + Name + ".obs', '" + Name + ".nav'");
    ASSERT_NE(Rinex, std::string::npos) << R.Err;
    EXPECT_LT(Done, Rinex) << R.Err;
    EXPECT_GT(Rinex, Last) << R.Err;
    Last = Rinex;
  }
  EXPECT_EQ(Got.back(), "4 files: 4 converted, 0 failed; RINEX: 4 written, 0 not written");
  std::sort(Got.begin(), Got.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Got, Expected);
}

INSTANTIATE_TEST_SUITE_P(Rinex, RinexJobs,
                         ::testing::Values(JobsCase{"OneAtATime", {"-j", "1"}, false},
                                           JobsCase{"TwoAtOnce", {"-j", "2"}, true},
                                           JobsCase{"TwoAtOnceLongOption", {"--jobs=2"}, true},
                                           JobsCase{"MoreThanFiles", {"-j9"}, true}),
                         RowName<JobsCase>);

// A signal while several convbins run ends them all: no temporary is left, earlier files stay,
// and each file says its RINEX were stopped, in the order of the files.
struct JobsStopCase {
  std::string Name;
  int Signal;
  std::string Jobs;
};

class RinexJobsStop : public ::testing::TestWithParam<JobsStopCase> {};

TEST_P(RinexJobsStop, EveryConvbinEndedNothingLeft) {
  const int Signal = GetParam().Signal;
  TempDir Dir;
  const std::vector<std::string> Names{"a", "b", "c"};
  const std::vector<std::string> Files = MakeLogs(Dir, "work", Names);
  for (const std::string& Name : Names) {
    writeFile(Dir.file("work/" + Name + ".obs"), "earlier observations " + Name + "\n");
    writeFile(Dir.file("work/" + Name + ".nav"), "earlier navigation " + Name + "\n");
  }
  const JobConvbin Hang(Dir, "bin", "sleep 1000", "exit 0");
  std::vector<std::string> Args = Convert({"--rinex", "-j", GetParam().Jobs});
  Args.insert(Args.end(), Files.begin(), Files.end());
  TChild Child;
  ASSERT_TRUE(Child.Start(Args, {Hang.PathEnv()}, Dir.file("work")));
  // Every file's convbin has started: all three run at once.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Hang.Entries().size() < Names.size() && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::vector<std::string>> Started = Hang.Entries();
  ASSERT_EQ(Started.size(), Names.size()) << "the stand-ins did not all start within 10 s";
  ASSERT_EQ(kill(Child.Pid(), Signal), 0);
  ASSERT_TRUE(EndsWithin(Child.Pid(), std::chrono::seconds(5)))
      << "the converter still runs 5 s after the signal";
  const TRunResult R = Child.Finish();

  EXPECT_TRUE(R.Signalled) << R.Err;
  EXPECT_EQ(R.Exit, 128 + Signal) << R.Err;
  for (const std::vector<std::string>& E : Started)
    EXPECT_TRUE(Gone(static_cast<pid_t>(std::stol(E[2])))) << "convbin " << E[2] << " still runs";
  std::size_t Last = 0;
  for (const std::string& Name : Names) {
    const std::size_t At =
        LineIndex(Lines(R.Err), "XCopyFile: ERROR! Interrupted; no RINEX from '" + Name +
                                    ".cap', earlier files left as they were");
    ASSERT_NE(At, std::string::npos) << R.Err;
    EXPECT_GT(At, Last) << R.Err;
    Last = At;
    EXPECT_EQ(ReadText(Dir.file("work/" + Name + ".obs")), "earlier observations " + Name + "\n");
    EXPECT_EQ(ReadText(Dir.file("work/" + Name + ".nav")), "earlier navigation " + Name + "\n");
  }
  EXPECT_EQ(Lines(R.Err).back(), "3 files: 3 converted, 0 failed; RINEX: 0 written, 3 not written")
      << R.Err;
  EXPECT_EQ(Temporaries(Dir.path() / "work"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rinex, RinexJobsStop,
                         ::testing::Values(JobsStopCase{"InterruptThree", SIGINT, "3"},
                                           JobsStopCase{"TerminateThree", SIGTERM, "3"},
                                           JobsStopCase{"HangupMoreSlotsThanFiles", SIGHUP, "8"}),
                         RowName<JobsStopCase>);

// One convbin that fails among good ones: its file alone has no RINEX, said once and counted
// once, wherever it stands among the jobs.
struct JobsFailCase {
  std::string Name;
  std::string Failing; // the file whose convbin fails
  std::string Body;    // what that convbin does
  std::string Why;     // a piece of its "No RINEX" line
};

class RinexJobsFail : public ::testing::TestWithParam<JobsFailCase> {};

TEST_P(RinexJobsFail, CountedOnce) {
  SKIP_WITHOUT_CONVBIN();
  const JobsFailCase& C = GetParam();
  TempDir Dir;
  MakeReference(Dir);
  const std::vector<std::string> Names{"a", "b", "c"};
  const JobConvbin Mixed(Dir, "bin", "sleep 0.2",
                         "if [ \"$name\" = '" + C.Failing + "' ]; then " + C.Body + "; fi; " +
                             GoodBody);
  std::vector<std::string> Args = Convert({"--rinex", "-j", "2"});
  for (const std::string& File : MakeLogs(Dir, "work", Names))
    Args.push_back(File);
  const TRunResult R = RunChild(Args, {Mixed.PathEnv()}, Dir.file("work"));
  EXPECT_EQ(R.Exit, 1) << R.Err;
  std::size_t Failures = 0;
  for (const std::string& Line : Lines(R.Err))
    if (Line.starts_with("XCopyFile: ERROR! No RINEX from '")) {
      ++Failures;
      EXPECT_TRUE(Line.starts_with("XCopyFile: ERROR! No RINEX from '" + C.Failing + ".cap': "))
          << Line;
      EXPECT_NE(Line.find(C.Why), std::string::npos) << Line;
    }
  EXPECT_EQ(Failures, 1U) << R.Err;
  EXPECT_EQ(Lines(R.Err).back(), "3 files: 3 converted, 0 failed; RINEX: 2 written, 1 not written")
      << R.Err;
  std::set<std::string> Expected;
  for (const std::string& Name : Names) {
    Expected.insert({Name + ".hcn", Name + ".cap"});
    if (Name != C.Failing)
      Expected.insert({Name + ".obs", Name + ".nav"});
  }
  EXPECT_EQ(Listing(Dir.path() / "work"), Expected);
}

INSTANTIATE_TEST_SUITE_P(Rinex, RinexJobsFail,
                         ::testing::Values(JobsFailCase{"FirstEndsWithStatusOne", "a", "exit 1",
                                                        "convbin ended with status 1"},
                                           JobsFailCase{
                                               "MiddleWritesHalfAFile", "b",
                                               "head -c 3000 '@REF@/direct.obs' > \"$obs\"; "
                                               "cat '@REF@/direct.nav' > \"$nav\"; exit 0",
                                               "the observation file convbin wrote is cut off"},
                                           JobsFailCase{"LastKilled", "c", "kill -KILL $$",
                                                        "convbin ended with status 137"}),
                         RowName<JobsFailCase>);

// ---------------------------------------------------------------------------------------------
// Awkward names: the RINEX headers stay printable ASCII of at most 80 columns.

struct NameCase {
  std::string Name;
  std::string Folder; // below the test folder; empty for none
  std::string File;
  std::string Marker;
  bool Changed; // the status line says the marker was changed
};

class RinexNames : public ::testing::TestWithParam<NameCase> {};

// Every header line of the RINEX file Path, up to END OF HEADER, is printable ASCII of at most
// 80 columns; the MARKER NAME line's field, trimmed, when there is one (empty when not).
std::string ExpectValidHeader(const std::string& Path) {
  std::string Marker = "(no MARKER NAME)";
  bool Ended = false;
  int Number = 0;
  for (const std::string& Line : Lines(ReadText(Path))) {
    ++Number;
    // Columns 61 to 80 hold the line's label: a line cut short has none.
    EXPECT_LE(Line.size(), 80U) << Path << " line " << Number;
    EXPECT_GT(Line.size(), 60U) << Path << " line " << Number << " has no label: " << Line;
    for (const char C : Line)
      EXPECT_TRUE(C >= 0x20 && C < 0x7F) << Path << " line " << Number << ": byte "
                                         << static_cast<int>(static_cast<unsigned char>(C));
    const std::string Label = Line.size() > 60 ? Line.substr(60) : std::string();
    if (Label.starts_with("MARKER NAME")) {
      Marker = Line.substr(0, 60);
      Marker.erase(Marker.find_last_not_of(' ') + 1);
    }
    if (Label.starts_with("END OF HEADER")) {
      Ended = true;
      break;
    }
  }
  EXPECT_TRUE(Ended) << Path << " has no END OF HEADER";
  return Marker;
}

TEST_P(RinexNames, HeaderPrintableAsciiMarkerSaid) {
  SKIP_WITHOUT_CONVBIN();
  const NameCase& C = GetParam();
  TempDir Dir;
  const std::string Prefix = C.Folder.empty() ? std::string() : C.Folder + "/";
  if (!C.Folder.empty())
    fs::create_directories(Dir.path() / C.Folder);
  writeFile(Dir.file(Prefix + C.File), RealHcn());
  const TRunResult R =
      RunChild(Convert({"--rinex", "--", Prefix + C.File}), {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0) << R.Err;
  const std::string Base = Prefix + C.File.substr(0, C.File.size() - 4);
  ASSERT_TRUE(fs::exists(Dir.file(Base + ".obs"))) << R.Err;
  EXPECT_EQ(ExpectValidHeader(Dir.file(Base + ".obs")), C.Marker);
  ExpectValidHeader(Dir.file(Base + ".nav"));
  const std::string Status = LineStarting(R.Err, " RINEX 3.04: '");
  ASSERT_FALSE(Status.empty()) << R.Err;
  EXPECT_EQ(Status.find("(marker name '" + C.Marker +
                        "': a RINEX header holds at most 60 printable ASCII characters)") !=
                std::string::npos,
            C.Changed)
      << Status;
}

INSTANTIATE_TEST_SUITE_P(
    Rinex, RinexNames,
    ::testing::Values(NameCase{"LeadingDash", "", "-o.hcn", "-o", false},
                      NameCase{"NewlineInName", "", "nl\nx.hcn", "nl_x", true},
                      NameCase{"ByteFF", "",
                               "\xFF"
                               "ff.hcn",
                               "_ff", true},
                      NameCase{"Utf8Name", "",
                               "M\xC3\xA4"
                               "der.hcn",
                               "M_der", true},
                      NameCase{"SeventyCharacters", "", std::string(70, 'a') + ".hcn",
                               std::string(60, 'a'), true},
                      // Only the folder is not ASCII: the marker stays, convbin's own
                      // comment naming the capture must not carry the folder's bytes.
                      NameCase{"Utf8Folder", "M\xC3\xA4rz", "base.hcn", "base", false},
                      NameCase{"NewlineInFolder", "a\nb", "base.hcn", "base", false}),
    RowName<NameCase>);

// ---------------------------------------------------------------------------------------------
// Permissions, with the capabilities that let root ignore them dropped.

struct PermissionCase {
  std::string Name;
  int ObsMode;     // of an earlier base.obs; 0: none
  int CaptureMode; // of an earlier base.cap; 0: none
  bool Written;
  int ExpectedObsMode; // of base.obs and base.nav after the run
};

class RinexPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(RinexPermissions, RefusedOrModeKept) {
  SKIP_WITHOUT_CONVBIN();
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "running as root needs setpriv to drop the override capabilities";
  const PermissionCase& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), RealHcn());
  const std::string Earlier = "earlier observations\n";
  if (C.ObsMode != 0) {
    writeFile(Dir.file("base.obs"), Earlier);
    writeFile(Dir.file("base.nav"), std::string("earlier navigation\n"));
    ASSERT_EQ(::chmod(Dir.file("base.obs").c_str(), static_cast<mode_t>(C.ObsMode)), 0);
    ASSERT_EQ(::chmod(Dir.file("base.nav").c_str(), static_cast<mode_t>(C.ObsMode)), 0);
  }
  if (C.CaptureMode != 0) {
    writeFile(Dir.file("base.cap"), std::string("old capture"));
    ASSERT_EQ(::chmod(Dir.file("base.cap").c_str(), static_cast<mode_t>(C.CaptureMode)), 0);
  }
  std::vector<std::string> Argv = WithoutDacOverride();
  for (const std::string& Arg : Convert({"--rinex", "base.hcn"}))
    Argv.push_back(Arg);
  // A new file's mode under this umask differs from every mode the rows expect.
  const TRunResult R = RunChild(Argv, {}, U8Text(Dir.path()), [] { ::umask(022); });
  if (!C.Written) {
    EXPECT_EQ(R.Exit, 1) << R.Err;
    EXPECT_NE(LineStarting(R.Err, "XCopyFile: ERROR! No RINEX from 'base.cap': ")
                  .find("'base.obs': Permission denied"),
              std::string::npos)
        << R.Err;
    EXPECT_EQ(ReadText(Dir.file("base.obs")), Earlier);
    EXPECT_EQ(Temporaries(Dir.path()), std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_TRUE(ReadText(Dir.file("base.obs")).starts_with("     3.04"));
  for (const char* Name : {"base.obs", "base.nav"})
    EXPECT_EQ(ModeOf(Dir.file(Name)), static_cast<std::uint32_t>(C.ExpectedObsMode)) << Name;
}

INSTANTIATE_TEST_SUITE_P(
    Rinex, RinexPermissions,
    ::testing::Values(PermissionCase{"ReadOnlyObservationFile", 0444, 0, false, 0},
                      PermissionCase{"ReplacedKeepsItsMode", 0600, 0, true, 0600},
                      // The capture replaced keeps its own mode; new RINEX files get it.
                      PermissionCase{"NewFilesGetTheCapturesMode", 0, 0604, true, 0604}),
    RowName<PermissionCase>);

// ---------------------------------------------------------------------------------------------
// -u --rinex: a pair newer than an up-to-date capture and of the version asked is kept.

TEST(RinexUpdate, KeptThenWrittenAgainWithTheReason) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  const std::string Work = U8Text(Dir.path());
  writeFile(Dir.file("base.hcn"), RealHcn());
  // An hour old, so that the capture, which carries the log's time, is older than any RINEX.
  fs::last_write_time(Dir.path() / "base.hcn",
                      fs::last_write_time(Dir.path() / "base.hcn") - std::chrono::hours(1));

  const TRunResult First = RunChild(Convert({"--rinex", "base.hcn"}), {}, Work);
  ASSERT_EQ(First.Exit, 0) << First.Err;
  std::string Obs = ReadText(Dir.file("base.obs"));
  const std::size_t At = Obs.find("format: Trimble RT17");
  ASSERT_NE(At, std::string::npos);
  Obs[At] = 'F';
  writeFile(Dir.file("base.obs"), Obs);

  const TRunResult Second = RunChild(Convert({"-u", "--rinex", "base.hcn"}), {}, Work);
  EXPECT_EQ(Second.Exit, 0) << Second.Err;
  EXPECT_EQ(ReadText(Dir.file("base.obs")), Obs);
  EXPECT_EQ(Lines(Second.Err).back(),
            "1 file: 0 converted, 0 failed, 1 up to date; RINEX: 0 written, 1 up to date, 0 not "
            "written");

  const TRunResult Third =
      RunChild(Convert({"-u", "--rinex", "--rinex-version", "2.11", "base.hcn"}), {}, Work);
  EXPECT_EQ(Third.Exit, 0) << Third.Err;
  EXPECT_TRUE(ReadText(Dir.file("base.obs")).starts_with("     2.11"));
  EXPECT_NE(LineStarting(Third.Err, " RINEX 2.11: 'base.obs', 'base.nav'")
                .find("(written again: the earlier files were RINEX 3.04)"),
            std::string::npos)
      << Third.Err;
  EXPECT_EQ(Lines(Third.Err).back(),
            "1 file: 0 converted, 0 failed, 1 up to date; RINEX: 1 written, 0 not written");

  // Older than the capture: written again, and said so.
  for (const char* Name : {"base.obs", "base.nav"})
    fs::last_write_time(Dir.path() / Name,
                        fs::last_write_time(Dir.path() / "base.cap") - std::chrono::hours(1));
  const TRunResult Fourth =
      RunChild(Convert({"-u", "--rinex", "--rinex-version", "2.11", "base.hcn"}), {}, Work);
  EXPECT_EQ(Fourth.Exit, 0) << Fourth.Err;
  EXPECT_NE(LineStarting(Fourth.Err, " RINEX 2.11: 'base.obs', 'base.nav'")
                .find("(written again: the earlier files were older than the capture)"),
            std::string::npos)
      << Fourth.Err;
  EXPECT_EQ(Temporaries(Dir.path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// --check of a capture: whole in any letter case of ".cap".

struct CaseCase {
  std::string Name;
  std::string File;
};

class CheckCaptureName : public ::testing::TestWithParam<CaseCase> {};

TEST_P(CheckCaptureName, CheckedWhole) {
  TempDir Dir;
  writeFile(Dir.file(GetParam().File), readFile(RealStream));
  const TRunResult R = RunChild(Convert({"--check", GetParam().File}), {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(R.Out, GetParam().File + ": " + RealStreamWords + "\n");
  EXPECT_EQ(R.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Check, CheckCaptureName,
                         ::testing::Values(CaseCase{"Lower", "up.cap"}, CaseCase{"Upper", "UP.CAP"},
                                           CaseCase{"Mixed", "Up.cAp"}),
                         RowName<CaseCase>);

TEST(CheckRun, EmptyFolderChecksNothingAndFails) {
  TempDir Dir;
  fs::create_directories(Dir.path() / "empty");
  const TRunResult R = RunChild(Convert({"--check", "empty"}), {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(Lines(R.Err), (std::vector<std::string>{" No HCN files in 'empty'",
                                                    "0 files checked: 0 whole, 0 with a warning"}));
}

} // namespace
