#include "platform/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

// A descriptor stays only on a regular file with one link: anything else could stand for a file
// elsewhere (a hard link) or block the program (a FIFO, a device).
bool plainFileDescriptor(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Drops the O_NONBLOCK the open needed against FIFOs: later reads and writes of a regular file never
// block anyway, but locks taken on it may be meant to wait.
void clearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int openNoFollow(const QByteArray& name, int flags) {
  return ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// ELOOP is what O_NOFOLLOW gives on a link; ENXIO a FIFO without a reader opened for writing.
bool notRegularErrno(int e) { return e == ELOOP || e == ENXIO || e == EISDIR || e == ENODEV; }
}  // namespace

int OpenKeptFile(const QString& path, KeptFileOpen access, mode_t createMode, KeptFileState* state) {
  const QByteArray name = nameOf(path);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openNoFollow(name, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM) && access == KeptFileOpen::ReadWriteElseRead) {
      fd = openNoFollow(name, O_RDONLY);
      if (fd < 0 && errno != EACCES && !notRegularErrno(errno)) errno = EACCES;
    }
    if (fd >= 0) {
      if (!plainFileDescriptor(fd)) {
        struct stat st {};
        const bool secondName = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        *state = KeptFileState::NotRegular;
        errno = secondName ? EMLINK : EINVAL;
        return -1;
      }
      clearNonBlocking(fd);
      *state = KeptFileState::Opened;
      return fd;
    }
    if (notRegularErrno(errno)) {
      *state = KeptFileState::NotRegular;
      return -1;
    }
    if (errno != ENOENT) {
      *state = KeptFileState::Inaccessible;
      return -1;
    }
    if (createMode == 0) {
      *state = KeptFileState::Missing;
      return -1;
    }
    fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd >= 0) {
      ::fchmod(fd, createMode);
      *state = KeptFileState::Opened;
      return fd;
    }
    if (errno != EEXIST) {
      *state = KeptFileState::Missing;
      return -1;
    }
    // Made by someone else between the two calls, or a dangling link: look again.
  }
  *state = KeptFileState::NotRegular;
  errno = EEXIST;
  return -1;
}

QString NotRegularFileMessage(const QString& what, const QString& path) {
  return what + QStringLiteral("不是普通文件，为安全起见没有使用，请删除它后重试：") + QDir::toNativeSeparators(path);
}

namespace {
FileCallsForTests gCalls;

int changeMode(int fd, mode_t mode) { return gCalls.fchmod ? gCalls.fchmod(fd, mode) : ::fchmod(fd, mode); }
}  // namespace

void SetFileCallsForTests(FileCallsForTests calls) { gCalls = std::move(calls); }

bool SetModeOfNewFile(int fd, mode_t mode) {
  if (changeMode(fd, mode) == 0) return true;
  return errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EPERM;
}

int CreateNewFile(const QString& path, mode_t mode) {
  const int fd = ::open(nameOf(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0 && !SetModeOfNewFile(fd, mode)) {
    const int e = errno;
    ::close(fd);
    ::unlink(nameOf(path).constData());
    errno = e;
    return -1;
  }
  return fd;
}

int CreateFreshFile(const QString& path, mode_t mode) {
  if (!RemoveName(path)) return -1;
  return CreateNewFile(path, mode);
}

bool MakeFreshFile(const QString& path, mode_t mode) {
  const int fd = CreateFreshFile(path, mode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool RemoveName(const QString& path) {
  if (::unlink(nameOf(path).constData()) == 0 || errno == ENOENT) return true;
  return false;
}

namespace {
int gRefusedRename = 0, gRefusedLink = 0;
}  // namespace

void RefuseNoReplaceCallsForTests(int renameErrno, int linkErrno) {
  gRefusedRename = renameErrno;
  gRefusedLink = linkErrno;
}

bool RenameNoReplace(const QString& from, const QString& to) {
  const QByteArray a = nameOf(from), b = nameOf(to);
  const auto refused = [](int e) {
    errno = e;
    return -1;
  };
  if ((gRefusedRename ? refused(gRefusedRename) : ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE)) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link is never made over an existing name either.
  if ((gRefusedLink ? refused(gRefusedLink) : ::link(a.constData(), b.constData())) == 0) {
    ::unlink(a.constData());
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // Neither (a FUSE or network share): the final name is looked at first. An account planting a
  // name at that very moment is outside what the program can keep off such a share.
  if (NameTaken(to)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(a.constData(), b.constData()) == 0;
}

bool RenameReplacing(const QString& from, const QString& to) {
  return std::rename(nameOf(from).constData(), nameOf(to).constData()) == 0;
}

bool NameTaken(const QString& path) {
  struct stat st {};
  return ::lstat(nameOf(path).constData(), &st) == 0;
}

bool IsPlainFile(const QString& path) {
  struct stat st {};
  return ::lstat(nameOf(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSingleLinkFile(const QString& path) {
  struct stat st {};
  return ::lstat(nameOf(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

mode_t MaskedMode(mode_t mode) {
  // The kernel tells the umask without changing it; setting it twice would open a window in which
  // another thread's new file gets none.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return mode & ~static_cast<mode_t>(mask);
      }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mode & ~mask;
}

int OpenTemplateFile(const QString& path, KeptFileState* state) {
  const int fd = openNoFollow(nameOf(path), O_RDONLY);
  if (fd < 0) {
    *state = notRegularErrno(errno) ? KeptFileState::NotRegular
             : errno == ENOENT      ? KeptFileState::Missing
                                    : KeptFileState::Inaccessible;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *state = KeptFileState::NotRegular;
    errno = EINVAL;
    return -1;
  }
  clearNonBlocking(fd);
  *state = KeptFileState::Opened;
  return fd;
}

QString NotRegularTemplateMessage(const QString& path) {
  return QStringLiteral("模板文件不是普通文件，为安全起见没有使用，请删除它并放回正确的模板后重试：") + QDir::toNativeSeparators(path);
}

bool WriteWhole(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = gCalls.write ? gCalls.write(fd, bytes.constData() + done, size_t(bytes.size() - done))
                                   : ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

namespace {
constexpr char kWorkNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six characters of mkostemp's alphabet.
QByteArray randomSuffix() {
  QByteArray s(6, 'X');
  unsigned char bytes[6];
  if (::getentropy(bytes, sizeof bytes) != 0)
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  for (int i = 0; i < 6; ++i) s[i] = kWorkNameLetters[bytes[i] % (sizeof kWorkNameLetters - 1)];
  return s;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `dir` is the held file itself, not a link or another file put there.
bool holds(int dir, const QByteArray& name, const struct stat& held) {
  struct stat st {};
  return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && sameFile(st, held);
}

// Whether the file behind `fd` (`size` bytes) ends as `end` says, read back through the descriptor.
bool endsWhole(int fd, off_t size, FileEnd end) {
  if (end == FileEnd::Any) return true;
  // A ZIP's last record is 22 bytes and a comment of at most 65535.
  const off_t want = std::min<off_t>(size, end == FileEnd::Pdf ? 64 : 22 + 65535);
  QByteArray tail(qsizetype(want), '\0');
  for (off_t done = 0; done < want;) {
    const ssize_t n = ::pread(fd, tail.data() + done, size_t(want - done), size - want + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  if (end == FileEnd::Pdf) {
    if (tail.endsWith("\r\n")) tail.chop(2);
    else if (tail.endsWith('\n') || tail.endsWith('\r')) tail.chop(1);
    return tail.endsWith("%%EOF");
  }
  for (qsizetype at = tail.lastIndexOf("PK\x05\x06"); at >= 0; at = at ? tail.lastIndexOf("PK\x05\x06", at - 1) : -1) {
    if (at + 22 > tail.size()) continue;
    const auto comment = qsizetype(uchar(tail[at + 20]) | uchar(tail[at + 21]) << 8);
    if (at + 22 + comment == tail.size()) return true;
  }
  return false;
}

QString systemText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
}  // namespace

WorkFileOutcome WriteThroughWorkFile(const QString& path, mode_t mode, FileEnd end,
                                     const std::function<bool(int fd, const QString& fdName, int* error, QString* details)>& write) {
  WorkFileOutcome out;
  const auto failed = [&out](int e, const QString& text = {}) {
    out.kind = WorkFileOutcome::Failed;
    out.error = e;
    if (!text.isEmpty()) out.details = text;
    else if (e) out.details = systemText(e);
    return out;
  };
  const QFileInfo info(path);
  const int dir = ::open(nameOf(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed(errno);
  const QByteArray finalName = nameOf(info.fileName());
  QByteArray work;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    work = "." + finalName + "." + randomSuffix();
    fd = ::openat(dir, work.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int e = errno;
    ::close(dir);
    return failed(e);
  }
  // From here every way out closes both and removes what stands at the work name.
  const auto giveUp = [&](WorkFileOutcome result) {
    ::unlinkat(dir, work.constData(), 0);
    ::close(fd);
    ::close(dir);
    return result;
  };
  struct stat held {};
  if (::fstat(fd, &held) != 0 || !SetModeOfNewFile(fd, 0600)) return giveUp(failed(errno));
  const QString workPath = info.absolutePath() + QLatin1Char('/') + QFile::decodeName(work);
  if (gCalls.at) gCalls.at(WorkFileMoment::Made, workPath);

  // The library gets the kernel's name of the descriptor: a name in the folder could be swapped.
  const int fdFolder = gCalls.openFdFolder ? gCalls.openFdFolder("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                           : ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdFolder < 0) {
    const int e = errno;
    out.kind = WorkFileOutcome::NoFdNames;
    out.error = e;
    out.details = QStringLiteral("/proc/self/fd：") + systemText(e);
    return giveUp(out);
  }
  ::close(fdFolder);

  int libraryError = 0;
  QString libraryText;
  bool whole = write(fd, gCalls.fdName ? gCalls.fdName(fd) : QStringLiteral("/proc/self/fd/%1").arg(fd), &libraryError, &libraryText);
  int e = libraryError;
  // The export's own mode once the library is done with the file.
  if (whole && !SetModeOfNewFile(fd, mode)) return giveUp(failed(errno));
  if ((gCalls.fsync ? gCalls.fsync(fd) : ::fsync(fd)) != 0 && errno != EINVAL) {
    if (!e) e = errno;
    whole = false;
  }
  struct stat written {};
  if (whole && (::fstat(fd, &written) != 0 || !endsWhole(fd, written.st_size, end))) whole = false;
  if (!whole) {
    struct statvfs vfs {};
    const int got = gCalls.fstatvfs ? gCalls.fstatvfs(fd, &vfs) : ::fstatvfs(fd, &vfs);
    if (!e && got == 0 && vfs.f_bavail == 0) e = ENOSPC;
    QString text = libraryText;
    if (e) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + systemText(e);
    if (text.isEmpty()) text = QStringLiteral("文件不完整");
    return giveUp(failed(e, text));
  }

  if (gCalls.at) gCalls.at(WorkFileMoment::BeforeRename, workPath);
  const auto swapped = [&out] {
    out.kind = WorkFileOutcome::Swapped;
    out.details = QStringLiteral("文件在写入时被替换");
    return out;
  };
  if (!holds(dir, work, held)) return giveUp(swapped());
  if (::renameat(dir, work.constData(), dir, finalName.constData()) != 0) return giveUp(failed(errno));
  if (!holds(dir, finalName, held)) {
    // The rename moved what stood at the work name at that instant: it is not ours.
    ::unlinkat(dir, finalName.constData(), 0);
    return giveUp(swapped());
  }
  ::close(fd);
  ::close(dir);
  out.kind = WorkFileOutcome::Saved;
  return out;
}

QString WorkFileFailure(const WorkFileOutcome& outcome, const QString& path, const QString& swapped, const QString& otherwise, QString* details) {
  if (details) *details = outcome.details;
  switch (outcome.kind) {
    case WorkFileOutcome::Saved:
      return {};
    case WorkFileOutcome::Swapped:
      return swapped + path;
    case WorkFileOutcome::NoFdNames:
      return QStringLiteral("无法写入文件：") + path;
    case WorkFileOutcome::Failed:
      break;
  }
  const QString cause = WriteFailureCause(outcome.error, QFileInfo(path).absolutePath());
  return cause.isEmpty() ? otherwise + path : cause;
}

QString WriteFailureCause(int error, const QString& folder) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘空间不足，本次操作没有保存任何数据。");
    case EACCES:
    case EPERM:
    case EROFS:
      return QStringLiteral("无法在文件夹“%1”中建立文件，请检查该文件夹的权限。").arg(QDir::toNativeSeparators(folder));
    default:
      return {};
  }
}

QString ExportFailure(const WorkFileOutcome& outcome, const QString& path, QString* details) {
  return WorkFileFailure(outcome, path, QStringLiteral("导出文件在写入时被其他程序替换，为安全起见已放弃，请重试："), QStringLiteral("无法写入文件："), details);
}
