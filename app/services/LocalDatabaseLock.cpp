#include "app/services/LocalDatabaseLock.h"

#include <QDir>
#include <QFileInfo>

#include "app/data/AppError.h"

QString DatabaseInUseMessage() { return QStringLiteral("数据库文件正被另一个程序使用，不能同时打开。"); }

QString LockRefusalMessage(FileLockState s, const QString& lockPath) {
  switch (s) {
    case FileLockState::Busy: return DatabaseInUseMessage();
    case FileLockState::Inaccessible:
      return QStringLiteral("数据库锁文件“%1”不能被当前系统账户打开，请让管理员把它的权限改为所有人可读写。").arg(QDir::toNativeSeparators(lockPath));
    case FileLockState::NotRegular: return NotRegularFileMessage(QStringLiteral("数据库锁文件"), lockPath);
    // A second name (a `cp -al` snapshot): the lock may still matter to a program using the other one.
    case FileLockState::MultipleLinks:
      return QStringLiteral("数据库锁文件有多个硬链接，为安全起见没有使用。请先退出所有使用该数据库的程序，再删除它后重试：") +
             QDir::toNativeSeparators(lockPath);
    default: return {};
  }
}

QStringList DatabaseLockFiles(const DatabaseFile& db) {
  QStringList locks{db.name + QStringLiteral(".lock")};
  // Where only a folder on the way is a link, both names lead to one lock file: a second open of it
  // would find it held by ourselves.
  const QFileInfo name(db.name);
  const QString nameReal = QFileInfo(name.absolutePath()).canonicalFilePath() + QLatin1Char('/') + name.fileName();
  if (db.link == DatabaseFile::Followed && nameReal != db.real) locks << db.real + QStringLiteral(".lock");
  return locks;
}

namespace {
// Nothing is made beside what another account's link or folder leads to, not even a lock file.
bool refusedOutright(const DatabaseFile& db) { return db.link == DatabaseFile::Foreign || db.link == DatabaseFile::NotRegular; }
}  // namespace

QString LockDatabaseFile(const DatabaseFile& db, bool missingIsReadOnly) {
  if (refusedOutright(db)) return db.refusal;
  for (const QString& lock : DatabaseLockFiles(db)) {
    const FileLockState state = AcquireFileLock(lock);
    if (state == FileLockState::Unavailable && missingIsReadOnly) return DbFailure::readOnly();
    if (const QString refusal = LockRefusalMessage(state, lock); !refusal.isEmpty()) return refusal;
  }
  return {};
}

QString LockLocalDatabase() { return LockDatabaseFile(ResolvedDatabaseFile(LocalDatabasePath()), false); }

bool HoldsLocalDatabaseLock() {
  const DatabaseFile db = ResolvedDatabaseFile(LocalDatabasePath());
  if (refusedOutright(db)) return false;
  for (const QString& lock : DatabaseLockFiles(db))
    if (!HoldsFileLock(lock)) return false;
  return true;
}
