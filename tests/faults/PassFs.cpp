// A passthrough file system for the fault tests: it shows the folder SOURCE at MOUNTPOINT, as a
// FUSE mount does, with two ways of being awkward:
//   --no-copy     it has no copy_file_range of its own, so the kernel cannot copy inside it;
//   --short=K     every read hands out at most K bytes (and reads bypass the page cache, so
//                 the program sees them short), as network file systems and FUSE mounts may;
//   --delay-ms=D  every read, write and copy waits D ms first, as slow storage does.
// Usage: tovrast_passfs SOURCE MOUNTPOINT [--no-copy] [--short=K] [--delay-ms=D] [FUSE options such
// as -f]
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char Source[PATH_MAX];
static size_t ShortReads;
static unsigned DelayMs;

static void Wait() {
  if (DelayMs)
    usleep(DelayMs * 1000u);
}

// The path below SOURCE that a path in the mount stands for.
static void Real(char* Out, const char* Path) {
  snprintf(Out, PATH_MAX, "%s%s", Source, Path);
}

static int PassGetattr(const char* Path, struct stat* St, struct fuse_file_info* Fi) {
  if (Fi)
    return fstat((int)Fi->fh, St) == 0 ? 0 : -errno;
  char P[PATH_MAX];
  Real(P, Path);
  return lstat(P, St) == 0 ? 0 : -errno;
}

static int PassReaddir(const char* Path, void* Buf, fuse_fill_dir_t Fill, off_t Offset,
                       struct fuse_file_info* Fi, enum fuse_readdir_flags Flags) {
  (void)Offset;
  (void)Fi;
  (void)Flags;
  char P[PATH_MAX];
  Real(P, Path);
  DIR* D = opendir(P);
  if (!D)
    return -errno;
  for (struct dirent* E; (E = readdir(D));)
    Fill(Buf, E->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  closedir(D);
  return 0;
}

static int PassOpenFlags(const char* Path, int Flags, mode_t Mode, struct fuse_file_info* Fi) {
  char P[PATH_MAX];
  Real(P, Path);
  const int Fd = open(P, Flags & ~O_NOFOLLOW, Mode);
  if (Fd < 0)
    return -errno;
  Fi->fh = (uint64_t)Fd;
  if (ShortReads)
    Fi->direct_io = 1;
  return 0;
}

static int PassOpen(const char* Path, struct fuse_file_info* Fi) {
  return PassOpenFlags(Path, Fi->flags, 0, Fi);
}

static int PassCreate(const char* Path, mode_t Mode, struct fuse_file_info* Fi) {
  return PassOpenFlags(Path, Fi->flags | O_CREAT, Mode, Fi);
}

static int PassRead(const char* Path, char* Buf, size_t Size, off_t Offset,
                    struct fuse_file_info* Fi) {
  (void)Path;
  Wait();
  if (ShortReads && Size > ShortReads)
    Size = ShortReads;
  const ssize_t N = pread((int)Fi->fh, Buf, Size, Offset);
  return N < 0 ? -errno : (int)N;
}

static int PassWrite(const char* Path, const char* Buf, size_t Size, off_t Offset,
                     struct fuse_file_info* Fi) {
  (void)Path;
  Wait();
  const ssize_t N = pwrite((int)Fi->fh, Buf, Size, Offset);
  return N < 0 ? -errno : (int)N;
}

static ssize_t PassCopy(const char* PathIn, struct fuse_file_info* In, off_t OffIn,
                        const char* PathOut, struct fuse_file_info* Out, off_t OffOut, size_t Size,
                        int Flags) {
  (void)PathIn;
  (void)PathOut;
  Wait();
  loff_t From = OffIn, To = OffOut;
  const ssize_t N = copy_file_range((int)In->fh, &From, (int)Out->fh, &To, Size, (unsigned)Flags);
  return N < 0 ? -errno : N;
}

static int PassRelease(const char* Path, struct fuse_file_info* Fi) {
  (void)Path;
  return close((int)Fi->fh) == 0 ? 0 : -errno;
}

static int PassFlush(const char* Path, struct fuse_file_info* Fi) {
  (void)Path;
  // A close of a duplicate reports what a close of the file would.
  const int Dup = dup((int)Fi->fh);
  if (Dup < 0)
    return -errno;
  return close(Dup) == 0 ? 0 : -errno;
}

static int PassUnlink(const char* Path) {
  char P[PATH_MAX];
  Real(P, Path);
  return unlink(P) == 0 ? 0 : -errno;
}

static int PassRename(const char* From, const char* To, unsigned int Flags) {
  if (Flags)
    return -EINVAL;
  char F[PATH_MAX], T[PATH_MAX];
  Real(F, From);
  Real(T, To);
  return rename(F, T) == 0 ? 0 : -errno;
}

static int PassChmod(const char* Path, mode_t Mode, struct fuse_file_info* Fi) {
  if (Fi)
    return fchmod((int)Fi->fh, Mode) == 0 ? 0 : -errno;
  char P[PATH_MAX];
  Real(P, Path);
  return chmod(P, Mode) == 0 ? 0 : -errno;
}

static int PassChown(const char* Path, uid_t Uid, gid_t Gid, struct fuse_file_info* Fi) {
  if (Fi)
    return fchown((int)Fi->fh, Uid, Gid) == 0 ? 0 : -errno;
  char P[PATH_MAX];
  Real(P, Path);
  return lchown(P, Uid, Gid) == 0 ? 0 : -errno;
}

static int PassUtimens(const char* Path, const struct timespec Tv[2], struct fuse_file_info* Fi) {
  if (Fi)
    return futimens((int)Fi->fh, Tv) == 0 ? 0 : -errno;
  char P[PATH_MAX];
  Real(P, Path);
  return utimensat(AT_FDCWD, P, Tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int PassTruncate(const char* Path, off_t Size, struct fuse_file_info* Fi) {
  if (Fi)
    return ftruncate((int)Fi->fh, Size) == 0 ? 0 : -errno;
  char P[PATH_MAX];
  Real(P, Path);
  return truncate(P, Size) == 0 ? 0 : -errno;
}

static int PassMkdir(const char* Path, mode_t Mode) {
  char P[PATH_MAX];
  Real(P, Path);
  return mkdir(P, Mode) == 0 ? 0 : -errno;
}

static int PassAccess(const char* Path, int Mask) {
  char P[PATH_MAX];
  Real(P, Path);
  return access(P, Mask) == 0 ? 0 : -errno;
}

static void* PassInit(struct fuse_conn_info* Conn, struct fuse_config* Cfg) {
  (void)Conn;
  // Paths, not inode numbers, and no caching of attributes that the tests change.
  Cfg->use_ino = 1;
  Cfg->attr_timeout = 0;
  Cfg->entry_timeout = 0;
  Cfg->negative_timeout = 0;
  return nullptr;
}

int main(int Argc, char** Argv) {
  if (Argc < 3) {
    fprintf(stderr,
            "usage: %s SOURCE MOUNTPOINT [--no-copy] [--short=K] [--delay-ms=D] [FUSE options]\n",
            Argv[0]);
    return 2;
  }
  if (!realpath(Argv[1], Source)) {
    perror(Argv[1]);
    return 2;
  }
  static struct fuse_operations Ops;
  Ops.init = PassInit;
  Ops.getattr = PassGetattr;
  Ops.readdir = PassReaddir;
  Ops.open = PassOpen;
  Ops.create = PassCreate;
  Ops.read = PassRead;
  Ops.write = PassWrite;
  Ops.copy_file_range = PassCopy;
  Ops.release = PassRelease;
  Ops.flush = PassFlush;
  Ops.unlink = PassUnlink;
  Ops.rename = PassRename;
  Ops.chmod = PassChmod;
  Ops.chown = PassChown;
  Ops.utimens = PassUtimens;
  Ops.truncate = PassTruncate;
  Ops.mkdir = PassMkdir;
  Ops.access = PassAccess;

  // The FUSE arguments: the program's name, the mount point and what follows our own.
  char* Args[64];
  int N = 0;
  Args[N++] = Argv[0];
  Args[N++] = Argv[2];
  for (int I = 3; I < Argc && N < 63; ++I) {
    if (strcmp(Argv[I], "--no-copy") == 0)
      Ops.copy_file_range = nullptr;
    else if (strncmp(Argv[I], "--delay-ms=", 11) == 0)
      DelayMs = static_cast<unsigned>(strtoul(Argv[I] + 11, nullptr, 10));
    else if (strncmp(Argv[I], "--short=", 8) == 0)
      ShortReads = (size_t)strtoul(Argv[I] + 8, nullptr, 10);
    else
      Args[N++] = Argv[I];
  }
  Args[N] = nullptr;
  return fuse_main(N, Args, &Ops, nullptr);
}
