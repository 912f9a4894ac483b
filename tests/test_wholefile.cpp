// The whole-file replacement the settings file and the batch list are written through: the ways
// it fails, each leaving the old file as it was and no temporary behind, and what it keeps when
// it replaces a file.

#include "uWholeFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace testsupport;

const std::string OldText = "File,Size\r\nold list\r\n";
// Larger than the small file system of the full-disk row.
const std::string NewText = "File,Size\r\n" + std::string(1 << 20, 'n') + "\r\n";

// Mounts a tmpfs of Bytes on Folder in a mount namespace of this process's own, so that nothing
// outside the test sees it; it goes when the process ends, or when Unmount is called. Needs
// root (CI has it) and a container that allows namespaces; false where it cannot.
bool MountSmallTmpfs(const std::string& Folder, std::size_t Bytes) {
  if (geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
    return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  const std::string Options = "size=" + std::to_string(Bytes);
  return ::mount("tmpfs", Folder.c_str(), "tmpfs", 0, Options.c_str()) == 0;
}

// Writes to Path until the file system says it is full.
void FillUp(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(Fd, 0);
  const std::string Block(4096, 'f');
  while (::write(Fd, Block.data(), Block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(Fd);
}

// A folder the test prepares; Target names the file to replace in it, Keep what must still be
// there afterwards, byte for byte.
struct TFailureRow {
  std::string Name;
  // Makes the case in Folder; false when this machine cannot make it (the row is then skipped).
  std::function<bool(const std::string& Folder, std::string& Target)> Make;
  std::errc Expected;
  bool DropsOverrides = false; // run without the capabilities that let root ignore modes
};

std::ostream& operator<<(std::ostream& Out, const TFailureRow& Row) {
  return Out << Row.Name;
}

class WholeFileFailureTest : public testing::TestWithParam<TFailureRow> {};

TEST_P(WholeFileFailureTest, TargetKeptAndNoTemporaryLeft) {
  const TFailureRow& Row = GetParam();
  TempDir Dir;
  const std::string Folder = Dir.file("d");
  fs::create_directory(Folder);
  std::string Target;
  if (!Row.Make(Folder, Target))
    GTEST_SKIP() << "this machine cannot make the case (needs root and mount namespaces)";
  // What the folder holds before, each file with its bytes.
  const std::set<std::string> Before = Listing(Folder);
  const fs::file_type TypeBefore = fs::symlink_status(Target).type();
  const bool TargetWasFile = TypeBefore == fs::file_type::regular;
  const std::vector<unsigned char> TargetBefore =
      TargetWasFile ? readFile(Target) : std::vector<unsigned char>{};

  std::error_code Err;
  bool Replaced = false;
  {
    std::optional<WithoutFileOverrides> Dropped;
    if (Row.DropsOverrides) {
      Dropped.emplace();
      ASSERT_TRUE(Dropped->ok());
    }
    Replaced = ReplaceWholeFile(Target, NewText, Err);
  }
  EXPECT_FALSE(Replaced);
  EXPECT_TRUE(Err == Row.Expected) << Err.message();
  EXPECT_EQ(Listing(Folder), Before) << "a temporary was left behind";
  EXPECT_EQ(fs::symlink_status(Target).type(), TypeBefore);
  if (TargetWasFile) {
    EXPECT_EQ(readFile(Target), TargetBefore);
  }

  // The string form names the file and gives the same reason.
  std::string Error;
  if (!Row.DropsOverrides) {
    EXPECT_FALSE(ReplaceWholeFile(Target, NewText, Error));
    EXPECT_TRUE(Error.starts_with(Target + ": ")) << Error;
  }
  ::umount2(Folder.c_str(), MNT_DETACH); // only mounted in the full-disk row
}

// The old list, read-only for everybody but its folder's owner.
bool OldList(const std::string& Folder, std::string& Target) {
  Target = Folder + "/list.csv";
  writeFile(Target, OldText);
  return true;
}

INSTANTIATE_TEST_SUITE_P(
    WholeFile, WholeFileFailureTest,
    testing::Values(TFailureRow{"FolderNotWritable",
                                [](const std::string& Folder, std::string& Target) {
                                  OldList(Folder, Target);
                                  fs::permissions(Folder,
                                                  fs::perms::owner_read | fs::perms::owner_exec);
                                  return true;
                                },
                                std::errc::permission_denied, true},
                    TFailureRow{"NewFileInFolderNotWritable",
                                [](const std::string& Folder, std::string& Target) {
                                  Target = Folder + "/new.csv";
                                  fs::permissions(Folder,
                                                  fs::perms::owner_read | fs::perms::owner_exec);
                                  return true;
                                },
                                std::errc::permission_denied, true},
                    TFailureRow{"TargetReadOnly",
                                [](const std::string& Folder, std::string& Target) {
                                  OldList(Folder, Target);
                                  fs::permissions(Target, fs::perms::owner_read);
                                  return true;
                                },
                                std::errc::permission_denied, true},
                    TFailureRow{"TargetIsFolder",
                                [](const std::string& Folder, std::string& Target) {
                                  Target = Folder + "/list.csv";
                                  fs::create_directory(Target);
                                  writeFile(Target + "/inside", OldText);
                                  return true;
                                },
                                std::errc::is_a_directory},
                    TFailureRow{"TargetIsDevice",
                                [](const std::string&, std::string& Target) {
                                  // Not a file that can be replaced: refused before anything is
                                  // made.
                                  Target = "/dev/full";
                                  return true;
                                },
                                std::errc::invalid_argument},
                    TFailureRow{"FolderMissing",
                                [](const std::string& Folder, std::string& Target) {
                                  Target = Folder + "/no such folder/list.csv";
                                  return true;
                                },
                                std::errc::no_such_file_or_directory},
                    TFailureRow{"DiskFull",
                                [](const std::string& Folder, std::string& Target) {
                                  if (!MountSmallTmpfs(Folder, 64 * 1024))
                                    return false;
                                  OldList(Folder, Target);
                                  FillUp(Folder + "/filler");
                                  return true;
                                },
                                std::errc::no_space_on_device}),
    RowName<TFailureRow>);

// What a replaced file keeps: its permissions, and a link at its name stays a link to it.
TEST(WholeFile, ReplacedFileKeepsModeAndLink) {
  TempDir Dir;
  const std::string Target = Dir.file("list.csv");
  writeFile(Target, OldText);
  ::chmod(Target.c_str(), 0640);
  const std::string Link = Dir.file("link.csv");
  fs::create_symlink("list.csv", Link);
  std::error_code Err;
  ASSERT_TRUE(ReplaceWholeFile(Link, NewText, Err)) << Err.message();
  EXPECT_TRUE(fs::is_symlink(Link));
  EXPECT_EQ(ReadText(Target), NewText);
  struct stat St {};
  ASSERT_EQ(::stat(Target.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"link.csv", "list.csv"}));
}

} // namespace
