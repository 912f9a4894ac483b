// The converter under real faults: a disk that fills up, reads and writes that fail at a chosen
// block, permissions, a read-only mount, inputs and captures of the wrong kind, signals. Every
// row checks the same promise: the input is unchanged, an older capture is unchanged, the folder
// holds nothing new (no temporary ".tovrast-*.part" file), standard error names the file and the
// reason, and the exit status is 1. The converter runs as its own program, as a user runs it.

#include <algorithm>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FaultSupport.h"
#include "TestSupport.h"

using namespace faults;
using testsupport::AwaitPause;
using testsupport::HasUnnamedFiles;
using testsupport::makeBytes;
using testsupport::Payload;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

const std::string OldCapture = "old capture";

// A count as the converter shows it under the C locale: digits grouped by ','.
std::string Grouped(std::size_t N) {
  std::string S = std::to_string(N);
  for (std::size_t At = S.size(); At > 3; At -= 3)
    S.insert(At - 3, ",");
  return S;
}

// Every status line of Err is that of Expected, but for the seconds at the end of the last, the
// completion text of a conversion of an input of InputSize bytes.
void ExpectSameTexts(const std::string& Err, const std::string& Expected, std::size_t InputSize) {
  auto L = Lines(Err);
  auto E = Lines(Expected);
  ASSERT_EQ(L.size(), E.size()) << Err;
  const std::size_t PayloadSize = InputSize > 512 ? InputSize - 512 : 0;
  const std::string Head = " Converted base.hcn (" + Grouped(InputSize) + ")  to base.cap (" +
                           Grouped(PayloadSize) + "); ";
  // The completion is the last line but for a warning after it; its seconds may differ.
  const auto Completion = std::find_if(
      L.begin(), L.end(), [](const std::string& Line) { return Line.starts_with(" Converted "); });
  ASSERT_NE(Completion, L.end()) << Err;
  const auto At = Completion - L.begin();
  EXPECT_EQ(Completion->substr(0, Head.size()), Head);
  Completion->resize(Head.size());
  E[static_cast<std::size_t>(At)].resize(Head.size());
  EXPECT_EQ(L, E);
}

// How the converter is started for a row.
enum class TWrap {
  Plain,
  Shim,       // with the fault library preloaded, set by the row's Env
  NoDac,      // without the capabilities that let root ignore permission bits
  FullDisk,   // in a folder that is a small tmpfs, in a mount namespace of its own
  ReadOnlyFs, // in a folder bind-mounted read-only, in a mount namespace of its own
};

// Mount namespaces need root (CI has it); elsewhere those rows cannot be set up.
bool CanMount() {
  return geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0;
}

// The converter's command line for a row, run in the folder Work. The namespace rows run a
// small shell script that mounts over Work, runs the converter there, and copies what the folder
// then holds to After (outside the mount, which vanishes with the namespace). The tmpfs holds
// the 1,000,000-byte input and about a fifth of its capture.
std::vector<std::string> CommandFor(TWrap Wrap, const std::string& Work, const std::string& After,
                                    const std::vector<std::string>& Args) {
  std::vector<std::string> Argv;
  if (Wrap == TWrap::NoDac)
    Argv = WithoutDacOverride();
  if (Wrap == TWrap::FullDisk || Wrap == TWrap::ReadOnlyFs) {
    const std::string Mount =
        Wrap == TWrap::FullDisk
            ? "cp -a \"$W/.\" \"$W.stage\" && mount -t tmpfs -o size=1200k tmpfs \"$W\" && "
              "cp -a \"$W.stage/.\" \"$W\" && rm -rf \"$W.stage\""
            : "mount --bind \"$W\" \"$W\" && mount -o remount,bind,ro \"$W\"";
    // The folder is entered after mounting, so that the converter sees the mount.
    const std::string Script = "W=$1; A=$2; shift 2; " + Mount +
                               " || exit 125; cd \"$W\" || exit 126; \"$@\"; rc=$?; "
                               "mkdir -p \"$A\" && cp -a \"$W/.\" \"$A\"; exit $rc";
    Argv = {"unshare", "-m", "--propagation", "private", "sh", "-c", Script, "sh", Work, After};
  }
  Argv.push_back(TOVRAST_CONVERT_EXE);
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  return Argv;
}

// ---------------------------------------------------------------------------------------------
// Faults that must end the conversion.

struct FaultCase {
  std::string Name;
  TWrap Wrap;
  std::vector<std::string> Env; // fault library settings
  // Changes the folder after base.hcn (1,000,000 bytes) and base.cap ("old capture") are in it.
  std::function<void(const fs::path& Work)> Setup;
  std::string Arg;   // the file named on the command line
  std::string Error; // the converter's last line
  bool InputStays = true;
  bool CaptureStays = true;
};

class ConverterFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ConverterFault, NothingLostNothingLeft) {
  const FaultCase& C = GetParam();
  if ((C.Wrap == TWrap::FullDisk || C.Wrap == TWrap::ReadOnlyFs) && !CanMount())
    GTEST_SKIP() << "needs root and unshare to mount inside a private namespace";
  if (C.Wrap == TWrap::NoDac && geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "running as root needs setpriv to drop the override capabilities";

  TempDir Dir;
  const fs::path Work = Dir.path() / "work";
  const fs::path After = Dir.path() / "after";
  fs::create_directory(Work);
  const auto Input = makeBytes(1000000, 61);
  writeFile((Work / "base.hcn").string(), Input);
  writeFile((Work / "base.cap").string(), OldCapture);
  if (C.Setup)
    C.Setup(Work);
  const std::set<std::string> Before = Listing(Work);

  const std::vector<std::string> Env = C.Wrap == TWrap::Shim ? ShimEnv(C.Env) : PathEnv(C.Env);
  const TRunResult R = RunChild(
      CommandFor(C.Wrap, Work.string(), After.string(), {"--verbose", C.Arg}), Env, Work.string());
  // Permissions are put back so that the folder can be looked at and removed.
  fs::permissions(Work, fs::perms::owner_all, fs::perm_options::add);

  EXPECT_EQ(R.Exit, 1) << R.Err;
  const auto L = Lines(R.Err);
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L.back(), "XCopyFile: ERROR! " + C.Error);
  const fs::path Seen = fs::exists(After) ? After : Work;
  EXPECT_EQ(Listing(Seen), Before) << "a temporary or partial file was left";
  if (C.InputStays) {
    EXPECT_EQ(readFile((Seen / "base.hcn").string()), Input);
  }
  if (C.CaptureStays) {
    EXPECT_EQ(ReadText((Seen / "base.cap").string()), OldCapture);
  }
}

// base.hcn is 1,000,000 bytes: the header read, then 40 reads and writes of payload (39 of
// 25,000 bytes and one of 24,488), then the read that finds the end.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConverterFault,
    ::testing::Values(
        FaultCase{"DiskFullMidCopy",
                  TWrap::FullDisk,
                  {},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': No space left on device"},
        FaultCase{"WriteErrorFirstBlock",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=write", "TOVRAST_FAULT_N=1",
                   "TOVRAST_FAULT_ERRNO=EIO"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': Input/output error"},
        FaultCase{"WriteErrorMiddleBlock",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=write", "TOVRAST_FAULT_N=20",
                   "TOVRAST_FAULT_ERRNO=ENOSPC"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': No space left on device"},
        FaultCase{"WriteErrorLastBlock",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=write", "TOVRAST_FAULT_N=40",
                   "TOVRAST_FAULT_ERRNO=EDQUOT"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': Disk quota exceeded"},
        FaultCase{"ShortWriteThenNoSpace",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=write", "TOVRAST_FAULT_N=7",
                   "TOVRAST_FAULT_ACTION=short", "TOVRAST_FAULT_ERRNO=ENOSPC"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': No space left on device"},
        FaultCase{"WriteBackErrorAtClose",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=close", "TOVRAST_FAULT_N=1",
                   "TOVRAST_FAULT_ERRNO=EIO"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': Input/output error"},
        // The same faults on the named temporary, where files without a name cannot be made.
        FaultCase{"WriteErrorMiddleBlockNamedTemporary",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=write", "TOVRAST_FAULT_N=20",
                   "TOVRAST_FAULT_ERRNO=ENOSPC", "TOVRAST_FAULT_NO_TMPFILE=1"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': No space left on device"},
        FaultCase{"WriteBackErrorAtCloseNamedTemporary",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=close", "TOVRAST_FAULT_N=1",
                   "TOVRAST_FAULT_ERRNO=EIO", "TOVRAST_FAULT_NO_TMPFILE=1"},
                  {},
                  "base.hcn",
                  "Cannot write 'base.cap': Input/output error"},
        FaultCase{"ReadErrorInHeader",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.hcn", "TOVRAST_FAULT_OP=read", "TOVRAST_FAULT_N=1"},
                  {},
                  "base.hcn",
                  "Cannot read 'base.hcn': Input/output error"},
        FaultCase{"ReadErrorFirstBlock",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.hcn", "TOVRAST_FAULT_OP=read", "TOVRAST_FAULT_N=2"},
                  {},
                  "base.hcn",
                  "Cannot read 'base.hcn': Input/output error"},
        FaultCase{"ReadErrorMiddleBlock",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.hcn", "TOVRAST_FAULT_OP=read", "TOVRAST_FAULT_N=21"},
                  {},
                  "base.hcn",
                  "Cannot read 'base.hcn': Input/output error"},
        FaultCase{"ReadErrorLastBlock",
                  TWrap::Shim,
                  {"TOVRAST_FAULT_SUFFIX=.hcn", "TOVRAST_FAULT_OP=read", "TOVRAST_FAULT_N=41"},
                  {},
                  "base.hcn",
                  "Cannot read 'base.hcn': Input/output error"},
        FaultCase{"UnreadableSource",
                  TWrap::NoDac,
                  {},
                  [](const fs::path& W) { fs::permissions(W / "base.hcn", fs::perms::none); },
                  "base.hcn",
                  "Cannot open 'base.hcn': Permission denied"},
        FaultCase{"ReadOnlyFolder",
                  TWrap::NoDac,
                  {},
                  [](const fs::path& W) {
                    fs::permissions(W, fs::perms::owner_all | fs::perms::owner_write,
                                    fs::perm_options::remove);
                    fs::permissions(W, fs::perms::owner_read | fs::perms::owner_exec,
                                    fs::perm_options::add);
                  },
                  "base.hcn",
                  "Cannot create 'base.cap': Permission denied"},
        FaultCase{"ReadOnlyMount",
                  TWrap::ReadOnlyFs,
                  {},
                  {},
                  "base.hcn",
                  "Cannot create 'base.cap': Read-only file system"},
        FaultCase{"CaptureNameIsFolder",
                  TWrap::Plain,
                  {},
                  [](const fs::path& W) {
                    fs::remove(W / "base.cap");
                    fs::create_directory(W / "base.cap");
                  },
                  "base.hcn",
                  "Cannot create 'base.cap': Is a directory",
                  true,
                  false},
        // A capture name that is a link is refused, wherever it points (this row's text used to
        // tell of the missing target, when links were followed).
        FaultCase{"CaptureNameIsDanglingLink",
                  TWrap::Plain,
                  {},
                  [](const fs::path& W) {
                    fs::remove(W / "base.cap");
                    fs::create_symlink("gone.cap", W / "base.cap");
                  },
                  "base.hcn",
                  "Cannot create 'base.cap': it is a symbolic link",
                  true,
                  false},
        // Planted in a folder others may write to, pointing at a file of the user's.
        FaultCase{"CaptureNameIsPlantedLink",
                  TWrap::Plain,
                  {},
                  [](const fs::path& W) {
                    fs::permissions(W, fs::perms::all | fs::perms::sticky_bit);
                    writeFile((W / "mine.txt").string(), OldCapture);
                    fs::remove(W / "base.cap");
                    fs::create_symlink(W / "mine.txt", W / "base.cap");
                  },
                  "base.hcn",
                  "Cannot create 'base.cap': it is a symbolic link"},
        // A capture its mode bits protect from the user is left alone, as an open for writing
        // would refuse it; so is one that is private to another user.
        FaultCase{"ReadOnlyCapture",
                  TWrap::NoDac,
                  {},
                  [](const fs::path& W) {
                    fs::permissions(W / "base.cap", fs::perms::owner_read | fs::perms::group_read |
                                                        fs::perms::others_read);
                  },
                  "base.hcn",
                  "Cannot create 'base.cap': Permission denied"},
        FaultCase{"OthersPrivateCapture",
                  TWrap::NoDac,
                  {},
                  [](const fs::path& W) {
                    fs::permissions(W, fs::perms::all | fs::perms::sticky_bit);
                    if (geteuid() == 0) {
                      ASSERT_EQ(chown((W / "base.cap").c_str(), 4321, 4321), 0);
                    }
                    fs::permissions(W / "base.cap",
                                    geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write
                                                   : fs::perms::owner_read);
                  },
                  "base.hcn",
                  "Cannot create 'base.cap': Permission denied"},
        FaultCase{"SourceIsDanglingLink",
                  TWrap::Plain,
                  {},
                  [](const fs::path& W) { fs::create_symlink("gone.hcn", W / "link.hcn"); },
                  "link.hcn",
                  "Missing source file link.hcn"},
        FaultCase{"SourceIsFifo",
                  TWrap::Plain,
                  {},
                  [](const fs::path& W) { ASSERT_EQ(mkfifo((W / "pipe.hcn").c_str(), 0644), 0); },
                  "pipe.hcn",
                  "Missing source file pipe.hcn"},
        FaultCase{
            "SourceDeleted", TWrap::Plain, {}, {}, "gone.hcn", "Missing source file gone.hcn"},
        // 255 bytes is the longest name the usual file systems take; the capture's name,
        // four bytes longer, is not.
        FaultCase{"CaptureNameTooLong",
                  TWrap::Plain,
                  {},
                  [](const fs::path& W) {
                    writeFile((W / std::string(255, 'n')).string(), makeBytes(3000, 62));
                  },
                  std::string(255, 'n'),
                  "Cannot create '" + std::string(255, 'n') + ".cap': File name too long"}),
    RowName<FaultCase>);

// ---------------------------------------------------------------------------------------------
// Awkward but valid names and inputs that change while they are read: the capture is exact.

struct GoodCase {
  std::string Name;
  std::string File;              // the input's name
  std::vector<std::string> Args; // before the file name
  std::vector<std::string> Env;  // fault library settings; empty: none
  std::size_t Appended = 0;      // bytes another writer adds while the input is read
  std::string Shown = {};        // the name as standard error shows it, when not File itself
};

class ConverterGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ConverterGood, CaptureIsThePayload) {
  const GoodCase& C = GetParam();
  TempDir Dir;
  auto Input = makeBytes(100000, 63);
  writeFile(Dir.file(C.File), Input);
  // What the other writer adds goes on with whole packets, as a receiver's log grows.
  auto Extra = makeBytes(C.Appended + 512, 64);
  Extra.erase(Extra.begin(), Extra.begin() + 512);
  std::vector<std::string> Env;
  if (C.Appended > 0) {
    writeFile(Dir.file("extra.bin"), Extra);
    Env = C.Env;
    Env.push_back("TOVRAST_FAULT_APPEND_FILE=" + Dir.file("extra.bin"));
    Env = ShimEnv(Env);
  } else {
    Env = PathEnv(Env);
  }
  const std::set<std::string> Before = Listing(Dir.path());

  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE};
  Argv.insert(Argv.end(), C.Args.begin(), C.Args.end());
  Argv.push_back(C.File);
  const TRunResult R = RunChild(Argv, Env, Dir.path().string());

  EXPECT_EQ(R.Exit, 0) << R.Err;
  const std::string Capture = C.File.substr(0, C.File.rfind('.')) + ".cap";
  std::set<std::string> Expected = Before;
  Expected.insert(Capture);
  EXPECT_EQ(Listing(Dir.path()), Expected);
  Input.insert(Input.end(), Extra.begin(), Extra.end());
  EXPECT_EQ(readFile(Dir.file(C.File)), Input) << "the input holds what was written to it";
  EXPECT_EQ(readFile(Dir.file(Capture)), Payload(Input));
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  const std::string Shown = C.Shown.empty() ? C.File : C.Shown;
  const std::string ShownCapture = Shown.substr(0, Shown.rfind('.')) + ".cap";
  EXPECT_EQ(L[0], " Copy '" + Shown + "' to '" + ShownCapture + "'");
  const std::string Head = " Converted " + Shown + " (" + Grouped(Input.size()) + ")  to " +
                           ShownCapture + " (" + Grouped(Input.size() - 512) + "); ";
  EXPECT_EQ(L[1].substr(0, Head.size()), Head);
}

// 100,000 bytes give 4 payload reads (3 full, 1 short) after the header read. Another writer
// appending before the last of them makes it full, so the copy goes on to the new end.
INSTANTIATE_TEST_SUITE_P(
    Names, ConverterGood,
    ::testing::Values(
        GoodCase{"Utf8Name",
                 "Mess\xC3\xBC"
                 "ng \xE5\x8C\x97\xE4\xBA\xAC.hcn",
                 {},
                 {},
                 0},
        // Converted exactly; its bytes that are not UTF-8 are shown escaped (this
        // row once expected them raw, which lets a name send a terminal anything).
        GoodCase{"InvalidUtf8Name", "bad\xFF\xFE\x80.hcn", {}, {}, 0, "bad\\xff\\xfe\\x80.hcn"},
        GoodCase{"Spaces", "base line  1 .hcn", {}, {}, 0},
        GoodCase{"LeadingDashAfterDoubleDash", "-x.hcn", {"--"}, {}, 0},
        GoodCase{"AppendedDuringCopy",
                 "grow.hcn",
                 {},
                 {"TOVRAST_FAULT_SUFFIX=.hcn", "TOVRAST_FAULT_APPEND_AT=5"},
                 60000}),
    RowName<GoodCase>);

// ---------------------------------------------------------------------------------------------
// Reads that return less than asked before the end of the file, as FUSE, network file systems
// and /proc may: every block is filled by reading on, so the capture is whole and the texts are
// exactly those of an ordinary file.

struct ShortReadCase {
  std::string Name;
  long Max; // bytes a read returns at most
};

class ConverterShortReads : public ::testing::TestWithParam<ShortReadCase> {};

TEST_P(ConverterShortReads, WholeCaptureSameTexts) {
  TempDir Dir;
  const auto Input = makeBytes(1000512, 67); // a payload of 1,000,000 bytes
  writeFile(Dir.file("base.hcn"), Input);
  const TRunResult Plain =
      RunChild({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"}, PathEnv({}), Dir.path().string());
  ASSERT_EQ(Plain.Exit, 0) << Plain.Err;
  fs::remove(Dir.path() / "base.cap");

  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"},
               ShimEnv({"TOVRAST_FAULT_SUFFIX=.hcn",
                        "TOVRAST_FAULT_READ_MAX=" + std::to_string(GetParam().Max)}),
               Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
  // the copy text, 40 full blocks, the empty read at the end, done
  ASSERT_EQ(Lines(R.Err).size(), 43u) << R.Err;
  ExpectSameTexts(R.Err, Plain.Err, 1000512);
}

INSTANTIATE_TEST_SUITE_P(Reads, ConverterShortReads,
                         ::testing::Values(ShortReadCase{"AtMost16KiB", 16384},
                                           ShortReadCase{"AtMost4KiB", 4096},
                                           ShortReadCase{"AtMost7Bytes", 7}),
                         RowName<ShortReadCase>);

// ---------------------------------------------------------------------------------------------
// The in-kernel copy refused, failed, short or empty at a chosen call: the conversion goes on
// with read and write from where the kernel stopped, and the capture and every text are those
// of a conversion by read and write alone. The calls ask for 1, 2, 4, 8, 16 and 32 blocks while
// they are quick, so a 1,000,000-byte payload (40 blocks) takes six calls and a seventh that
// finds the end.

struct CopyFaultCase {
  std::string Name;
  std::vector<std::string> Env; // the fault at a copy_file_range call
};

class ConverterCopyFallback : public ::testing::TestWithParam<CopyFaultCase> {};

TEST_P(ConverterCopyFallback, WholeCaptureSameTexts) {
  TempDir Dir;
  const auto Input = makeBytes(1000512, 71);
  writeFile(Dir.file("base.hcn"), Input);
  const TRunResult ReadWrite =
      RunChild({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"},
               ShimEnv({"TOVRAST_FAULT_COPY=refuse"}), Dir.path().string());
  ASSERT_EQ(ReadWrite.Exit, 0) << ReadWrite.Err;
  fs::remove(Dir.path() / "base.cap");

  std::vector<std::string> Env = GetParam().Env;
  Env.emplace_back("TOVRAST_FAULT_SUFFIX=.hcn");
  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"}, ShimEnv(Env), Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
  ExpectSameTexts(R.Err, ReadWrite.Err, Input.size());
}

std::vector<CopyFaultCase> CopyFaultRows() {
  std::vector<CopyFaultCase> Rows;
  for (const auto& [Call, N] : {std::pair{"First", "1"}, std::pair{"Middle", "3"},
                                std::pair{"Last", "6"}, std::pair{"AtTheEnd", "7"}}) {
    for (const char* Errno : {"EXDEV", "ENOSYS", "EOPNOTSUPP", "EINVAL", "EBADF", "EIO", "ENOSPC"})
      Rows.push_back({std::string(Errno) + "At" + Call + "Call",
                      {"TOVRAST_FAULT_OP=copy", std::string("TOVRAST_FAULT_N=") + N,
                       std::string("TOVRAST_FAULT_ERRNO=") + Errno}});
    for (const char* Action : {"short", "nothing"})
      Rows.push_back(
          {std::string(Action == std::string("short") ? "Short" : "Nothing") + "At" + Call + "Call",
           {"TOVRAST_FAULT_OP=copy", std::string("TOVRAST_FAULT_N=") + N,
            std::string("TOVRAST_FAULT_ACTION=") + Action}});
  }
  // A file system that hands out little per call: every call copies less than asked.
  Rows.push_back({"EveryCallShort4KiB", {"TOVRAST_FAULT_READ_MAX=4096"}});
  Rows.push_back({"EveryCallShort7Bytes", {"TOVRAST_FAULT_READ_MAX=7"}});
  return Rows;
}

INSTANTIATE_TEST_SUITE_P(Copies, ConverterCopyFallback, ::testing::ValuesIn(CopyFaultRows()),
                         RowName<CopyFaultCase>);

// ---------------------------------------------------------------------------------------------
// The texts of the in-kernel copy and of read and write, side by side, over sizes around the
// header, the block and the first calls (1 block, then 2, then 4): every line the same.

struct PathSizeCase {
  std::string Name;
  std::size_t Size; // of the input, header included
};

class ConverterPaths : public ::testing::TestWithParam<PathSizeCase> {};

TEST_P(ConverterPaths, SameTextsSameCapture) {
  TempDir Dir;
  const auto Input = makeBytes(GetParam().Size, 73);
  writeFile(Dir.file("base.hcn"), Input);
  std::string Texts[2];
  // A log shorter than its header is refused alike on both paths, with nothing written.
  const bool Refused = GetParam().Size < 512;
  for (int Path = 0; Path < 2; ++Path) {
    const TRunResult R = RunChild({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"},
                                  Path == 0 ? PathEnv({}) : ShimEnv({"TOVRAST_FAULT_COPY=refuse"}),
                                  Dir.path().string());
    ASSERT_EQ(R.Exit, Refused ? 1 : 0) << R.Err;
    if (Refused) {
      EXPECT_FALSE(fs::exists(Dir.path() / "base.cap"));
    } else {
      EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
      fs::remove(Dir.path() / "base.cap");
    }
    Texts[Path] = R.Err;
  }
  if (Refused)
    EXPECT_EQ(Texts[0], Texts[1]);
  else
    ExpectSameTexts(Texts[0], Texts[1], Input.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ConverterPaths,
    ::testing::Values(PathSizeCase{"Empty", 0}, PathSizeCase{"HeaderLessOne", 511},
                      PathSizeCase{"HeaderOnly", 512}, PathSizeCase{"OneByte", 513},
                      PathSizeCase{"OneBlock", 25512}, PathSizeCase{"OneBlockAndOne", 25513},
                      PathSizeCase{"TwoCallsLessOne", 512 + 75000 - 1},
                      PathSizeCase{"TwoCalls", 512 + 75000},
                      PathSizeCase{"TwoCallsAndOne", 512 + 75000 + 1},
                      PathSizeCase{"ThreeCalls", 512 + 175000},
                      PathSizeCase{"SeveralCallsAndSome", 512 + 2000000 + 7},
                      PathSizeCase{"MultipleOfTheBlock", 512 + 250000}),
    RowName<PathSizeCase>);

// ---------------------------------------------------------------------------------------------
// Conversions on a FUSE mount (a small passthrough file system built with the tests) that has no
// in-kernel copy of its own, or hands out short reads: the capture is whole and exact, and the
// texts are those of the same conversion on an ordinary folder. Every wait is bounded: the mount
// and the converter run under timeout(1).

struct FuseCase {
  std::string Name;
  std::vector<std::string> Options; // tovrast_passfs's own
};

class ConverterOnFuse : public ::testing::TestWithParam<FuseCase> {};

TEST_P(ConverterOnFuse, WholeCaptureSameTexts) {
#ifndef TOVRAST_PASSFS
  GTEST_SKIP() << "the test file system was not built: libfuse3-dev (pkg-config fuse3) is missing";
#else
  if (access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "/dev/fuse is missing or not open to this user, so nothing can be mounted";
  if (access("/usr/bin/fusermount3", X_OK) != 0 && access("/bin/fusermount3", X_OK) != 0)
    GTEST_SKIP() << "fusermount3 (package fuse3) is missing, so a mount cannot be undone";
  TempDir Dir;
  const fs::path Source = Dir.path() / "source";
  const fs::path Mount = Dir.path() / "mount";
  fs::create_directories(Source);
  fs::create_directories(Mount);
  const auto Input = makeBytes(1000512, 79);
  writeFile((Source / "base.hcn").string(), Input);

  // The reference: the same file converted in an ordinary folder, with read and write.
  const TRunResult Plain = RunChild({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"},
                                    ShimEnv({"TOVRAST_FAULT_COPY=refuse"}), Source.string());
  ASSERT_EQ(Plain.Exit, 0) << Plain.Err;
  fs::remove(Source / "base.cap");

  std::vector<std::string> Argv = {"timeout",       "-k",          "5", "30", TOVRAST_PASSFS,
                                   Source.string(), Mount.string()};
  Argv.insert(Argv.end(), GetParam().Options.begin(), GetParam().Options.end());
  const TRunResult Mounted = RunChild(Argv);
  if (Mounted.Exit != 0 && geteuid() != 0)
    GTEST_SKIP() << "this user may not mount a FUSE file system: " << Mounted.Err;
  ASSERT_EQ(Mounted.Exit, 0) << Mounted.Err;
  struct TUnmount {
    fs::path Where;
    ~TUnmount() {
      RunChild({"timeout", "-k", "5", "30", "fusermount3", "-u", "-z", Where.string()});
    }
  } Unmount{Mount};

  const TRunResult R =
      RunChild({"timeout", "-k", "5", "60", TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"},
               PathEnv({}), Mount.string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile((Source / "base.cap").string()), Payload(Input));
  EXPECT_EQ(Listing(Source), (std::set<std::string>{"base.hcn", "base.cap"}));
  ExpectSameTexts(R.Err, Plain.Err, Input.size());
#endif
}

INSTANTIATE_TEST_SUITE_P(Fuse, ConverterOnFuse,
                         ::testing::Values(FuseCase{"NoInKernelCopy", {"--no-copy"}},
                                           FuseCase{"ReadsOfAtMost4KiB", {"--short=4096"}},
                                           FuseCase{"ReadsOfAtMost7Bytes", {"--short=7"}},
                                           FuseCase{"NoInKernelCopyShortReads",
                                                    {"--no-copy", "--short=4096"}}),
                         RowName<FuseCase>);

// ---------------------------------------------------------------------------------------------
// The converter ended by SIGKILL (or a power loss) in the middle of a copy, which it cannot
// clean up after: where the file system makes files without a name, nothing of the capture
// remains, and an older capture is as it was.

struct KillCase {
  std::string Name;
  std::string Op; // the call of the capture's file the converter is killed in
  int At;
};

class ConverterKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(ConverterKilled, LeavesNothing) {
  const KillCase& C = GetParam();
  TempDir Dir;
  if (!HasUnnamedFiles(Dir.path()))
    GTEST_SKIP() << "the test folder's file system cannot make files without a name";
  const auto Input = makeBytes(1000000, 68);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("base.cap"), OldCapture);
  const std::set<std::string> Before = Listing(Dir.path());

  int Fds[2];
  ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  TChild Child;
  ASSERT_TRUE(
      Child.Start({TOVRAST_CONVERT_EXE, "base.hcn"},
                  ShimEnv({"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=" + C.Op,
                           "TOVRAST_FAULT_N=" + std::to_string(C.At), "TOVRAST_FAULT_ACTION=pause",
                           "TOVRAST_FAULT_NOTIFY_FD=" + std::to_string(Fds[1])}),
                  Dir.path().string(), Fds[1]));
  const ssize_t Got = AwaitPause(Fds);
  ASSERT_EQ(Got, 1) << "the converter never reached the chosen call";
  ASSERT_EQ(kill(Child.Pid(), SIGKILL), 0);
  const TRunResult R = Child.Finish();

  EXPECT_TRUE(R.Signalled);
  EXPECT_EQ(Listing(Dir.path()), Before) << "a temporary or partial file was left";
  EXPECT_EQ(ReadText(Dir.file("base.cap")), OldCapture);
  EXPECT_EQ(readFile(Dir.file("base.hcn")), Input);
}

INSTANTIATE_TEST_SUITE_P(Kills, ConverterKilled,
                         ::testing::Values(KillCase{"FirstWrite", "write", 1},
                                           KillCase{"MiddleWrite", "write", 20},
                                           KillCase{"LastWrite", "write", 40}),
                         RowName<KillCase>);

// ---------------------------------------------------------------------------------------------
// The capture's folder renamed or removed while the converter writes into it, which is then
// stopped: no temporary is left in the folder under its new name, named or not.

struct MovedCase {
  std::string Name;
  bool Named;  // files without a name cannot be made, so the temporary has a name
  bool Remove; // the folder is removed instead of renamed (it can be only while it is empty)
};

class ConverterFolderMoved : public ::testing::TestWithParam<MovedCase> {};

TEST_P(ConverterFolderMoved, NoTemporaryLeft) {
  const MovedCase& C = GetParam();
  TempDir Dir;
  if (!C.Named && !HasUnnamedFiles(Dir.path()))
    GTEST_SKIP() << "the test folder's file system cannot make files without a name";
  const auto Input = makeBytes(1000000, 69);
  writeFile(Dir.file("base.hcn"), Input);
  fs::create_directory(Dir.path() / "caps");

  int Fds[2];
  ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  std::vector<std::string> Env{"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_OP=write",
                               "TOVRAST_FAULT_N=20", "TOVRAST_FAULT_ACTION=pause",
                               "TOVRAST_FAULT_NOTIFY_FD=" + std::to_string(Fds[1])};
  if (C.Named)
    Env.push_back("TOVRAST_FAULT_NO_TMPFILE=1");
  TChild Child;
  ASSERT_TRUE(Child.Start({TOVRAST_CONVERT_EXE, "-o", "caps", "base.hcn"}, ShimEnv(Env),
                          Dir.path().string(), Fds[1]));
  const ssize_t Got = AwaitPause(Fds);
  ASSERT_EQ(Got, 1) << "the converter never reached the chosen call";
  if (C.Remove) {
    EXPECT_EQ(rmdir(Dir.file("caps").c_str()), 0) << "the folder holds a temporary";
  } else {
    EXPECT_EQ(rename(Dir.file("caps").c_str(), Dir.file("moved").c_str()), 0);
  }
  ASSERT_EQ(kill(Child.Pid(), SIGTERM), 0);
  const TRunResult R = Child.Finish();

  EXPECT_NE(R.Exit, 0) << R.Err;
  const std::set<std::string> Expected =
      C.Remove ? std::set<std::string>{"base.hcn"} : std::set<std::string>{"base.hcn", "moved"};
  EXPECT_EQ(Listing(Dir.path()), Expected);
  if (!C.Remove) {
    EXPECT_EQ(Listing(Dir.path() / "moved"), std::set<std::string>{})
        << "a temporary was left in the renamed folder";
  }
  EXPECT_EQ(readFile(Dir.file("base.hcn")), Input);
}

INSTANTIATE_TEST_SUITE_P(Folders, ConverterFolderMoved,
                         ::testing::Values(MovedCase{"RenamedNamedTemporary", true, false},
                                           MovedCase{"RenamedUnnamedTemporary", false, false},
                                           MovedCase{"RemovedUnnamedTemporary", false, true}),
                         RowName<MovedCase>);

// ---------------------------------------------------------------------------------------------
// A signal that asks the converter to end, arriving at a known point of the run: the fault
// library stops the converter inside a read or write, tells the test through a pipe, and goes
// on once the signal has been handled. During a copy, the conversion stops after the block,
// removes its temporary file and reports; between two files (while the first one's completion
// text is being written), the first capture stays. Either way a later file on the command line
// is not begun, and the converter then ends by the signal itself, so that a calling shell sees
// 128 + n and stops its loop or "&&" list. (These rows once expected exit status 1 and no
// signal: that let "for f in *.hcn; do tovrast-convert $f; done" run on after Ctrl+C.)

struct SignalCase {
  std::string Name;
  int Signal;
  std::string Follow; // what the fault library watches: ".hcn", ".part", or "stderr"
  std::string Op;     // the call it waits in: read or write
  int At;             // which call of that kind
  bool SecondFile;    // a second input follows on the command line
  int Then = 0;       // a second signal sent right after the first
};

// Starts the converter in Dir with the fault library pausing at the At-th call Op on the files
// it follows (Follow: a name's ending, or "stderr"), and returns once it waits there.
void StartPaused(TChild& Child, const std::string& Follow, const std::string& Op, int At,
                 const std::vector<std::string>& Argv, const std::string& Dir) {
  int Fds[2];
  ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  ASSERT_TRUE(Child.Start(
      Argv,
      ShimEnv({Follow == "stderr" ? "TOVRAST_FAULT_FD=2" : "TOVRAST_FAULT_SUFFIX=" + Follow,
               "TOVRAST_FAULT_OP=" + Op, "TOVRAST_FAULT_N=" + std::to_string(At),
               "TOVRAST_FAULT_ACTION=pause", "TOVRAST_FAULT_NOTIFY_FD=" + std::to_string(Fds[1])}),
      Dir, Fds[1]));
  // A converter that ended before reaching the point closes the pipe: the read then gives 0.
  const ssize_t Got = AwaitPause(Fds);
  ASSERT_EQ(Got, 1) << "the converter never reached the chosen call";
}

class ConverterSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ConverterSignal, StopsRemovesTemporaryEndsBySignal) {
  const SignalCase& C = GetParam();
  TempDir Dir;
  const auto Input = makeBytes(1000000, 65);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("base.cap"), OldCapture);
  if (C.SecondFile)
    writeFile(Dir.file("next.hcn"), Input);
  const std::set<std::string> Before = Listing(Dir.path());

  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE, "base.hcn"};
  if (C.SecondFile)
    Argv.push_back("next.hcn");
  TChild Child;
  ASSERT_NO_FATAL_FAILURE(StartPaused(Child, C.Follow, C.Op, C.At, Argv, Dir.path().string()));
  ASSERT_EQ(kill(Child.Pid(), C.Signal), 0);
  if (C.Then != 0) {
    ASSERT_EQ(kill(Child.Pid(), C.Then), 0);
  }
  const TRunResult R = Child.Finish();

  // A broken pipe alone stops the run as a failure (exit 1); it is not a request to end.
  if (C.Signal == SIGPIPE) {
    EXPECT_FALSE(R.Signalled) << "ended by signal " << R.Exit - 128;
    EXPECT_EQ(R.Exit, 1) << R.Err;
  } else {
    EXPECT_TRUE(R.Signalled) << "exit status " << R.Exit << "\n" << R.Err;
    EXPECT_EQ(R.Exit, 128 + C.Signal) << R.Err;
  }
  const auto L = Lines(R.Err);
  // A signal between two files is reported with the file the run stopped before.
  ASSERT_EQ(L.size(), C.Follow == "stderr" ? 3u : 2u) << R.Err;
  EXPECT_EQ(L[0], " Copy 'base.hcn' to 'base.cap'");
  EXPECT_EQ(Listing(Dir.path()), Before) << "a temporary or partial file was left";
  EXPECT_EQ(readFile(Dir.file("base.hcn")), Input);
  if (C.Follow == "stderr") {
    // Reported as converted before the signal came: the capture stays.
    EXPECT_EQ(L[1].rfind(" Converted base.hcn (1,000,000)  to base.cap (999,488); ", 0), 0u)
        << L[1];
    EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
    EXPECT_EQ(L[2], "XCopyFile: ERROR! Interrupted before 'next.hcn'");
  } else {
    EXPECT_EQ(L[1], "XCopyFile: ERROR! Interrupted; 'base.cap' left as it was");
    EXPECT_EQ(ReadText(Dir.file("base.cap")), OldCapture);
  }
}

// Standard error (not a terminal, no --verbose) gets two writes per file: the copy text and the
// final text. The second one is where the first file is done and the next not yet begun.
INSTANTIATE_TEST_SUITE_P(
    Signals, ConverterSignal,
    ::testing::Values(SignalCase{"TermInFirstWrite", SIGTERM, ".part", "write", 1, false},
                      SignalCase{"TermInMiddleWrite", SIGTERM, ".part", "write", 20, false},
                      SignalCase{"TermInLastWrite", SIGTERM, ".part", "write", 40, false},
                      SignalCase{"TermInHeaderRead", SIGTERM, ".hcn", "read", 1, false},
                      SignalCase{"IntInMiddleRead", SIGINT, ".hcn", "read", 20, false},
                      SignalCase{"HupInMiddleWrite", SIGHUP, ".part", "write", 20, false},
                      SignalCase{"TermSkipsLaterFiles", SIGTERM, ".part", "write", 3, true},
                      SignalCase{"IntBetweenFiles", SIGINT, "stderr", "write", 2, true},
                      SignalCase{"TermBetweenFiles", SIGTERM, "stderr", "write", 2, true},
                      SignalCase{"HupBetweenFiles", SIGHUP, "stderr", "write", 2, true},
                      // Once exit status 0, with the second file never begun.
                      SignalCase{"BrokenPipeBetweenFiles", SIGPIPE, "stderr", "write", 2, true},
                      // After Ctrl+C the reader of a pipe is often gone too; the interrupt
                      // still decides how the converter ends.
                      SignalCase{"IntThenBrokenPipe", SIGINT, ".part", "write", 20, false,
                                 SIGPIPE}),
    RowName<SignalCase>);

// A signal in a run over a folder of many files: the run stops as above, and its last line
// counts every file it was given, those the signal left not converted included (the stopped
// one, whose capture was left as it was, and those not reached, also in a folder not yet
// scanned). The file being converted is paused in its input's open, or between two files in
// the last one's completion text.

constexpr int FolderFiles = 1200;

// The name of the folder's I-th input, "d/f0000.hcn" on.
std::string FolderInput(int I) {
  const std::string N = std::to_string(I);
  return "d/f" + std::string(4 - N.size(), '0') + N + ".hcn";
}

std::string CaptureOf(const std::string& Input) {
  return Input.substr(0, Input.size() - 4) + ".cap";
}

struct FolderSignalCase {
  std::string Name;
  int Signal;
  std::vector<std::string> Args; // "d" holds FolderFiles inputs, "a.hcn" is beside it
  int UpToDate;                  // the folder's first inputs whose captures are up to date
  std::string Follow;            // where the fault library pauses, as for StartPaused
  std::string Op;
  int At;
  std::vector<std::string> Converted; // the inputs converted before the signal
  std::vector<std::string> Tail;      // the lines after their two each
};

class ConverterSignalFolder : public ::testing::TestWithParam<FolderSignalCase> {};

TEST_P(ConverterSignalFolder, CountsEveryFileOfTheRun) {
  const FolderSignalCase& C = GetParam();
  TempDir Dir;
  fs::create_directory(Dir.path() / "d");
  const auto Input = makeBytes(520, 70);
  writeFile(Dir.file("a.hcn"), Input);
  for (int I = 0; I < FolderFiles; ++I)
    writeFile(Dir.file(FolderInput(I)), Input);
  std::vector<std::string> Ready{TOVRAST_CONVERT_EXE};
  for (int I = 0; I < C.UpToDate; ++I)
    Ready.push_back(FolderInput(I));
  if (C.UpToDate > 0) {
    ASSERT_EQ(RunChild(Ready, PathEnv({}), Dir.path().string()).Exit, 0);
  }
  std::set<std::string> Expected = Listing(Dir.path());
  std::set<std::string> ExpectedInD = Listing(Dir.path() / "d");
  for (const std::string& Converted : C.Converted) {
    const fs::path Capture = fs::path(CaptureOf(Converted));
    (Capture.has_parent_path() ? ExpectedInD : Expected).insert(Capture.filename().string());
  }

  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE};
  Argv.insert(Argv.end(), C.Args.begin(), C.Args.end());
  TChild Child;
  ASSERT_NO_FATAL_FAILURE(StartPaused(Child, C.Follow, C.Op, C.At, Argv, Dir.path().string()));
  ASSERT_EQ(kill(Child.Pid(), C.Signal), 0);
  const TRunResult R = Child.Finish();

  EXPECT_TRUE(R.Signalled) << "exit status " << R.Exit << "\n" << R.Err;
  EXPECT_EQ(R.Exit, 128 + C.Signal) << R.Err;
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2 * C.Converted.size() + C.Tail.size()) << R.Err;
  for (std::size_t I = 0; I < C.Converted.size(); ++I)
    EXPECT_EQ(L[2 * I], " Copy '" + C.Converted[I] + "' to '" + CaptureOf(C.Converted[I]) + "'");
  EXPECT_EQ(std::vector<std::string>(L.end() - static_cast<std::ptrdiff_t>(C.Tail.size()), L.end()),
            C.Tail);
  EXPECT_EQ(Listing(Dir.path()), Expected) << "a temporary or partial file was left";
  EXPECT_EQ(Listing(Dir.path() / "d"), ExpectedInD) << "a temporary or partial file was left";
  for (const std::string& Converted : C.Converted)
    EXPECT_EQ(readFile(Dir.file(CaptureOf(Converted))), Payload(Input)) << Converted;
}

const std::string StoppedIn = "XCopyFile: ERROR! Interrupted; ";
const std::string StoppedBefore = "XCopyFile: ERROR! Interrupted before ";

// Standard error gets the copy text and the final text of each file converted; a skipped one
// shows nothing. Only the inputs are opened by their names, one open each.
INSTANTIATE_TEST_SUITE_P(
    Signals, ConverterSignalFolder,
    ::testing::Values(
        FolderSignalCase{"IntMidFile",
                         SIGINT,
                         {"d"},
                         0,
                         ".hcn",
                         "open",
                         3,
                         {FolderInput(0), FolderInput(1)},
                         {" Copy 'd/f0002.hcn' to 'd/f0002.cap'",
                          StoppedIn + "'d/f0002.cap' left as it was",
                          "1,200 files: 2 converted, 0 failed, 1,198 not converted"}},
        FolderSignalCase{"IntBetweenFiles",
                         SIGINT,
                         {"d"},
                         0,
                         "stderr",
                         "write",
                         4,
                         {FolderInput(0), FolderInput(1)},
                         {StoppedBefore + "'d/f0002.hcn'",
                          "1,200 files: 2 converted, 0 failed, 1,198 not converted"}},
        FolderSignalCase{"UpdateIntMidFile",
                         SIGINT,
                         {"-u", "d"},
                         5,
                         ".hcn",
                         "open",
                         1,
                         {},
                         {" Copy 'd/f0005.hcn' to 'd/f0005.cap'",
                          StoppedIn + "'d/f0005.cap' left as it was",
                          "1,200 files: 0 converted, 0 failed, 5 up to date, 1,195 not converted"}},
        FolderSignalCase{"UpdateTermBetweenFiles",
                         SIGTERM,
                         {"-u", "d"},
                         5,
                         "stderr",
                         "write",
                         2,
                         {FolderInput(5)},
                         {StoppedBefore + "'d/f0006.hcn'",
                          "1,200 files: 1 converted, 0 failed, 5 up to date, 1,194 not converted"}},
        // The folder after the file is not reached: it is scanned for the count alone, and the
        // run ends with the summary it would have ended with.
        FolderSignalCase{"FileThenFolderIntMidFile",
                         SIGINT,
                         {"a.hcn", "d"},
                         0,
                         ".hcn",
                         "open",
                         1,
                         {},
                         {" Copy 'a.hcn' to 'a.cap'", StoppedIn + "'a.cap' left as it was",
                          "1,201 files: 0 converted, 0 failed, 1,201 not converted"}},
        FolderSignalCase{"FileThenFolderHupBetweenFiles",
                         SIGHUP,
                         {"a.hcn", "d"},
                         0,
                         "stderr",
                         "write",
                         2,
                         {"a.hcn"},
                         {StoppedBefore + "'d/f0000.hcn'",
                          "1,201 files: 1 converted, 0 failed, 1,200 not converted"}},
        // After the last file nothing was left unconverted: no line says so, but the converter
        // still ends by the signal.
        FolderSignalCase{
            "IntAfterLastFile", SIGINT, {"a.hcn"}, 0, "stderr", "write", 2, {"a.hcn"}, {}}),
    RowName<FolderSignalCase>);

// A hangup the converter was started to ignore ("nohup tovrast-convert ...") stays ignored: the
// run goes on and converts every file. The fault library's wait ends on a SIGUSR1 that the
// converter never sees.
TEST(ConverterSignal, HangupIgnoredUnderNohup) {
  TempDir Dir;
  const auto Input = makeBytes(1000000, 67);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("next.hcn"), Input);
  TChild Child;
  ASSERT_NO_FATAL_FAILURE(StartPaused(Child, ".part", "write", 20,
                                      {"nohup", TOVRAST_CONVERT_EXE, "base.hcn", "next.hcn"},
                                      Dir.path().string()));
  ASSERT_EQ(kill(Child.Pid(), SIGHUP), 0);
  ASSERT_EQ(kill(Child.Pid(), SIGUSR1), 0);
  const TRunResult R = Child.Finish();
  EXPECT_FALSE(R.Signalled) << "ended by signal " << R.Exit - 128;
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(readFile(Dir.file("next.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path()),
            (std::set<std::string>{"base.hcn", "base.cap", "next.hcn", "next.cap"}));
}

// Standard error piped into a reader that has gone away ("tovrast-convert --verbose x.hcn 2>&1 |
// head -1"): the first status line meets a broken pipe. That must stop the conversion cleanly,
// not end the program with its temporary file left behind.
TEST(ConverterSignal, BrokenPipeOnStandardError) {
  TempDir Dir;
  const auto Input = makeBytes(1000000, 66);
  writeFile(Dir.file("base.hcn"), Input);
  writeFile(Dir.file("base.cap"), OldCapture);
  const std::set<std::string> Before = Listing(Dir.path());
  int Fds[2];
  ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  close(Fds[0]);
  TChild Child;
  ASSERT_TRUE(Child.Start({TOVRAST_CONVERT_EXE, "--verbose", "base.hcn"}, PathEnv({}),
                          Dir.path().string(), -1, Fds[1]));
  close(Fds[1]);
  const TRunResult R = Child.Finish();
  EXPECT_FALSE(R.Signalled) << "ended by signal " << R.Exit - 128;
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(Listing(Dir.path()), Before) << "a temporary or partial file was left";
  EXPECT_EQ(ReadText(Dir.file("base.cap")), OldCapture);
  EXPECT_EQ(readFile(Dir.file("base.hcn")), Input);
}

// Standard output whose close reports an error (a quota, or a network file system's deferred
// write error): the help, version or header text may not have arrived, so the converter says so
// and exits 1. (Failed writes are tried in test_cli with /dev/full and a pipe without a reader;
// the C library's own writes to standard output do not pass through the fault library.)
struct OutputCase {
  std::string Name;
  std::vector<std::string> Args;
  std::string Errno; // what the close of descriptor 1 reports
  std::string Error; // the converter's only line on standard error
};

class ConverterOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ConverterOutput, CloseErrorReported) {
  const OutputCase& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(2000, 68));
  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE};
  Argv.insert(Argv.end(), C.Args.begin(), C.Args.end());
  const TRunResult R = RunChild(Argv,
                                ShimEnv({"TOVRAST_FAULT_FD=1", "TOVRAST_FAULT_OP=close",
                                         "TOVRAST_FAULT_N=1", "TOVRAST_FAULT_ERRNO=" + C.Errno}),
                                Dir.path().string());
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(R.Err, C.Error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConverterOutput,
    ::testing::Values(
        OutputCase{"Help", {"--help"}, "EIO", "tovrast-convert: write error: Input/output error"},
        OutputCase{
            "Version", {"--version"}, "EIO", "tovrast-convert: write error: Input/output error"},
        OutputCase{"Header",
                   {"--header", "base.hcn"},
                   "EDQUOT",
                   "tovrast-convert: write error: Disk quota exceeded"}),
    RowName<OutputCase>);

// A header that cannot be read: its reason on standard error, nothing on standard output.
TEST(ConverterHeader, ReadErrorNamesTheFileAndTheReason) {
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(2000, 68));
  const TRunResult R = RunChild({TOVRAST_CONVERT_EXE, "--header", "base.hcn"},
                                ShimEnv({"TOVRAST_FAULT_SUFFIX=.hcn", "TOVRAST_FAULT_OP=read",
                                         "TOVRAST_FAULT_N=1", "TOVRAST_FAULT_ERRNO=EIO"}),
                                Dir.path().string());
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "Cannot read 'base.hcn': Input/output error\n");
}

// ---------------------------------------------------------------------------------------------
// An input past 4 GiB: exact 64-bit sizes, progress figures and completion text, and marker
// bytes at the right offsets. The input is sparse; the fault library turns the capture's runs of
// zero bytes into holes, so the test needs neither gigabytes of disk nor of memory. Reading 4 GiB
// takes long under the sanitizers, so it runs in the plain build only.
TEST(ConverterLarge, InputPastFourGiB) {
#ifdef TOVRAST_SANITIZED
  GTEST_SKIP() << "too slow under the sanitizers; the release build runs it";
#endif
  TempDir Dir;
  const std::int64_t Size = (std::int64_t{1} << 32) + 512 + 100003; // 4,295,067,811
  const std::string Source = Dir.file("big.hcn");
  const std::vector<std::int64_t> Marks{512, (std::int64_t{1} << 32) + 5, Size - 1};
  {
    const int Fd = open(Source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(ftruncate(Fd, Size), 0);
    for (const std::int64_t At : Marks)
      ASSERT_EQ(pwrite(Fd, "M", 1, At), 1);
    close(Fd);
  }
  const TRunResult R = RunChild({TOVRAST_CONVERT_EXE, "--verbose", "big.hcn"},
                                ShimEnv({"TOVRAST_FAULT_SUFFIX=.part", "TOVRAST_FAULT_SPARSE=1"}),
                                Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err.substr(R.Err.size() > 2000 ? R.Err.size() - 2000 : 0);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"big.hcn", "big.cap"}));

  // 171,802 full blocks and one of 17,299 bytes; then the warning that a stream of zeros holds
  // no Trimble packets.
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 171806u);
  EXPECT_TRUE(L.back().starts_with(" Warning: 'big.cap': no Trimble data; ")) << L.back();
  EXPECT_EQ(L[0], " Copy 'big.hcn' to 'big.cap'");
  EXPECT_EQ(L[1], "25,000 / 4,295,067,811 bytes, 0.0%");
  EXPECT_EQ(L[85900], "2,147,500,000 / 4,295,067,811 bytes, 50.0%");
  EXPECT_EQ(L[171799], "4,294,975,000 / 4,295,067,811 bytes, 100.0%");
  EXPECT_EQ(L[171803], "4,295,067,299 / 4,295,067,811 bytes, 100.0%");
  const std::string Head = " Converted big.hcn (4,295,067,811)  to big.cap (4,295,067,299); ";
  EXPECT_EQ(L[171804].substr(0, Head.size()), Head);
  EXPECT_TRUE(
      std::regex_match(L[171804].substr(Head.size()), std::regex("[0-9]+\\.[0-9]{2} seconds\\.")))
      << L[171804];

  const int Fd = open(Dir.file("big.cap").c_str(), O_RDONLY);
  ASSERT_GE(Fd, 0);
  struct stat St {};
  ASSERT_EQ(fstat(Fd, &St), 0);
  EXPECT_EQ(St.st_size, Size - 512);
  for (const std::int64_t At : Marks) {
    char Around[3] = {1, 1, 1};
    const std::int64_t From = At - 512 - 1;
    if (From < 0) {
      ASSERT_EQ(pread(Fd, Around + 1, 2, 0), 2);
      Around[0] = 0;
    } else {
      ASSERT_EQ(pread(Fd, Around, At - 512 + 1 < St.st_size ? 3 : 2, From),
                At - 512 + 1 < St.st_size ? 3 : 2);
      if (At - 512 + 1 >= St.st_size)
        Around[2] = 0;
    }
    EXPECT_EQ(std::string(Around, 3), std::string("\0M\0", 3)) << "marker at input offset " << At;
  }
  close(Fd);
}

} // namespace
