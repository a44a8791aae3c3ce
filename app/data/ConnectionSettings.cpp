#include "app/data/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString gSqlIp;
QString gDbInstance;
QString gDbPort;
QString gSqlName;
QString gSqlUser;
QString gSqlPass;
qint16 gDatabaseType = 0;
qint16 gMachineId = 0;
QString gDbPassword;
QString gAppDir;

void SetAppDir(const QString& dir) {
  QString d = QDir::fromNativeSeparators(dir.trimmed());
  if (d.isEmpty()) return;
  if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
  if (d != gAppDir) {
    gAppDir = d;
    // The folders the program writes into, made when missing.
    QDir root(gAppDir);
    for (const char* sub : {"data", "template", "报表", "合同", "Databackup"}) root.mkpath(QString::fromUtf8(sub));
  }
}

QString LocalDatabasePath() { return gAppDir + QStringLiteral("data/data.pbb"); }

namespace {
std::mutex gResolvedMutex;
std::map<QString, DatabaseFile>& resolvedFiles() {
  static std::map<QString, DatabaseFile> files;
  return files;
}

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
  // one owned by anybody but root, this account and the program folder's owner. "" when none is.
  QByteArray changeableByOthers(size_t skipLast, uid_t programOwner) const {
    for (size_t i = 0; i + skipLast < folders_.size(); ++i) {
      struct stat st {};
      if (::fstat(folders_[i].fd, &st) != 0) return folders_[i].path.isEmpty() ? QByteArray("/") : folders_[i].path;
      const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX);
      const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid() || st.st_uid == programOwner;
      if (othersWrite || !trustedOwner) return folders_[i].path.isEmpty() ? QByteArray("/") : folders_[i].path;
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

QString shown(const QByteArray& path) { return QDir::toNativeSeparators(QFile::decodeName(path)); }

// The walk. The program folder is the folder above the name's own (data/ for the program's file).
DatabaseFile walk(const QString& name) {
  DatabaseFile f{name, name, DatabaseFile::None, {}};
  const QStringList parts = QFileInfo(name).absoluteFilePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const qsizetype below = std::min<qsizetype>(2, parts.size());
  char programReal[PATH_MAX];
  // A program folder that is not there yet holds nothing to judge (the tool makes it).
  if (!::realpath(QFile::encodeName(QLatin1Char('/') + parts.mid(0, parts.size() - below).join(QLatin1Char('/'))).constData(), programReal))
    return f;
  struct stat program {};
  if (::stat(programReal, &program) != 0) return f;
  // Each component, and whether it came from a link's target.
  std::deque<std::pair<QByteArray, bool>> pending;
  for (const QByteArray& c : QByteArray(programReal).split('/')) pending.emplace_back(c, false);
  for (const QString& c : parts.mid(parts.size() - below)) pending.emplace_back(QFile::encodeName(c), false);
  FolderChain chain;
  if (!chain.valid()) return f;
  bool followed = false;
  int links = 0;
  const auto refuse = [&f](DatabaseFile::Link why, const QString& sentence) {
    f.link = why;
    f.refusal = sentence;
    return f;
  };
  const auto joined = [&pending] {
    QByteArray rest;
    for (const auto& [c, fromLink] : pending) rest += '/' + c;
    return rest;
  };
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
      // this account may not enter) is for the opens to say.
      if (fromLink && (errno == ENOENT || errno == ENOTDIR))
        return refuse(DatabaseFile::Dangling, QStringLiteral("数据库文件“%1”是指向不存在文件的链接。").arg(QDir::toNativeSeparators(name)));
      if (followed) f.real = QFile::decodeName(at + joined());
      f.link = followed ? DatabaseFile::Followed : DatabaseFile::None;
      if (followed && pending.empty())
        if (const QByteArray folder = chain.changeableByOthers(1, program.st_uid); !folder.isEmpty())
          return refuse(DatabaseFile::Foreign, ForeignDatabasePathMessage(shown(folder)));
      return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return f;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat holder {};
      const bool trusted = st.st_uid == 0 || st.st_uid == ::geteuid() || (::fstat(chain.fd(), &holder) == 0 && holder.st_uid == st.st_uid);
      char target[PATH_MAX];
      const ssize_t n = trusted ? ::readlinkat(fd, "", target, sizeof target) : -1;
      ::close(fd);
      if (!trusted) return refuse(DatabaseFile::Foreign, ForeignDatabasePathMessage(shown(at)));
      // The kernel gives up after 40 links as well: a loop ends nowhere.
      if (n <= 0 || n == sizeof target || ++links > 40)
        return refuse(DatabaseFile::Dangling, QStringLiteral("数据库文件“%1”是指向不存在文件的链接。").arg(QDir::toNativeSeparators(name)));
      followed = true;
      const QByteArray to(target, static_cast<qsizetype>(n));
      if (to.startsWith('/')) chain.toRoot();
      const QList<QByteArray> steps = to.split('/');
      for (auto s = steps.rbegin(); s != steps.rend(); ++s) pending.emplace_front(*s, true);
      continue;
    }
    if (!pending.empty() && S_ISDIR(st.st_mode)) {
      chain.enter(fd, component);
      continue;
    }
    ::close(fd);
    if (!pending.empty()) {
      // A file where a folder should be: nothing to open there.
      if (fromLink || followed)
        return refuse(DatabaseFile::Dangling, QStringLiteral("数据库文件“%1”是指向不存在文件的链接。").arg(QDir::toNativeSeparators(name)));
      return f;
    }
    if (!S_ISREG(st.st_mode)) return refuse(DatabaseFile::NotRegular, QStringLiteral("数据库文件“%1”不是普通文件。").arg(QDir::toNativeSeparators(name)));
    if (followed) {
      if (const QByteArray folder = chain.changeableByOthers(1, program.st_uid); !folder.isEmpty())
        return refuse(DatabaseFile::Foreign, ForeignDatabasePathMessage(shown(folder)));
      f.link = DatabaseFile::Followed;
      f.real = QFile::decodeName(at);
    }
    f.found = true;
    f.device = st.st_dev;
    f.inode = st.st_ino;
  }
  return f;
}
}  // namespace

QString ForeignDatabasePathMessage(const QString& path) {
  return QStringLiteral("数据库文件的路径中有其他系统账户建立的链接或可被其他账户改动的文件夹，为安全起见没有使用，请让管理员检查：") + path;
}

DatabaseFile ResolvedDatabaseFile(const QString& name) {
  std::lock_guard<std::mutex> guard(gResolvedMutex);
  auto it = resolvedFiles().find(name);
  if (it == resolvedFiles().end() || it->second.link == DatabaseFile::Dangling || (!it->second.found && it->second.refusal.isEmpty()))
    it = resolvedFiles().insert_or_assign(name, walk(name)).first;
  return it->second;
}

bool WalkedDatabaseFile(const QString& path, DatabaseFile* file) {
  {
    std::lock_guard<std::mutex> guard(gResolvedMutex);
    for (const auto& [name, f] : resolvedFiles())
      if (name != path && f.found && f.real == path) {
        *file = f;
        return true;
      }
    if (!resolvedFiles().count(path)) return false;
  }
  *file = ResolvedDatabaseFile(path);
  return true;
}

QString SwappedDatabaseFileMessage(const DatabaseFile& file) {
  if (!file.found) return {};
  struct stat st {};
  if (::lstat(QFile::encodeName(file.real).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.device && st.st_ino == file.inode)
    return {};
  return ForeignDatabasePathMessage(QDir::toNativeSeparators(file.real));
}

void DatabaseFileReplaced(const QString& real) {
  struct stat st {};
  if (::lstat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> guard(gResolvedMutex);
  for (auto& [name, f] : resolvedFiles())
    if (f.found && f.real == real) {
      f.device = st.st_dev;
      f.inode = st.st_ino;
    }
}

void WalkLocalDatabaseAgain() {
  std::lock_guard<std::mutex> guard(gResolvedMutex);
  // Kept as a name of the walk (so the next open walks it), but as one where nothing was found.
  if (auto it = resolvedFiles().find(LocalDatabasePath()); it != resolvedFiles().end()) it->second = DatabaseFile{it->first, it->first};
}

QString ResolveLocalDatabase() {
  const QString name = LocalDatabasePath();
  {
    std::lock_guard<std::mutex> guard(gResolvedMutex);
    resolvedFiles().erase(name);
  }
  const DatabaseFile f = ResolvedDatabaseFile(name);
  return f.link == DatabaseFile::Dangling ? QString() : f.refusal;
}

QString LocalDatabaseRealPath() { return ResolvedDatabaseFile(LocalDatabasePath()).real; }
