// Loaded with LD_PRELOAD under a child of the tests: every call that opens, creates, re-modes,
// renames, truncates or removes a name inside the folder $VRN_RECORD_FOLDER is written as one line
// to $VRN_RECORD_LOG (an existing file), then made as asked. The libraries that write exports call
// the C library themselves (libxlsxwriter's fopen, Qt's open, libzip), so only a stand-in for the C
// library sees what they touch. A line: the call, its flags or mode, the name (relative to the
// folder when inside it) and, for a rename, the new name.
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

// `path` as an absolute name, resolved against the cwd or the folder of `dirfd` (through
// /proc/self/fd), with ".", ".." and repeated slashes taken out; the last part is never followed.
static int absoluteName(int dirfd, const char* path, char* out, size_t size) {
  char whole[2 * PATH_MAX];
  if (!path) return 0;
  if (path[0] == '/') {
    snprintf(whole, sizeof whole, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      const ssize_t n = readlink(link, base, sizeof base - 1);
      if (n < 0) return 0;
      base[n] = '\0';
    }
    snprintf(whole, sizeof whole, "%s/%s", base, path);
  }
  size_t used = 0;
  out[0] = '\0';
  char* rest = NULL;
  for (char* part = strtok_r(whole, "/", &rest); part; part = strtok_r(NULL, "/", &rest)) {
    if (strcmp(part, ".") == 0) continue;
    if (strcmp(part, "..") == 0) {
      while (used > 0 && out[used - 1] != '/') --used;
      if (used > 0) --used;
      out[used] = '\0';
      continue;
    }
    const int n = snprintf(out + used, size - used, "/%s", part);
    if (n < 0 || (size_t)n >= size - used) return 0;
    used += (size_t)n;
  }
  if (used == 0) snprintf(out, size, "/");
  return 1;
}

// The name relative to the folder when it lies inside it (below it, not the folder itself).
static const char* inFolder(const char* name) {
  const char* folder = getenv("VRN_RECORD_FOLDER");
  if (!folder || !*folder) return NULL;
  const size_t n = strlen(folder);
  return strncmp(name, folder, n) == 0 && name[n] == '/' && name[n + 1] ? name + n + 1 : NULL;
}

static void appendLine(const char* line) {
  const char* log = getenv("VRN_RECORD_LOG");
  if (!log) return;
  const int saved = errno;
  // The kernel's own open: the stand-in's would come back here.
  const int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0) {
    (void)!write(fd, line, strlen(line));
    close(fd);
  }
  errno = saved;
}

// Writes the line when either name lies inside the folder.
static void record(const char* call, const char* how, int dirfd, const char* path, int newdirfd, const char* newpath) {
  char a[PATH_MAX], b[PATH_MAX];
  const int hasA = absoluteName(dirfd, path, a, sizeof a);
  const int hasB = newpath && absoluteName(newdirfd, newpath, b, sizeof b);
  const char* ra = hasA ? inFolder(a) : NULL;
  const char* rb = hasB ? inFolder(b) : NULL;
  if (!ra && !rb) return;
  char line[3 * PATH_MAX];
  if (newpath)
    snprintf(line, sizeof line, "%s\t%s\t%s\t%s\n", call, how, ra ? ra : hasA ? a : path, rb ? rb : hasB ? b : newpath);
  else
    snprintf(line, sizeof line, "%s\t%s\t%s\n", call, how, ra ? ra : a);
  appendLine(line);
}

static const char* openFlags(int flags, char* out, size_t size) {
  static const struct {
    int bit;
    const char* name;
  } bits[] = {{O_CREAT, "O_CREAT"},       {O_EXCL, "O_EXCL"},         {O_NOFOLLOW, "O_NOFOLLOW"}, {O_TRUNC, "O_TRUNC"},
              {O_APPEND, "O_APPEND"},     {O_NONBLOCK, "O_NONBLOCK"}, {O_DIRECTORY, "O_DIRECTORY"}, {O_PATH, "O_PATH"},
              {O_CLOEXEC, "O_CLOEXEC"},   {O_NOCTTY, "O_NOCTTY"}};
  const int access = flags & O_ACCMODE;
  snprintf(out, size, "%s", access == O_RDONLY ? "O_RDONLY" : access == O_WRONLY ? "O_WRONLY" : "O_RDWR");
  int rest = flags & ~O_ACCMODE;
  // O_TMPFILE holds O_DIRECTORY's bit: named whole.
  if ((rest & O_TMPFILE) == O_TMPFILE) {
    strncat(out, "|O_TMPFILE", size - strlen(out) - 1);
    rest &= ~O_TMPFILE;
  }
  for (size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i)
    if (rest & bits[i].bit) {
      strncat(out, "|", size - strlen(out) - 1);
      strncat(out, bits[i].name, size - strlen(out) - 1);
      rest &= ~bits[i].bit;
    }
  if (rest) {
    char more[32];
    snprintf(more, sizeof more, "|0x%x", (unsigned)rest);
    strncat(out, more, size - strlen(out) - 1);
  }
  return out;
}

static const char* number(const char* format, unsigned value, char* out, size_t size) {
  snprintf(out, size, format, value);
  return out;
}

static mode_t modeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

// The open family: recorded, then the C library's own call of that name.
static int openRecorded(const char* call, int dirfd, const char* path, int flags, mode_t mode) {
  char how[256];
  record(call, openFlags(flags, how, sizeof how), dirfd, path, 0, NULL);
  if (strncmp(call, "openat", 6) == 0) return REAL(call, int (*)(int, const char*, int, ...))(dirfd, path, flags, mode);
  return REAL(call, int (*)(const char*, int, ...))(path, flags, mode);
}

#define OPEN(fn, params, dirfd)                         \
  int fn params {                                       \
    va_list args;                                       \
    va_start(args, flags);                              \
    const mode_t mode = modeArgument(flags, args);      \
    va_end(args);                                       \
    return openRecorded(#fn, dirfd, path, flags, mode); \
  }
OPEN(open, (const char* path, int flags, ...), AT_FDCWD)
OPEN(open64, (const char* path, int flags, ...), AT_FDCWD)
OPEN(openat, (int dirfd, const char* path, int flags, ...), dirfd)
OPEN(openat64, (int dirfd, const char* path, int flags, ...), dirfd)

// What a fortified build calls for an open without a mode.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dirfd, const char* path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char* path, int flags) { return openat64(dirfd, path, flags); }

#define WITH_MODE(fn)                                                                    \
  int fn(const char* path, mode_t mode) {                                                \
    char how[16];                                                                        \
    record(#fn, number("%04o", mode, how, sizeof how), AT_FDCWD, path, 0, NULL);         \
    return REAL(#fn, int (*)(const char*, mode_t))(path, mode);                          \
  }
WITH_MODE(creat)
WITH_MODE(creat64)
WITH_MODE(chmod)

#define FOPEN(fn)                                              \
  FILE* fn(const char* path, const char* mode) {               \
    record(#fn, mode, AT_FDCWD, path, 0, NULL);                \
    return REAL(#fn, FILE* (*)(const char*, const char*))(path, mode); \
  }
FOPEN(fopen)
FOPEN(fopen64)

#define FREOPEN(fn)                                                           \
  FILE* fn(const char* path, const char* mode, FILE* stream) {                \
    if (path) record(#fn, mode, AT_FDCWD, path, 0, NULL);                     \
    return REAL(#fn, FILE* (*)(const char*, const char*, FILE*))(path, mode, stream); \
  }
FREOPEN(freopen)
FREOPEN(freopen64)

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
  char how[32];
  snprintf(how, sizeof how, "%04o,%d", (unsigned)mode, flags);
  record("fchmodat", how, dirfd, path, 0, NULL);
  return REAL("fchmodat", int (*)(int, const char*, mode_t, int))(dirfd, path, mode, flags);
}

int rename(const char* from, const char* to) {
  record("rename", "-", AT_FDCWD, from, AT_FDCWD, to);
  return REAL("rename", int (*)(const char*, const char*))(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  record("renameat", "-", fromdir, from, todir, to);
  return REAL("renameat", int (*)(int, const char*, int, const char*))(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  char how[16];
  record("renameat2", number("%u", flags, how, sizeof how), fromdir, from, todir, to);
  return REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned))(fromdir, from, todir, to, flags);
}

int unlink(const char* path) {
  record("unlink", "-", AT_FDCWD, path, 0, NULL);
  return REAL("unlink", int (*)(const char*))(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  char how[16];
  record("unlinkat", number("%x", (unsigned)flags, how, sizeof how), dirfd, path, 0, NULL);
  return REAL("unlinkat", int (*)(int, const char*, int))(dirfd, path, flags);
}

int remove(const char* path) {
  record("remove", "-", AT_FDCWD, path, 0, NULL);
  return REAL("remove", int (*)(const char*))(path);
}

#define TRUNCATE(fn, off)                                                    \
  int fn(const char* path, off length) {                                     \
    record(#fn, "-", AT_FDCWD, path, 0, NULL);                               \
    return REAL(#fn, int (*)(const char*, off))(path, length);               \
  }
TRUNCATE(truncate, off_t)
TRUNCATE(truncate64, off64_t)

// The mkstemp family: the template names the folder; recorded before the X's are filled in.
#define MKSTEMP(fn, params, args, flagsText)                  \
  int fn params {                                             \
    record(#fn, flagsText, AT_FDCWD, path, 0, NULL);          \
    return REAL(#fn, int (*) params)args;                     \
  }
MKSTEMP(mkstemp, (char* path), (path), "-")
MKSTEMP(mkstemp64, (char* path), (path), "-")
MKSTEMP(mkostemp, (char* path, int flags), (path, flags), "flags")
MKSTEMP(mkostemp64, (char* path, int flags), (path, flags), "flags")
MKSTEMP(mkstemps, (char* path, int suffix), (path, suffix), "-")
MKSTEMP(mkstemps64, (char* path, int suffix), (path, suffix), "-")
MKSTEMP(mkostemps, (char* path, int suffix, int flags), (path, suffix, flags), "flags")
MKSTEMP(mkostemps64, (char* path, int suffix, int flags), (path, suffix, flags), "flags")
