// The capture conversion: bytes written, status texts in order, and the failure cases that must
// leave no partial capture behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Conversion.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

const TFormatSettings Odd{"~", "?"};
const TFormatSettings English{",", "."};

// The texts a conversion hands to its status function, and the order in which status texts
// and the idle calls came.
struct TRecorder {
  std::vector<std::string> Texts;
  std::vector<std::string> Events;
  TStatusProc Stat() {
    return [this](const std::string& S) {
      Texts.push_back(S);
      Events.push_back("stat " + S);
    };
  }
  TIdleProc Idle() {
    return [this] { Events.push_back("idle"); };
  }
};

std::set<std::string> Listing(const fs::path& Dir) {
  std::set<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir))
    Names.insert(E.path().filename().string());
  return Names;
}

std::vector<unsigned char> BytesOf(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

std::vector<unsigned char> Payload(const std::vector<unsigned char>& Input) {
  if (Input.size() <= HeaderSize)
    return {};
  return {Input.begin() + HeaderSize, Input.end()};
}

// Digits grouped from the right with Sep, written out independently of the code under test.
std::string Grouped(std::uint64_t V, const std::string& Sep) {
  std::string Digits = std::to_string(V);
  std::string Out;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0)
      Out += Sep;
    Out += Digits[I];
  }
  return Out;
}

// The completion text up to its seconds figure, which varies; the rest is checked for shape.
void ExpectCompletion(const std::string& Text, const std::string& Source, const std::string& Dest,
                      const std::string& SourceSize, const std::string& DestSize,
                      const TFormatSettings& Settings) {
  const std::string Head =
      " Converted " + Source + " (" + SourceSize + ")  to " + Dest + " (" + DestSize + "); ";
  ASSERT_EQ(Text.substr(0, Head.size()), Head);
  const std::regex Tail("[0-9]+" + std::string("\\") + Settings.DecimalSeparator +
                        "[0-9][0-9] seconds\\.");
  EXPECT_TRUE(std::regex_match(Text.substr(Head.size()), Tail)) << Text;
}

// The progress texts of an input whose payload is a whole number of 25,000-byte blocks plus a
// rest, when every percentage is exact to one decimal (1,000,000 bytes: 2.5% per block).
std::vector<std::string> MillionByteProgress(const TFormatSettings& S) {
  std::vector<std::string> Lines;
  for (int K = 1; K <= 39; ++K)
    Lines.push_back(Grouped(25000u * K, S.ThousandSeparator) + " / 1" + S.ThousandSeparator +
                    "000" + S.ThousandSeparator + "000 bytes, " + std::to_string(K * 25 / 10) +
                    S.DecimalSeparator + std::to_string(K * 25 % 10) + "%");
  Lines.push_back("999" + S.ThousandSeparator + "488 / 1" + S.ThousandSeparator + "000" +
                  S.ThousandSeparator + "000 bytes, 99" + S.DecimalSeparator + "9%");
  return Lines;
}

// ---------------------------------------------------------------------------------------------
// Inputs of several sizes: the capture holds exactly the payload, and the status texts come
// one by one as the window's status line would get them.

struct SizeCase {
  std::string Name;
  std::size_t Size;
  TFormatSettings Settings;
  std::vector<std::string> Progress;
  std::string SourceSizeText;
  std::string DestSizeText;
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const SizeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class ConversionSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ConversionSizes, WritesPayloadAndStatusTexts) {
  const SizeCase& C = GetParam();
  TempDir Dir;
  const std::string Source = Dir.file("base.hcn");
  const std::string Dest = Dir.file("base.cap");
  const auto Input = makeBytes(C.Size, static_cast<std::uint32_t>(C.Size));
  writeFile(Source, Input);

  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, Dest, R.Stat(), R.Idle(), C.Settings));

  EXPECT_EQ(readFile(Dest), Payload(Input));
  ASSERT_EQ(R.Texts.size(), C.Progress.size() + 2);
  EXPECT_EQ(R.Texts.front(), " Copy '" + Source + "' to '" + Dest + "'");
  for (std::size_t I = 0; I < C.Progress.size(); ++I)
    EXPECT_EQ(R.Texts[I + 1], C.Progress[I]) << "progress text " << I;
  ExpectCompletion(R.Texts.back(), Source, Dest, C.SourceSizeText, C.DestSizeText, C.Settings);

  // Pending events run after each block's write and before its progress text.
  std::vector<std::string> Expected{"stat " + R.Texts.front()};
  for (const auto& P : C.Progress) {
    Expected.push_back("idle");
    Expected.push_back("stat " + P);
  }
  Expected.push_back("stat " + R.Texts.back());
  EXPECT_EQ(R.Events, Expected);

  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConversionSizes,
    ::testing::Values(SizeCase{"HeaderOnly512", 512, Odd, {"0 / 512 bytes, 0?0%"}, "512", "0"},
                      SizeCase{"Short100", 100, Odd, {"0 / 100 bytes, 0?0%"}, "100", "0"},
                      SizeCase{"Empty", 0, Odd, {"0 / 0 bytes, 0?0%"}, "0", "0"},
                      SizeCase{"OneBlockExactly25512",
                               25512,
                               Odd,
                               {"25~000 / 25~512 bytes, 98?0%", "25~000 / 25~512 bytes, 98?0%"},
                               "25~512",
                               "25~000"},
                      SizeCase{"TwoBlocksExactly50512",
                               50512,
                               English,
                               {"25,000 / 50,512 bytes, 49.5%", "50,000 / 50,512 bytes, 99.0%",
                                "50,000 / 50,512 bytes, 99.0%"},
                               "50,512",
                               "50,000"},
                      SizeCase{"Million", 1000000, Odd, MillionByteProgress(Odd), "1~000~000",
                               "999~488"},
                      SizeCase{"MillionEnglish", 1000000, English, MillionByteProgress(English),
                               "1,000,000", "999,488"}),
    [](const auto& Info) { return Info.param.Name; });

// A 2,000,000-byte input ends at 100.0% only through rounding the last share (99.97%).
TEST(Conversion, LastShareRoundsToHundred) {
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(2000000, 7));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  ASSERT_EQ(R.Texts.size(), 80u + 2u);
  EXPECT_EQ(R.Texts[79], "1~975~000 / 2~000~000 bytes, 98?8%");
  EXPECT_EQ(R.Texts[80], "1~999~488 / 2~000~000 bytes, 100?0%");
}

// ---------------------------------------------------------------------------------------------
// Capture names: only the last extension is replaced, and a dot in a folder name is no
// extension.

struct NameCase {
  std::string Name;
  std::string Folder; // below the temporary folder, made first; may be empty
  std::string Input;
  std::string Capture;
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const NameCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CaptureNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CaptureNames, ConvertsBesideTheInput) {
  const NameCase& C = GetParam();
  TempDir Dir;
  if (!C.Folder.empty())
    fs::create_directories(Dir.path() / C.Folder);
  const std::string Source = Dir.file(C.Input);
  const auto Input = makeBytes(3000, 3);
  writeFile(Source, Input);

  EXPECT_EQ(CaptureFileName(Source), Dir.file(C.Capture));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Source, CaptureFileName(Source), R.Stat(), {}, Odd));
  EXPECT_EQ(readFile(Dir.file(C.Capture)), Payload(Input));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureNames,
    ::testing::Values(NameCase{"TwoDotsInName", "", "base.day2.hcn", "base.day2.cap"},
                      NameCase{"DottedFolderNoExtension", "logs.d", "logs.d/base",
                               "logs.d/base.cap"},
                      NameCase{"UpperCaseExtension", "", "BASE.HCN", "BASE.cap"}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Sources that are not there as regular files: one error text, nothing created.

struct MissingCase {
  std::string Name;
  std::string Source;                       // below the temporary folder; "" stays empty
  std::function<void(const TempDir&)> Make; // what stands at Source, if anything
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const MissingCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class MissingSource : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingSource, ReportsAndCreatesNothing) {
  const MissingCase& C = GetParam();
  TempDir Dir;
  if (C.Make)
    C.Make(Dir);
  const std::string Source = C.Source.empty() ? std::string() : Dir.file(C.Source);
  const auto Before = Listing(Dir.path());

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Source, Source.empty() ? Dir.file("x.cap") : CaptureFileName(Source),
                         R.Stat(), R.Idle(), Odd));
  EXPECT_EQ(R.Texts, std::vector<std::string>{"XCopyFile: ERROR! Missing source file " + Source});
  EXPECT_EQ(Listing(Dir.path()), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MissingSource,
    ::testing::Values(MissingCase{"NoSuchFile", "none.hcn", {}}, MissingCase{"EmptyName", "", {}},
                      MissingCase{
                          "Folder", "dir.hcn",
                          [](const TempDir& D) { fs::create_directory(D.file("dir.hcn")); }},
                      MissingCase{"Fifo", "pipe.hcn",
                                  [](const TempDir& D) {
                                    ASSERT_EQ(mkfifo(D.file("pipe.hcn").c_str(), 0644), 0);
                                  }},
                      MissingCase{"DanglingLink", "link.hcn",
                                  [](const TempDir& D) {
                                    fs::create_symlink(D.file("gone.hcn"), D.file("link.hcn"));
                                  }}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Destinations that cannot or must not be written: refused before the copy text, with nothing
// written and the source untouched.

struct RefusalCase {
  std::string Name;
  std::string Source;                              // below the temporary folder
  std::function<std::string(const TempDir&)> Dest; // makes what it needs, returns Dest
  std::string Reason;                              // expected at the end of the error text
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const RefusalCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class DestRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DestRefused, NothingWritten) {
  const RefusalCase& C = GetParam();
  TempDir Dir;
  const std::string Source = Dir.file(C.Source);
  const auto Input = makeBytes(60000, 11);
  writeFile(Source, Input);
  const std::string Dest = C.Dest(Dir);
  const auto Before = Listing(Dir.path());

  TRecorder R;
  EXPECT_FALSE(XCopyFile(Source, Dest, R.Stat(), R.Idle(), Odd));
  ASSERT_EQ(R.Texts.size(), 1u) << "no copy text before a refusal";
  const std::string& Text = R.Texts.front();
  EXPECT_EQ(Text.rfind("XCopyFile: ERROR! ", 0), 0u) << Text;
  EXPECT_NE(Text.find(C.Reason), std::string::npos) << Text;
  // The text names Dest, or for a folder that cannot be made, Dest's folder.
  EXPECT_NE(Text.find(fs::path(Dest).parent_path().string()), std::string::npos) << Text;
  EXPECT_TRUE(R.Events.size() == 1) << "no block was copied";
  EXPECT_EQ(readFile(Source), Input);
  EXPECT_EQ(Listing(Dir.path()), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Dests, DestRefused,
    ::testing::Values(
        RefusalCase{"SourceAlreadyCap", "base.cap",
                    [](const TempDir& D) { return CaptureFileName(D.file("base.cap")); },
                    "Cannot copy '"},
        RefusalCase{"SymlinkToSource", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_symlink("base.hcn", D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "': they are the same file"},
        RefusalCase{"HardLinkToSource", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_hard_link(D.file("base.hcn"), D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "': they are the same file"},
        RefusalCase{"DestIsFolder", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_directory(D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "base.cap': Is a directory"},
        RefusalCase{"DanglingLinkDest", "base.hcn",
                    [](const TempDir& D) {
                      fs::create_symlink("nowhere/x.cap", D.file("base.cap"));
                      return D.file("base.cap");
                    },
                    "base.cap': it is a link to a file that does not exist"},
        RefusalCase{"NameTooLong", "base.hcn",
                    [](const TempDir& D) { return D.file(std::string(300, 'n') + ".cap"); },
                    ".cap': File name too long"},
        RefusalCase{"FolderPartIsFile", "base.hcn",
                    [](const TempDir& D) {
                      writeFile(D.file("plain"), std::string("x"));
                      return D.file("plain/sub/base.cap");
                    },
                    "base.cap': Not a directory"},
        // procfs refuses new folders, so the missing folder cannot be made.
        RefusalCase{"FolderCannotBeMade", "base.hcn",
                    [](const TempDir&) { return std::string("/proc/tovrast-none/base.cap"); },
                    "Cannot make folder '/proc/tovrast-none/': "}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// The finished capture gets the permissions of a newly created file, whatever an older capture
// had, and never the 0600 of a private temporary.

class UmaskGuard {
public:
  explicit UmaskGuard(mode_t Mask) : Old_(umask(Mask)) {}
  ~UmaskGuard() { umask(Old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
  mode_t Old_;
};

struct ModeCase {
  std::string Name;
  mode_t Umask;
  bool OldCapture; // an older capture of mode 0600 stands in the way
  mode_t Expected;
};

// Rows print as their names, so that the test list stays readable.
void PrintTo(const ModeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CaptureMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CaptureMode, FollowsUmask) {
  const ModeCase& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(1000, 5));
  if (C.OldCapture) {
    writeFile(Dir.file("a.cap"), std::string("old"));
    ASSERT_EQ(chmod(Dir.file("a.cap").c_str(), 0600), 0);
  }
  UmaskGuard Guard(C.Umask);
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  struct stat St {};
  ASSERT_EQ(stat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, CaptureMode,
                         ::testing::Values(ModeCase{"Umask022", 022, false, 0644},
                                           ModeCase{"Umask002", 002, false, 0664},
                                           ModeCase{"Umask077", 077, false, 0600},
                                           ModeCase{"Umask022OverOld0600", 022, true, 0644}),
                         [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------

TEST(Conversion, ExistingLongerCaptureReplacedWhole) {
  TempDir Dir;
  const auto Input = makeBytes(30000, 9);
  writeFile(Dir.file("a.hcn"), Input);
  writeFile(Dir.file("a.cap"), makeBytes(200000, 10));
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"a.hcn", "a.cap"}));
}

// A link as Dest stands for the file it points at: that file gets the capture, the link stays.
TEST(Conversion, LinkDestWritesItsTarget) {
  TempDir Dir;
  fs::create_directory(Dir.path() / "store");
  const auto Input = makeBytes(40000, 12);
  writeFile(Dir.file("a.hcn"), Input);
  writeFile(Dir.file("store/real.cap"), std::string("old"));
  fs::create_symlink("store/real.cap", Dir.file("a.cap"));

  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  EXPECT_TRUE(fs::is_symlink(Dir.file("a.cap")));
  EXPECT_EQ(readFile(Dir.file("store/real.cap")), Payload(Input));
  EXPECT_EQ(Listing(Dir.path() / "store"), std::set<std::string>{"real.cap"});
  ExpectCompletion(R.Texts.back(), Dir.file("a.hcn"), Dir.file("a.cap"), "40~000", "39~488", Odd);
}

// A bare name is found in the current folder and converted beside itself; the texts show the
// names as given.
TEST(Conversion, BareNameUsesCurrentFolder) {
  TempDir Dir;
  const auto Input = makeBytes(26000, 13);
  writeFile(Dir.file("base.hcn"), Input);
  const fs::path Old = fs::current_path();
  fs::current_path(Dir.path());
  TRecorder R;
  const bool Ok = XCopyFile("base.hcn", CaptureFileName("base.hcn"), R.Stat(), {}, Odd);
  fs::current_path(Old);

  ASSERT_TRUE(Ok);
  EXPECT_EQ(readFile(Dir.file("base.cap")), Payload(Input));
  EXPECT_EQ(R.Texts.front(), " Copy 'base.hcn' to 'base.cap'");
  ExpectCompletion(R.Texts.back(), "base.hcn", "base.cap", "26~000", "25~488", Odd);
}

// The capture carries the input's last-write time, cut to an even second.
TEST(Conversion, LastWriteTimeCopied) {
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(2000, 14));
  const timespec Times[2] = {{1560594031, 700000000}, {1560594031, 700000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir.file("a.hcn").c_str(), Times, 0), 0);
  TRecorder R;
  ASSERT_TRUE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), {}, Odd));
  struct stat St {};
  ASSERT_EQ(stat(Dir.file("a.cap").c_str(), &St), 0);
  EXPECT_EQ(St.st_mtim.tv_sec, 1560594030);
  EXPECT_EQ(St.st_mtim.tv_nsec, 0);
}

// Bytes appended to the input while it is copied are copied too, until a read comes back short;
// the total stays the size seen at the start, so the share passes 100%.
TEST(Conversion, GrowingInputCopiedToItsEnd) {
  TempDir Dir;
  auto Input = makeBytes(25512, 15);
  writeFile(Dir.file("a.hcn"), Input);
  const auto Extra = makeBytes(50000, 16);
  std::vector<std::string> Texts;
  bool Appended = false;
  const TIdleProc AppendOnce = [&] {
    if (Appended)
      return;
    Appended = true;
    std::ofstream Out(Dir.file("a.hcn"), std::ios::binary | std::ios::app);
    Out.write(reinterpret_cast<const char*>(Extra.data()),
              static_cast<std::streamsize>(Extra.size()));
  };
  ASSERT_TRUE(XCopyFile(
      Dir.file("a.hcn"), Dir.file("a.cap"), [&](const std::string& S) { Texts.push_back(S); },
      AppendOnce, Odd));
  Input.insert(Input.end(), Extra.begin(), Extra.end());
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(Input));
  ASSERT_EQ(Texts.size(), 6u);
  EXPECT_EQ(Texts[1], "25~000 / 25~512 bytes, 98?0%");
  EXPECT_EQ(Texts[2], "50~000 / 25~512 bytes, 196?0%");
  EXPECT_EQ(Texts[3], "75~000 / 25~512 bytes, 294?0%");
  EXPECT_EQ(Texts[4], "75~000 / 25~512 bytes, 294?0%");
  ExpectCompletion(Texts[5], Dir.file("a.hcn"), Dir.file("a.cap"), "75~512", "75~000", Odd);
}

// A read error (Linux: /proc/self/mem reads fail with EIO at address 0) ends the conversion
// with the reason; an older capture stays as it was and no temporary remains.
TEST(Conversion, ReadErrorKeepsOldCapture) {
  TempDir Dir;
  writeFile(Dir.file("mem.cap"), std::string("old capture"));
  TRecorder R;
  EXPECT_FALSE(XCopyFile("/proc/self/mem", Dir.file("mem.cap"), R.Stat(), {}, Odd));
  ASSERT_EQ(R.Texts.size(), 2u);
  EXPECT_EQ(R.Texts[0], " Copy '/proc/self/mem' to '" + Dir.file("mem.cap") + "'");
  EXPECT_EQ(R.Texts[1], "XCopyFile: ERROR! Cannot read '/proc/self/mem': Input/output error");
  EXPECT_EQ(readFile(Dir.file("mem.cap")), BytesOf("old capture"));
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"mem.cap"});
}

// An error thrown by the caller's idle function ends the conversion like any failure: false,
// an error text, and the temporary removed.
TEST(Conversion, ThrowingIdleRemovesTemporary) {
  TempDir Dir;
  writeFile(Dir.file("a.hcn"), makeBytes(100000, 17));
  TRecorder R;
  const TIdleProc Throw = [] { throw std::runtime_error("stopped"); };
  EXPECT_FALSE(XCopyFile(Dir.file("a.hcn"), Dir.file("a.cap"), R.Stat(), Throw, Odd));
  EXPECT_EQ(R.Texts.back(), "XCopyFile: ERROR! stopped");
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"a.hcn"});
}

// Inputs past 2 GiB convert with exact 64-bit figures and offsets. The input is sparse, but the
// capture is written out in full, so this needs a few GiB of free disk and is skipped without.
TEST(Conversion, InputPastTwoGiB) {
  TempDir Dir;
  struct statvfs Vfs {};
  ASSERT_EQ(statvfs(Dir.path().c_str(), &Vfs), 0);
  if (static_cast<std::uint64_t>(Vfs.f_bavail) * Vfs.f_frsize < (6ull << 30))
    GTEST_SKIP() << "needs 6 GiB of free disk";

  const std::int64_t Size = (std::int64_t{1} << 31) + HeaderSize + 1; // 2,147,484,161
  const std::string Source = Dir.file("big.hcn");
  {
    const int Fd = open(Source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(ftruncate(Fd, Size), 0);
    // Marks at the payload's start, past the 2 GiB line and at its very end.
    for (std::int64_t At : {std::int64_t{HeaderSize}, (std::int64_t{1} << 31) + 7, Size - 1})
      ASSERT_EQ(pwrite(Fd, "M", 1, At), 1);
    close(Fd);
  }
  std::vector<std::string> Texts;
  ASSERT_TRUE(XCopyFile(
      Source, Dir.file("big.cap"), [&](const std::string& S) { Texts.push_back(S); }, {}, Odd));
  ASSERT_EQ(Texts.size(), 85900u + 2u);
  EXPECT_EQ(Texts[1], "25~000 / 2~147~484~161 bytes, 0?0%");
  EXPECT_EQ(Texts[85899], "2~147~475~000 / 2~147~484~161 bytes, 100?0%");
  EXPECT_EQ(Texts[85900], "2~147~483~649 / 2~147~484~161 bytes, 100?0%");
  ExpectCompletion(Texts.back(), Source, Dir.file("big.cap"), "2~147~484~161", "2~147~483~649",
                   Odd);

  const int Fd = open(Dir.file("big.cap").c_str(), O_RDONLY);
  ASSERT_GE(Fd, 0);
  struct stat St {};
  ASSERT_EQ(fstat(Fd, &St), 0);
  EXPECT_EQ(St.st_size, Size - HeaderSize);
  for (std::int64_t At :
       {std::int64_t{0}, (std::int64_t{1} << 31) + 7 - HeaderSize, Size - HeaderSize - 1}) {
    char C = 0;
    ASSERT_EQ(pread(Fd, &C, 1, At), 1);
    EXPECT_EQ(C, 'M') << "at " << At;
  }
  char C = 1;
  ASSERT_EQ(pread(Fd, &C, 1, 1), 1);
  EXPECT_EQ(C, 0);
  close(Fd);
}

} // namespace
