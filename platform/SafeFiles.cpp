#include "platform/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <thread>
#include <vector>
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
      // A FIFO or device another account planted, that this account may not open, is no file of
      // anybody's permissions: only a regular file is said to be one this account cannot open.
      const int e = errno;
      struct stat st {};
      if (::lstat(name.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        *state = KeptFileState::NotRegular;
        errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
        return -1;
      }
      *state = KeptFileState::Inaccessible;
      errno = e;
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

namespace {
// Creates `path` exclusively without following a link, with `createMode`, then gives it `mode` by
// fchmod; a failed fchmod (other than a share's refusal) removes it again.
int createExclusive(const QString& path, int access, mode_t createMode, mode_t mode) {
  const int fd = ::open(nameOf(path).constData(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
  if (fd >= 0 && !SetModeOfNewFile(fd, mode)) {
    const int e = errno;
    ::close(fd);
    ::unlink(nameOf(path).constData());
    errno = e;
    return -1;
  }
  return fd;
}
}  // namespace

int CreateNewFile(const QString& path, mode_t mode) { return createExclusive(path, O_WRONLY, mode, mode); }

int CreateWorkFile(const QString& path, mode_t finalMode) {
  if (!RemoveName(path)) return -1;
  return createExclusive(path, O_RDWR, finalMode, 0600);
}

bool MakeWorkFile(const QString& path, mode_t finalMode) {
  const int fd = CreateWorkFile(path, finalMode);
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

bool SyncWritten(int fd) { return (gCalls.fsync ? gCalls.fsync(fd) : ::fsync(fd)) == 0 || errno == EINVAL; }

bool FinishFile(const QString& path, mode_t mode, const struct stat* owner) {
  const int fd = openNoFollow(nameOf(path), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool done = ::fstat(fd, &st) == 0;
  if (done && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    done = false;
  }
  // Whoever replaces the file (root compacting, another account restoring) leaves it to those who
  // could write it. The bits come after, as a change of owner may clear some.
  if (done && owner && ::fchown(fd, owner->st_uid, owner->st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), owner->st_gid);
  done = done && SetModeOfNewFile(fd, mode) && SyncWritten(fd);
  const int e = errno;
  ::close(fd);
  errno = e;
  return done;
}

void SyncFolder(const QString& path) {
  const int fd = ::open(nameOf(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

QString DiskFullMessage() { return QStringLiteral("磁盘空间不足，本次操作没有保存任何数据。"); }

QString FileErrorSentence(int error, const QString& denied, const QString& otherwise) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return DiskFullMessage();
    case EACCES:
    case EPERM:
    case EROFS:
      return denied;
    default:
      return otherwise;
  }
}

QString WriteFailureCause(int error, const QString& folder) {
  return FileErrorSentence(error, QStringLiteral("无法在文件夹“%1”中建立文件，请检查该文件夹的权限。").arg(QDir::toNativeSeparators(folder)), QString());
}

QString ForeignPathMessage(const QString& path) {
  return QStringLiteral("数据库文件的路径中有其他系统账户建立的链接或可被其他账户改动的文件夹，为安全起见没有使用，请让管理员检查：") + path;
}

namespace {
// The folders the walk holds open, from "/" down, each with its physical path.
class FolderChain {
 public:
  FolderChain() { folders_.push_back({::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), QByteArray()}); }
  ~FolderChain() {
    for (const Folder& f : folders_) ::close(f.fd);
  }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  bool valid() const { return folders_.front().fd >= 0; }
  int fd() const { return folders_.back().fd; }
  QByteArray path(const QByteArray& below) const { return folders_.back().path + '/' + below; }
  QByteArray here() const { return folders_.back().path.isEmpty() ? QByteArray("/") : folders_.back().path; }
  void enter(int fd, const QByteArray& name) { folders_.push_back({fd, path(name)}); }
  // `..` is the physical parent, whatever link led here.
  void up() {
    if (folders_.size() == 1) return;
    ::close(folders_.back().fd);
    folders_.pop_back();
  }
  void toRoot() {
    while (folders_.size() > 1) up();
  }
  // The first of the folders (without the last `skipLast`) that another account may change: one whose
  // group or others may write it without the sticky bit (an ACL's mask shows as the group's bits), or
  // one owned by anybody but root, this account and `programOwner`. "" when none is.
  QByteArray changeableByOthers(size_t skipLast, uid_t programOwner) const {
    for (size_t i = 0; i + skipLast < folders_.size(); ++i) {
      struct stat st {};
      const QByteArray shown = folders_[i].path.isEmpty() ? QByteArray("/") : folders_[i].path;
      if (::fstat(folders_[i].fd, &st) != 0) return shown;
      const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX);
      const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid() || st.st_uid == programOwner;
      if (othersWrite || !trustedOwner) return shown;
    }
    return {};
  }

 private:
  struct Folder {
    int fd;
    QByteArray path;  // "" for "/"
  };
  std::vector<Folder> folders_;
};

QString shownPath(const QByteArray& path) { return QDir::toNativeSeparators(QFile::decodeName(path)); }
}  // namespace

bool PhysicalFolder(const QString& folder, QString* real, uid_t* owner) {
  char resolved[PATH_MAX];
  if (!::realpath(nameOf(folder).constData(), resolved)) return false;
  struct stat st {};
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *real = QFile::decodeName(resolved);
  *owner = st.st_uid;
  return true;
}

WalkedPath WalkPath(const QString& path, WalkEnd end, const PathWalkRules& rules, int* endFd) {
  WalkedPath w;
  w.real = path;
  // Each component, and whether it came from a link's target.
  std::deque<std::pair<QByteArray, bool>> pending;
  for (const QByteArray& c : nameOf(path).split('/')) pending.emplace_back(c, false);
  FolderChain chain;
  if (!chain.valid()) {
    w.error = errno;
    return w;
  }
  int links = 0;
  const auto outcome = [&w](WalkedPath::Outcome o, const QByteArray& at = {}) {
    w.outcome = o;
    if (!at.isEmpty()) w.at = shownPath(at);
    return w;
  };
  const auto rest = [&pending] {
    QByteArray r;
    for (const auto& [c, fromLink] : pending) r += '/' + c;
    return r;
  };
  const uid_t me = ::geteuid();
  while (!pending.empty()) {
    const auto [component, fromLink] = pending.front();
    pending.pop_front();
    if (component.isEmpty() || component == ".") continue;
    if (component == "..") {
      chain.up();
      continue;
    }
    const QByteArray at = chain.path(component);
    const int fd = ::openat(chain.fd(), component.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A link's target that is not there: the chain ends nowhere. A name not there yet (or a folder
      // this account may not enter) is for the caller's opens to say.
      if (fromLink && (errno == ENOENT || errno == ENOTDIR)) return outcome(WalkedPath::Dangling);
      w.error = errno;
      if (w.followed) w.real = QFile::decodeName(at + rest());
      if (w.followed && pending.empty() && rules.fixedFoldersAfterLinks)
        if (const QByteArray folder = chain.changeableByOthers(1, rules.programOwner); !folder.isEmpty()) return outcome(WalkedPath::Foreign, folder);
      return outcome(WalkedPath::NotThere);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      w.error = errno;
      ::close(fd);
      return outcome(WalkedPath::NotThere);
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat holder {};
      const bool holderKnown = ::fstat(chain.fd(), &holder) == 0;
      bool trusted = st.st_uid == 0 || st.st_uid == me || (holderKnown && holder.st_uid == st.st_uid);
      // The folder a link lies in chooses where it leads as much as the link's owner does.
      if (trusted && rules.linksInTrustedFoldersOnly)
        trusted = holderKnown && (holder.st_uid == 0 || holder.st_uid == me || holder.st_uid == rules.programOwner);
      char target[PATH_MAX];
      const ssize_t n = trusted ? ::readlinkat(fd, "", target, sizeof target) : -1;
      ::close(fd);
      if (!trusted) return outcome(WalkedPath::Foreign, at);
      // The kernel gives up after 40 links as well: a loop ends nowhere.
      if (n <= 0 || n == sizeof target || ++links > 40) return outcome(WalkedPath::Dangling);
      w.followed = true;
      const QByteArray to(target, static_cast<qsizetype>(n));
      if (to.startsWith('/')) chain.toRoot();
      const QList<QByteArray> steps = to.split('/');
      for (auto s = steps.rbegin(); s != steps.rend(); ++s) pending.emplace_front(*s, true);
      continue;
    }
    const bool last = std::all_of(pending.begin(), pending.end(), [](const auto& c) { return c.first.isEmpty() || c.first == "."; });
    if (!last && S_ISDIR(st.st_mode)) {
      chain.enter(fd, component);
      continue;
    }
    if (!last) {
      ::close(fd);
      // A file where a folder should be: nothing to open there.
      if (fromLink || w.followed) return outcome(WalkedPath::Dangling);
      w.error = ENOTDIR;
      return outcome(WalkedPath::NotThere);
    }
    if (end == WalkEnd::File ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) {
      ::close(fd);
      return outcome(WalkedPath::WrongKind);
    }
    if (w.followed && rules.fixedFoldersAfterLinks)
      if (const QByteArray folder = chain.changeableByOthers(1, rules.programOwner); !folder.isEmpty()) {
        ::close(fd);
        return outcome(WalkedPath::Foreign, folder);
      }
    w.real = QFile::decodeName(at);
    w.device = st.st_dev;
    w.inode = st.st_ino;
    w.owner = st.st_uid;
    if (endFd && end == WalkEnd::File) {
      // Read through the name in the folder the walk holds, and only as the file it judged.
      ::close(fd);
      const int file = ::openat(chain.fd(), component.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat now {};
      if (file < 0 && (errno == EACCES || errno == EPERM)) {
        // There, but not for this account to read: the caller says so when it reads.
        w.error = errno;
        *endFd = -1;
        return outcome(WalkedPath::Found);
      }
      if (file < 0 || ::fstat(file, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        w.error = file < 0 ? errno : ENXIO;
        if (file >= 0) ::close(file);
        return outcome(WalkedPath::NotThere);
      }
      clearNonBlocking(file);
      *endFd = file;
    } else if (endFd) {
      *endFd = fd;
    } else {
      ::close(fd);
    }
    return outcome(WalkedPath::Found);
  }
  // The path ends at a folder the walk stands in ("/", or a `..` last).
  if (end == WalkEnd::File) return outcome(WalkedPath::WrongKind);
  struct stat st {};
  const int fd = ::openat(chain.fd(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    w.error = errno;
    if (fd >= 0) ::close(fd);
    return outcome(WalkedPath::NotThere);
  }
  w.real = QFile::decodeName(chain.here());
  w.device = st.st_dev;
  w.inode = st.st_ino;
  w.owner = st.st_uid;
  if (endFd) *endFd = fd;
  else ::close(fd);
  return outcome(WalkedPath::Found);
}

namespace {
constexpr char kWorkNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// ".<final name>.vrn-XXXXXX": a mark only this program uses, so the start removes nothing else.
constexpr char kWorkMark[] = ".vrn-";
constexpr qsizetype kNameMax = 255;

// Six characters of mkostemp's alphabet.
QByteArray randomSuffix() {
  QByteArray s(6, 'X');
  unsigned char bytes[6];
  if (::getentropy(bytes, sizeof bytes) != 0)
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  for (int i = 0; i < 6; ++i) s[i] = kWorkNameLetters[bytes[i] % (sizeof kWorkNameLetters - 1)];
  return s;
}

// Drops the last whole UTF-8 character of `text`.
void dropLastCharacter(QByteArray& text) {
  while (!text.isEmpty() && (uchar(text.back()) & 0xC0) == 0x80) text.chop(1);
  if (!text.isEmpty()) text.chop(1);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `dir` is the held file itself, not a link or another file put there.
bool holds(int dir, const QByteArray& name, const struct stat& held) {
  struct stat st {};
  return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && sameFile(st, held);
}

// Whether another account's file stands at `name` in the sticky folder `dir`: the kernel then lets
// no other account replace it.
bool heldByAnotherAccount(int dir, const QByteArray& name) {
  struct stat folder {}, st {};
  return ::fstat(dir, &folder) == 0 && (folder.st_mode & S_ISVTX) && ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_uid != ::geteuid();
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

// A pipe whose other end a thread of the program writes into `fd`: a library that writes by name is
// given the pipe's kernel name, and the cause of a failed write is the program's own to keep.
class PipeIntoFile {
 public:
  explicit PipeIntoFile(int fd) {
    if (::pipe2(ends_, O_CLOEXEC) != 0) {
      error_ = errno;
      return;
    }
    pump_ = std::thread([this, fd] {
      char buffer[1 << 16];
      for (;;) {
        const ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // After a failure the rest is read and dropped: the library never waits on a full pipe.
        if (!error_ && !WriteWhole(fd, QByteArray::fromRawData(buffer, n))) error_ = errno ? errno : EIO;
      }
    });
  }
  ~PipeIntoFile() { finish(); }
  bool valid() const { return pump_.joinable(); }
  int writeEnd() const { return ends_[1]; }
  // Closes the program's write end and waits for the rest to be written; the errno of the first failed
  // write, or 0.
  int finish() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
    if (pump_.joinable()) pump_.join();
    if (ends_[0] >= 0) ::close(ends_[0]);
    ends_[0] = -1;
    return error_;
  }
  int error() const { return error_; }

 private:
  int ends_[2] = {-1, -1};
  std::atomic<int> error_{0};
  std::thread pump_;
};
}  // namespace

QByteArray WorkFileName(const QByteArray& finalName, const QByteArray& random) {
  const qsizetype room = kNameMax - 1 - qsizetype(sizeof kWorkMark - 1) - random.size();
  QByteArray stem = finalName, suffix;
  if (const qsizetype dot = finalName.lastIndexOf('.'); dot > 0) {
    stem = finalName.left(dot);
    suffix = finalName.mid(dot);
  }
  while (stem.size() + suffix.size() > room && !stem.isEmpty()) dropLastCharacter(stem);
  while (stem.size() + suffix.size() > room && !suffix.isEmpty()) dropLastCharacter(suffix);
  return "." + stem + suffix + kWorkMark + random;
}

bool IsWorkFileName(const QString& name, const QStringList& suffixes) {
  static const QRegularExpression form(QStringLiteral("^\\.(.+)\\.vrn-[A-Za-z0-9]{6}$"));
  const QRegularExpressionMatch m = form.match(name);
  if (!m.hasMatch()) return false;
  const QString finalName = m.captured(1);
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [&finalName](const QString& s) { return finalName.endsWith(QLatin1Char('.') + s, Qt::CaseInsensitive); });
}

WorkFileOutcome WriteThroughWorkFile(const QString& path, mode_t mode, FileEnd end, WorkFileWriter writer,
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
  // The folder is reached by the walk, never by its name: a link put in its place, or on its way, by
  // another account would otherwise choose where the file lands.
  int dir = -1;
  const WalkedPath folder = WalkPath(info.absolutePath(), WalkEnd::Folder, {}, &dir);
  switch (folder.outcome) {
    case WalkedPath::Found: break;
    case WalkedPath::Foreign:
      out.kind = WorkFileOutcome::Foreign;
      out.at = folder.at;
      out.details = QStringLiteral("链接或文件夹：") + folder.at;
      return out;
    case WalkedPath::NotThere: return failed(folder.error ? folder.error : ENOENT);
    case WalkedPath::Dangling: return failed(ENOENT);
    case WalkedPath::WrongKind: return failed(ENOTDIR);
  }
  const QByteArray finalName = nameOf(info.fileName());
  QByteArray work;
  int fd = -1;
  // Made with the final mode and narrowed after: a share that refuses chmod keeps the mode it was
  // created with, never the narrow one.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    work = WorkFileName(finalName, randomSuffix());
    fd = ::openat(dir, work.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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

  if (writer != WorkFileWriter::Descriptor) {
    // The library gets a kernel name of a descriptor: a name in the folder could be swapped.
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
  }

  int libraryError = 0;
  QString libraryText;
  bool whole = false;
  if (writer == WorkFileWriter::Pipe) {
    PipeIntoFile pipe(fd);
    if (!pipe.valid()) return giveUp(failed(pipe.error() ? pipe.error() : EMFILE));
    whole = write(fd, QStringLiteral("/proc/self/fd/%1").arg(pipe.writeEnd()), &libraryError, &libraryText);
    if (const int e = pipe.finish()) {
      whole = false;
      libraryError = e;
    }
  } else {
    const QString name = writer == WorkFileWriter::KernelName ? (gCalls.fdName ? gCalls.fdName(fd) : QStringLiteral("/proc/self/fd/%1").arg(fd)) : QString();
    whole = write(fd, name, &libraryError, &libraryText);
  }
  int e = libraryError;
  // The final mode once the library is done with the file.
  if (whole && !SetModeOfNewFile(fd, mode)) return giveUp(failed(errno));
  if (!SyncWritten(fd)) {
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
  if (::renameat(dir, work.constData(), dir, finalName.constData()) != 0) {
    const int renameError = errno;
    if ((renameError == EPERM || renameError == EACCES) && heldByAnotherAccount(dir, finalName)) {
      out.kind = WorkFileOutcome::Occupied;
      out.error = renameError;
      out.details = systemText(renameError);
      return giveUp(out);
    }
    return giveUp(failed(renameError));
  }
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

WorkFileOutcome WriteBytesThroughWorkFile(const QString& path, mode_t mode, FileEnd end, const QByteArray& bytes) {
  return WriteThroughWorkFile(path, mode, end, WorkFileWriter::Descriptor, [&bytes](int fd, const QString&, int* error, QString*) {
    if (WriteWhole(fd, bytes)) return true;
    *error = errno;
    return false;
  });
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
    case WorkFileOutcome::Foreign:
      return ForeignPathMessage(outcome.at);
    case WorkFileOutcome::Occupied:
      return QStringLiteral("文件“%1”已被其他系统账户的文件占用，请换一个文件名或让管理员处理。").arg(path);
    case WorkFileOutcome::Failed:
      break;
  }
  const QString cause = WriteFailureCause(outcome.error, QFileInfo(path).absolutePath());
  return cause.isEmpty() ? otherwise + path : cause;
}

QString ExportFailure(const WorkFileOutcome& outcome, const QString& path, QString* details) {
  return WorkFileFailure(outcome, path, QStringLiteral("导出文件在写入时被其他程序替换，为安全起见已放弃，请重试："), QStringLiteral("无法写入文件："), details);
}
