/*
 * Holds this workstation's connection settings and program folder, and decides which real file a
 * database name may be opened as, by a guarded walk whose answer is kept per name under one mutex.
 * ResolvedDatabaseFile walks a name once and reuses the answer. WalkedDatabaseFile maps a path
 * back to that answer, and SwappedDatabaseFileMessage compares the device and inode the walk
 * recorded with what lstat finds now. DatabaseFileReplaced moves the record to the program's own
 * new file, while WalkLocalDatabaseAgain and ResolveLocalDatabase force a fresh walk. gAppDir must
 * be set before LocalDatabasePath is used, since every path here is built from it.
 */
#include "app/data/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include "platform/SafeFiles.h"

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
  // Backslashes become "/" and a blank argument leaves gAppDir as it was; "C:\app" becomes
  // "C:/app/".
  QString d = QDir::fromNativeSeparators(dir.trimmed());
  if (d.isEmpty()) return;
  if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
  gAppDir = d;
}

void MakeProgramFolders() {
  // Only inside the program folder itself: a folder of these names that is a link is left as it is.
  for (const char* sub : {"data", "template", "报表", "合同", "Databackup"}) {
    const QString folder = gAppDir + QString::fromUtf8(sub);
    if (!NameTaken(folder)) QDir().mkpath(folder);
  }
}

QString LocalDatabasePath() { return gAppDir + QStringLiteral("data/data.pbb"); }

namespace {
std::mutex gResolvedMutex;
std::map<QString, DatabaseFile>& resolvedFiles() {
  static std::map<QString, DatabaseFile> files;
  return files;
}

// The walk. The program folder is the folder above the name's own (data/ for the program's file),
// taken as the kernel resolves it: it is the administrator's.
DatabaseFile walk(const QString& name) {
  DatabaseFile f{name, name, DatabaseFile::None, {}};
  // For "/opt/app/data/data.pbb" the parts are opt, app, data, data.pbb; below is 2, so "/opt/app"
  // is resolved as the program folder and "data/data.pbb" is walked under its real path. A name of
  // fewer than two parts makes "/" the program folder.
  const QStringList parts = QFileInfo(name).absoluteFilePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const qsizetype below = std::min<qsizetype>(2, parts.size());
  QString programReal;
  uid_t programOwner = 0;
  // A program folder that is not there yet holds nothing to judge (the tool makes it).
  if (!PhysicalFolder(QLatin1Char('/') + parts.mid(0, parts.size() - below).join(QLatin1Char('/')), &programReal, &programOwner)) return f;
  PathWalkRules rules;
  rules.linksInTrustedFoldersOnly = true;
  rules.fixedFoldersAfterLinks = true;
  rules.programOwner = programOwner;
  const WalkedPath w = WalkPath(programReal + QLatin1Char('/') + parts.mid(parts.size() - below).join(QLatin1Char('/')), WalkEnd::File, rules);
  // A refused answer keeps found false but has a sentence, so ResolvedDatabaseFile keeps it cached
  // and does not walk the name again.
  const auto refuse = [&f](DatabaseFile::Link why, const QString& sentence) {
    f.link = why;
    f.refusal = sentence;
    return f;
  };
  switch (w.outcome) {
    case WalkedPath::Foreign: return refuse(DatabaseFile::Foreign, ForeignDatabasePathMessage(w.at));
    case WalkedPath::Dangling:
      return refuse(DatabaseFile::Dangling, QStringLiteral("数据库文件“%1”是指向不存在文件的链接。").arg(QDir::toNativeSeparators(name)));
    case WalkedPath::WrongKind: return refuse(DatabaseFile::NotRegular, QStringLiteral("数据库文件“%1”不是普通文件。").arg(QDir::toNativeSeparators(name)));
    // NotThere keeps any Followed link and its real path but leaves found false, so the next
    // ResolvedDatabaseFile call walks the name again.
    case WalkedPath::NotThere:
    case WalkedPath::Found: break;
  }
  if (w.followed) {
    f.link = DatabaseFile::Followed;
    f.real = w.real;
  }
  if (w.outcome == WalkedPath::Found) {
    f.found = true;
    f.device = w.device;
    f.inode = w.inode;
  }
  return f;
}
}  // namespace

QString ForeignDatabasePathMessage(const QString& path) { return ForeignPathMessage(path); }

DatabaseFile ResolvedDatabaseFile(const QString& name) {
  std::lock_guard<std::mutex> guard(gResolvedMutex);
  auto it = resolvedFiles().find(name);
  // The name is walked again when it was never walked, when its links led nowhere, or when nothing
  // stood there and nothing was refused.
  if (it == resolvedFiles().end() || it->second.link == DatabaseFile::Dangling || (!it->second.found && it->second.refusal.isEmpty()))
    it = resolvedFiles().insert_or_assign(name, walk(name)).first;
  return it->second;
}

bool WalkedDatabaseFile(const QString& path, DatabaseFile* file) {
  {
    std::lock_guard<std::mutex> guard(gResolvedMutex);
    // A path that is the real file behind another walked name gets that name's answer, so opening
    // the target directly is checked like the name.
    for (const auto& [name, f] : resolvedFiles())
      if (name != path && f.found && f.real == path) {
        *file = f;
        return true;
      }
    // The lock ends before ResolvedDatabaseFile is called, because that function takes the same
    // non-recursive mutex.
    if (!resolvedFiles().count(path)) return false;
  }
  *file = ResolvedDatabaseFile(path);
  return true;
}

QString SwappedDatabaseFileMessage(const DatabaseFile& file) {
  if (!file.found) return {};
  struct stat st {};
  // lstat does not follow a link, so a link put at the real path fails S_ISREG and yields the
  // refusal.
  if (::lstat(QFile::encodeName(file.real).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.device && st.st_ino == file.inode)
    return {};
  return ForeignDatabasePathMessage(QDir::toNativeSeparators(file.real));
}

void DatabaseFileReplaced(const QString& real) {
  struct stat st {};
  // A missing or non-regular file leaves every record as it was.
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
    // Erasing first forces a fresh walk even when a refusal was cached earlier in the run.
    resolvedFiles().erase(name);
  }
  const DatabaseFile f = ResolvedDatabaseFile(name);
  // A dangling chain gives "" here because the open of the file reports it.
  return f.link == DatabaseFile::Dangling ? QString() : f.refusal;
}

QString LocalDatabaseRealPath() { return ResolvedDatabaseFile(LocalDatabasePath()).real; }
