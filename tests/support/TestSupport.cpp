/*
 * Test helpers for a Qt program with global state. ProgramTest::SetUp resets connections, folders,
 * the database copy, login globals and the clock, then routes message boxes, modal dialogs and
 * end-program calls to scripted handlers; TearDown resets them again. Free helpers drive widgets
 * and grids, copy and inspect the shipped SQLCipher database, probe external tools, and plant
 * symlinks, FIFOs and hard links owned by another uid. CheckWorkFileFaults runs a table of rows
 * through a save callback with injected file calls, then checks the folder, the file and any
 * planted link. FlockHolder and HeldDatabase fork child processes that hold a lock until they are
 * destroyed or released.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>

#include <cstdio>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/data/DatabaseBuilder.h"
#include "app/services/LoginState.h"
#include "app/services/PBclass.h"
#include "app/services/SettingsList.h"
#include "control/pbCommand.h"
#include "platform/Clock.h"
#include "platform/DateBox.h"
#include "platform/Grid.h"
#include "platform/SafeFiles.h"

void ScriptedResponder::install() {
  // Every message is recorded; queued answers are used first-in-first-out, and only when the queue
  // is empty does the default below apply. The lambda captures this, which is why SetUp and
  // pressOnRealMessageBoxes reinstall it from the fixture's own member.
  SetMessageHandler([this](const MessageRequest& r) {
    messages.push_back(r);
    if (!answers.empty()) {
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    // The low three bits pick the button set, and the default is always the refusing choice. For
    // example, a YesNoCancel box answers No, a RetryCancel box answers Cancel, and any other style
    // answers Ok, so an unscripted question is never confirmed.
    switch (r.style & 0x7) {
      case Mb::YesNo:
      case Mb::YesNoCancel: return int(Mb::No);
      case Mb::OkCancel:
      case Mb::RetryCancel: return int(Mb::Cancel);
      default: return int(Mb::Ok);
    }
  });
}

QStringList ScriptedResponder::texts() const {
  QStringList out;
  for (const auto& m : messages) out << m.text;
  return out;
}

bool ScriptedResponder::saw(const QString& text) const {
  // Matches the whole text exactly, not a substring.
  for (const auto& m : messages)
    if (m.text == text) return true;
  return false;
}

void EndCatcher::install() {
  // Counts requests to end the program instead of ending the process, so a test can check that one
  // happened.
  SetEndProgramHandler([this] { ++calls; });
}

void ModalScript::install() {
  SetModalHandler([this](QDialog* d) {
    // A dialog with an empty objectName is recorded by its window title. Each queued handler runs
    // once, in order; once the queue is empty every further dialog is rejected.
    shown.push_back(d->objectName().isEmpty() ? d->windowTitle() : d->objectName());
    if (handlers.empty()) return int(QDialog::Rejected);
    auto h = std::move(handlers.front());
    handlers.pop_front();
    return h(d);
  });
}

bool TypeDateAndConfirm(DateBox* box, const QString& text, pbCommand* button, Confirm how) {
  QWidget* window = box->window();
  window->show();
  window->activateWindow();
  // Key clicks only reach an active window, so this returns false if activation does not happen
  // within QTest's wait. Ctrl+A selects existing text so that the typed text replaces it.
  if (!QTest::qWaitForWindowActive(window)) return false;
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, text);
  switch (how) {
    case Confirm::Enter: QTest::keyClick(box, Qt::Key_Return); break;
    // Qt::Key values for letters equal their upper-case code points, so an access key "s" becomes
    // Alt+Key_S.
    case Confirm::AccessKey: QTest::keyClick(box, Qt::Key(button->accessKey().toUpper().unicode()), Qt::AltModifier); break;
    case Confirm::Click: QTest::mouseClick(button, Qt::LeftButton); break;
    case Confirm::None: break;
  }
  // Lets the slots triggered by the confirmation run before the caller checks the result.
  QApplication::processEvents();
  return true;
}

QString ShippedDatabasePath() { return QStringLiteral(VRN_SHIPPED_DB); }

void CopyShippedDatabase(const QString& path) {
  // QFile::copy does not overwrite an existing file, hence the remove first. The owner read/write
  // mode makes the copy writable whatever mode the shipped file had.
  QFile::remove(path);
  ASSERT_TRUE(QFile::copy(ShippedDatabasePath(), path)) << "copy of the shipped database to " << path.toStdString();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void WriteOldPageCopy(const QString& from, const QString& to, const QString& key) {
  QFile::remove(to);
  // An empty file is created at the target before it is attached. The whole source is then
  // exported into it with the same key and a 1024-byte page size, and the assert checks that the
  // page size took effect.
  QFile empty(to);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly)) << to.toStdString();
  empty.close();
  Connection conn(MakeSqlCipherBackend(from, key), SqlDialect{DialectKind::Sqlite});
  conn.Execute(QStringLiteral("ATTACH DATABASE ? AS old KEY ?"), {to, key});
  conn.Execute(QStringLiteral("PRAGMA old.cipher_page_size = 1024"));
  conn.query(QStringLiteral("SELECT sqlcipher_export('old')"));
  conn.Execute(QStringLiteral("DETACH DATABASE old"));
  conn.close();
  ASSERT_EQ(FilePageSize(to, key), 1024);
}

int FilePageSize(const QString& path, const QString& key) {
  Connection conn(MakeSqlCipherBackend(path, key), SqlDialect{DialectKind::Sqlite});
  return conn.scalar(QStringLiteral("PRAGMA page_size")).toInt();
}

void ProgramTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  // Connections and overrides are cleared before the app folder moves to this test's temporary
  // dir, so nothing points at a previous test's files. The folders are made before the database
  // copy lands in them.
  ResetConnections();
  SetConnectionOverride(0, nullptr);
  SetConnectionOverride(1, nullptr);
  gAppDir.clear();
  SetAppDir(dir_.path());
  MakeProgramFolders();
  CopyShippedDatabase(LocalDatabasePath());
  gDatabaseType = 0;
  gMachineId = 1;
  gDbPassword = PBclass().mySys(1).toString();
  ClearLoginState();
  gSettingCount = 0;
  for (auto& s : gSystemSettings) s.clear();
  gCurrentSql.clear();
  gCurrentParams.clear();
  gMainRecordset = Recordset();
  gAuxRecordset = Recordset();
  // A null QDateTime unfixes the clock.
  Clock::setFixed(QDateTime());
  responder_.install();
  ended_.install();
  modal_.install();
  // File choosers return an empty string, and open-file requests report success without opening
  // anything.
  SetChooserHandler([](ChooserKind, const QString&) { return QString(); });
  SetOpenFileHandler([](const QString&) { return true; });
}

void ProgramTest::TearDown() {
  // The recordsets are emptied before the connections are reset, mirroring SetUp, so the next test
  // starts with no connection, override or fixed clock.
  gMainRecordset = Recordset();
  gAuxRecordset = Recordset();
  ResetConnections();
  SetConnectionOverride(0, nullptr);
  SetConnectionOverride(1, nullptr);
  Clock::setFixed(QDateTime());
}

QString ProgramTest::appDir() const { return gAppDir; }

QStringList ProgramTest::pressOnRealMessageBoxes(const std::function<void()>& action, int key) {
  // Clears the scripted handler so that real QMessageBox dialogs appear while action runs.
  SetMessageHandler({});
  QStringList shown;
  QPointer<QMessageBox> pressed;
  // Looked for while it shows: the box runs an event loop of its own.
  QTimer watch;
  // Each box runs its own nested event loop while action() blocks, and the timer fires inside that
  // loop every 20 ms. The QPointer keeps a box from being pressed twice while it closes; it
  // becomes null if the box is deleted. The texts are returned in the order the boxes appeared.
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == pressed) return;
    pressed = box;
    shown << box->text();
    QTest::keyClick(box, Qt::Key(key));
  });
  watch.start();
  action();
  watch.stop();
  // Later messages go back to the script.
  responder_.install();
  return shown;
}

void ProgramTest::setNow(const QDateTime& at) { Clock::setFixed(at); }

QStringList GridColumn(const Grid* g, int col) {
  QStringList out;
  // Header (fixed) rows and totals rows are skipped; texts are listed from top to bottom.
  for (int r = g->fixedRows(); r < g->rows(); ++r)
    if (!g->isTotalsRow(r)) out << g->textMatrix(r, col);
  return out;
}

bool SelectGridRow(Grid* g, int col, const QString& text) {
  for (int r = g->fixedRows(); r < g->rows(); ++r)
    if (!g->isTotalsRow(r) && g->textMatrix(r, col) == text) return g->setRow(r), true;
  return false;
}

qint64 ProgramTest::insertRow(const QString& table, const QStringList& columns, const QVariantList& values) {
  // One placeholder per column, e.g. three columns give "?,?,?". Table and column names go into
  // the text as given; only the values are bound.
  const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(',');
  Db().Execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(','), marks), values);
  return Db().lastInsertId();
}

qint64 ProgramTest::count(const QString& table, const QString& where, const QVariantList& params) {
  // An empty where leaves out the clause. For example, count("t", "id>?", {5}) runs "select
  // count(*) from t where id>?" with 5 bound.
  return Db().scalar(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where), params)
      .toLongLong();
}

void ProgramTest::loginAsSuperAdmin() {
  // Sets the login globals directly, with user id 1, role 3 and department id 1, without any login
  // screen, then fills the settings through ConvertSettingsList from the default list.
  gLoginAccount = QStringLiteral("超级管理员");
  gCurrentUserId = 1;
  gUserName = QStringLiteral("管理员");
  gCurrentUserRole = 3;
  gUserDept = QStringLiteral("综合部");
  gDeptRights = QStringLiteral("综合部");
  gUserDeptId = 1;
  gUnitName = QStringLiteral("示范借贷有限公司");
  gBookStartDate = QStringLiteral("2024-01-01");
  ConvertSettingsList(DefaultSettingsList(QStringLiteral("管理员")), QStringLiteral("读"));
}

QString ToolOutput(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Waits up to 30 s. On timeout the process is killed and an empty string is returned, which
  // looks the same as empty output. Only standard output is read.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString MissingTool(const QString& program) {
  // Returns empty when the program is on PATH; otherwise a skip message. Names starting with "pdf"
  // map to poppler-utils, and any other program is given as its own package.
  if (!QStandardPaths::findExecutable(program).isEmpty()) return {};
  const QString package = program.startsWith(QStringLiteral("pdf")) ? QStringLiteral("poppler-utils") : program;
  return QStringLiteral("%1 is not installed (package %2; scripts/test installs it)").arg(program, package);
}

QString MissingSqliteOdbcDriver() {
  // A function-local static, so the probe opens an in-memory SQLite database through ODBC only
  // once per process. An AppError means the driver is missing, and that answer stays cached for
  // the rest of the run.
  static const QString missing = [] {
    try {
      Connection probe(MakeOdbcBackend(QStringLiteral("DRIVER=SQLite3;Database=:memory:"), false), SqlDialect{DialectKind::Sqlite});
      probe.ensureOpen();
      probe.close();
      return QString();
    } catch (const AppError&) {
      return QStringLiteral("the SQLite ODBC driver is not installed (package libsqliteodbc; scripts/test installs it)");
    }
  }();
  return missing;
}

const char* PlantText(Plant kind) {
  switch (kind) {
    case Plant::LinkToOthersFile: return "a link to another account's file";
    case Plant::DanglingLink: return "a link to where nothing is yet";
    case Plant::Fifo: return "a FIFO";
    case Plant::HardLink: return "a hard link to another account's file";
  }
  // Reached only for a value outside the enum.
  return "";
}

QStringList FolderState(const QString& folder) {
  QStringList out;
  const QDir d(folder);
  // One line per entry, sorted by name: name, octal mode, owner uid, size, then the hex of the
  // contents for regular files only. For example, a 0644 file "a" of uid 1000 holding "hi" gives
  // "a 100644 1000 2 6869". lstat describes links themselves, not their targets. An entry that
  // vanishes between listing and lstat is skipped.
  for (const QString& name : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(d.filePath(name));
    if (::lstat(path.constData(), &st) != 0) continue;
    QFile f(d.filePath(name));
    const QByteArray bytes = S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    out << QStringLiteral("%1 %2 %3 %4 ").arg(name).arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_size) + QString::fromLatin1(bytes.toHex());
  }
  return out;
}

std::string TreeState(const QString& root) {
  // The top folder comes first, then every subfolder recursively, without following symlinked
  // folders. Each subfolder's path plus ":" precedes its entries. Joining into one string lets a
  // test compare whole trees and print them.
  QStringList state = FolderState(root);
  QDirIterator it(root, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) state << it.next() + QStringLiteral(":") << FolderState(it.filePath());
  return state.join(QLatin1Char('\n')).toStdString();
}

bool LinkDatabase(const QString& name, const QStringList& via, const QString& real, bool lastByAnotherAccount) {
  // Moves the file at name to real, then chains the links: name -> via[0] -> ... -> real. For
  // example, name a and via {b} give a->b and b->real. Only the last link may be handed to uid
  // 65534, which needs root. The first failure returns false and leaves a partial chain.
  if (!QDir().mkpath(QFileInfo(real).absolutePath()) || !QFile::rename(name, real)) return false;
  const QStringList links = QStringList{name} + via;
  for (int i = 0; i < links.size(); ++i) {
    QDir().mkpath(QFileInfo(links[i]).absolutePath());
    const QString target = i + 1 < links.size() ? links[i + 1] : real;
    const QByteArray at = QFile::encodeName(links[i]);
    if (::symlink(QFile::encodeName(target).constData(), at.constData()) != 0) return false;
    if (lastByAnotherAccount && i + 1 == links.size() && ::lchown(at.constData(), 65534, 65534) != 0) return false;
  }
  return true;
}

bool CannotLinkAsAnotherAccount(const char* row) {
  // Root needs no skip; any other account prints the skip note and returns true.
  if (::geteuid() == 0) return false;
  std::printf("skipped \"%s\": only root can give a link to another account\n", row);
  return true;
}

bool IsLink(const QString& path) {
  struct stat st {};
  // Uses lstat, so a dangling link still counts.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void LetOtherAccountsThrough(const QString& path) {
  // The parent of TMPDIR is taken as the limit, and path must lie under it. Each folder from path
  // up to that limit that this account owns gains the others-execute bit, so another uid can reach
  // path. The walk also stops at the filesystem root.
  const QString profile = QFileInfo(qEnvironmentVariable("TMPDIR")).absolutePath();
  ASSERT_TRUE(QFileInfo(path).absoluteFilePath().startsWith(profile + QLatin1Char('/'))) << path.toStdString();
  for (QDir d(path);; d.cdUp()) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(d.absolutePath());
    if (::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid()) ::chmod(name.constData(), (st.st_mode & 07777) | S_IXOTH);
    if (d.absolutePath() == profile || d.isRoot()) break;
  }
}

PlantedName::PlantedName(Plant k, const QString& p, const QString& elsewhere) : kind(k), path(p) {
  // The static counter gives every planted name its own folder for the whole process, e.g.
  // planted-1, then planted-2. Mode 0777 lets the other uid's files live there. Any entry already
  // at path is unlinked first.
  static int planted = 0;
  folder_ = elsewhere + QStringLiteral("/planted-%1").arg(++planted);
  QDir().mkpath(folder_);
  ::chmod(QFile::encodeName(folder_).constData(), 0777);
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray name = QFile::encodeName(path);
  ::unlink(name.constData());
  if (kind == Plant::Fifo) {
    // mkfifo's mode is reduced by the umask, which is why chmod repeats 0444.
    EXPECT_EQ(::mkfifo(name.constData(), 0444), 0) << path.toStdString();
    ::chmod(name.constData(), 0444);
  } else {
    // A dangling link points to not-yet, which is never created. The other kinds target
    // private.txt, mode 0600, owned by uid 65534 when running as root.
    const QString target = folder_ + (kind == Plant::DanglingLink ? QStringLiteral("/not-yet") : QStringLiteral("/private.txt"));
    if (kind != Plant::DanglingLink) {
      // Its first line could pass for an attachment copy's name: a list read through a link would take it.
      EXPECT_TRUE(WriteFile(target, "20261208093000.pdf\n只有本人能看的记录\n"));
      const QByteArray t = QFile::encodeName(target);
      ::chmod(t.constData(), 0600);
      if (::geteuid() == 0) EXPECT_EQ(::chown(t.constData(), 65534, 65534), 0);
    }
    // A hard link needs the target on the same filesystem as path.
    if (kind == Plant::HardLink)
      EXPECT_EQ(::link(QFile::encodeName(target).constData(), name.constData()), 0) << path.toStdString();
    else
      EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0) << path.toStdString();
  }
  // Taken last, so that othersUntouched compares against the folder as planted.
  snapshot_ = FolderState(folder_);
}

::testing::AssertionResult PlantedName::othersUntouched() const {
  // FolderState includes mode, owner, size and contents, so any write, chmod or chown through the
  // planted name shows up. The message lists both states.
  const QStringList now = FolderState(folder_);
  if (now == snapshot_) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the other account's folder changed, was\n  " << snapshot_.join(QStringLiteral("\n  ")).toStdString()
                                       << "\nnow\n  " << now.join(QStringLiteral("\n  ")).toStdString();
}

bool PlantedName::stillPlanted() const {
  struct stat st {};
  // Nothing at path means false. A hard link still counts while a regular file sits there with
  // more than one name; a FIFO or symlink counts by its type.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  if (kind == Plant::HardLink) return S_ISREG(st.st_mode) && st.st_nlink > 1;
  return kind == Plant::Fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode);
}


bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Truncates an existing file. False if the open fails or fewer bytes were written than given.
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int FileMode(const QString& path) {
  struct stat st {};
  // stat follows links. The result keeps the setuid, setgid and sticky bits (07777); -1 means stat
  // failed.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // An unreadable file gives the same empty result as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileCallsForTests FailingFileCall(FileCall call, int error) {
  FileCallsForTests calls;
  // Only the member for the chosen call is set. Each stub uses the comma operator to set errno and
  // return -1, so the caller sees error as the failure's cause.
  if (call == FileCall::Write) calls.write = [error](int, const void*, size_t) -> ssize_t { return errno = error, -1; };
  if (call == FileCall::Sync) calls.fsync = [error](int) { return errno = error, -1; };
  if (call == FileCall::Chmod) calls.fchmod = [error](int, mode_t) { return errno = error, -1; };
  return calls;
}

namespace {
// Root writes any folder: for the row of a folder this account may not write, the thread gives up
// the capabilities that pass over permission bits, and takes them back after.
void passOverPermissions(bool on) {
  // Version 3 uses two data words. All three capabilities are below 32, so only data[0] changes.
  // Turning them on restores only those still in the permitted set. A failed capget changes
  // nothing, and the capset result is ignored.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  const unsigned bits = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;
  data[0].effective = on ? data[0].effective | (bits & data[0].permitted) : data[0].effective & ~bits;
  ::syscall(SYS_capset, &header, data);
}
}  // namespace

void CheckWorkFileFaults(const QString& path, const std::function<QString(QString* details)>& save,
                         const std::function<bool(const QString& file)>& whole, const WorkFileSentences& says) {
  // Each row: note the private folder, run setUp, record the folder listing and any earlier file's
  // bytes, install the row's injected file calls, call save, then remove them. A success needs a
  // plain, whole file with says.mode and only the new name added to the folder. A failure needs
  // the expected sentence, non-empty details naming systemError's text when set, the earlier file
  // unchanged and the folder unchanged. After tearDown the private folder and any planted folder
  // must be unchanged.
  const QString folder = QFileInfo(path).absolutePath();
  const QString name = QFileInfo(path).fileName();
  const QByteArray folderName = QFile::encodeName(folder), pathName = QFile::encodeName(path);
  QTemporaryDir elsewhere;
  std::optional<PlantedName> planted;
  const auto plantAt = [&](WorkFileMoment when, bool atFinalName = false) {
    // The writer calls c.at at each moment. A match plants a link to another account's file at the
    // work name, or at the final name when atFinalName is set. planted is captured by reference so
    // the checks after save can see it.
    return [&, when, atFinalName](WorkFileMoment now, const QString& work) {
      if (now == when) planted.emplace(Plant::LinkToOthersFile, atFinalName ? path : work, elsewhere.path());
    };
  };
  const bool root = ::geteuid() == 0;
  // Rows that need another uid are skipped unless running as root.
  const char* const notAnotherAccount = root ? nullptr : "only root can act as another account here";
  const QString diskFull = QStringLiteral("磁盘空间不足，本次操作没有保存任何数据。");
  const QString folderSentence = QStringLiteral("无法在文件夹“%1”中建立文件，请检查该文件夹的权限。").arg(folder);
  // The clerk's private folder, with a file of the export's name, that another account's link would
  // lead the export into.
  const QString privateFolder = elsewhere.filePath(QStringLiteral("私人"));
  const QString privateFile = privateFolder + QLatin1Char('/') + name;
  QDir().mkpath(privateFolder);
  WriteFile(privateFile, "私人文件");
  // Where the real folder waits while a link stands in its place.
  const QString moved = folder + QStringLiteral(".移走");
  struct stat folderStat {};
  ::stat(folderName.constData(), &folderStat);
  const mode_t folderMode = folderStat.st_mode & 07777;
  // Carries state from the sticky-folder row's setUp to its tearDown: whether setUp made the file,
  // or else the mode to give back.
  bool madeAtName = false;
  mode_t modeAtName = 0;
  struct Row {
    const char* name;
    std::function<void(FileCallsForTests&)> arrange;
    QString says;     // "" when saved
    int systemError;  // whose text the details hold (0: any text)
    const char* skipped = nullptr;  // why the row cannot run here
    std::function<void()> setUp = {}, tearDown = {};  // a folder, name or account the row needs
  };
  const Row rows[] = {
      {"a link at the work name as it is made", [&](FileCallsForTests& c) { c.at = plantAt(WorkFileMoment::Made); }, says.swapped + path, 0},
      {"a link at the work name just before the rename", [&](FileCallsForTests& c) { c.at = plantAt(WorkFileMoment::BeforeRename); },
       says.swapped + path, 0},
      // The rename replaces the link; nothing is written through it.
      {"a link at the final name just before the rename", [&](FileCallsForTests& c) { c.at = plantAt(WorkFileMoment::BeforeRename, true); },
       QString(), 0},
      // Between the clerk's choice and the save: the link is not followed, nothing lands where it leads.
      {"the chosen folder replaced by another account's link", [](FileCallsForTests&) {},
       QStringLiteral("数据库文件的路径中有其他系统账户建立的链接或可被其他账户改动的文件夹，为安全起见没有使用，请让管理员检查：") + folder, 0, notAnotherAccount,
       [&] {
         // The real folder is moved aside, and a link owned by uid 65534 and leading into the
         // private folder takes its place.
         ASSERT_EQ(::rename(folderName.constData(), QFile::encodeName(moved).constData()), 0);
         ASSERT_EQ(::symlink(QFile::encodeName(privateFolder).constData(), folderName.constData()), 0);
         ASSERT_EQ(::lchown(folderName.constData(), 65534, 65534), 0);
       },
       [&] {
         ::unlink(folderName.constData());
         ::rename(QFile::encodeName(moved).constData(), folderName.constData());
       }},
      // The kernel lets no other account replace it there.
      {"another account's file at the final name in a sticky folder", [](FileCallsForTests&) {},
       QStringLiteral("文件“%1”已被其他系统账户的文件占用，请换一个文件名或让管理员处理。").arg(path), EPERM, notAnotherAccount,
       [&] {
         // If nothing is at path, setUp writes a file and tearDown removes it; otherwise the
         // existing file is reused and its mode saved.
         madeAtName = !NameTaken(path);
         if (madeAtName) {
           QFile theirs(path);
           ASSERT_TRUE(theirs.open(QIODevice::WriteOnly) && theirs.write("其他账户的文件") > 0);
         }
         struct stat st {};
         ASSERT_EQ(::stat(pathName.constData(), &st), 0);
         modeAtName = st.st_mode & 07777;
         // Readable to all: a template is read before it is saved.
         ASSERT_EQ(::chown(pathName.constData(), 65534, 65534), 0);
         ASSERT_EQ(::chmod(pathName.constData(), 0644), 0);
         // A folder of neither account (as /tmp is root's for a clerk), that all may write.
         ASSERT_EQ(::chown(folderName.constData(), 65533, 65533), 0);
         ASSERT_EQ(::chmod(folderName.constData(), 01777), 0);
         passOverPermissions(false);
       },
       [&] {
         // Capabilities come back first: chmod on a folder still owned by uid 65533 needs them.
         passOverPermissions(true);
         (void)!::chown(folderName.constData(), folderStat.st_uid, folderStat.st_gid);
         ::chmod(folderName.constData(), folderMode);
         // A file setUp made is removed; an existing one gets back this account's ids and its
         // mode.
         if (madeAtName) ::unlink(pathName.constData());
         else (void)!(::chown(pathName.constData(), ::geteuid(), ::getegid()) + ::chmod(pathName.constData(), modeAtName));
       }},
      // Contracts and templates are written by the program itself: they need no /proc.
      {"no /proc/self/fd",
       [](FileCallsForTests& c) { c.openFdFolder = [](const char*, int) { return errno = ENOENT, -1; }; },
       says.writer == WorkFileWriter::Descriptor ? QString() : QStringLiteral("无法写入文件：") + path, ENOENT},
      // Made with the final mode: a share that keeps it and refuses chmod leaves that mode.
      {"a share without chmod (ENOSYS)", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Chmod, ENOSYS); }, QString(), 0},
      {"a share without chmod (EOPNOTSUPP)", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Chmod, EOPNOTSUPP); }, QString(), 0},
      {"a share keeping the create mode and refusing chmod (EPERM)", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Chmod, EPERM); }, QString(), 0},
      {"chmod failing (EIO)", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Chmod, EIO); }, says.otherwise + path, EIO},
      // The writer's own writes fail for want of room after part of the file went out; a library
      // writes a device that is always full, and the disk has no block left.
      {"a full disk under the writer",
       [](FileCallsForTests& c) {
         // The descriptor is reported as /dev/full. Only one byte gets through at offset 0 and
         // every later write fails with ENOSPC, leaving a partial file. fstatvfs reports no free
         // blocks, so the disk-full sentence is expected without naming an error text.
         c.fdName = [](int) { return QStringLiteral("/dev/full"); };
         c.write = [](int fd, const void* data, size_t size) -> ssize_t {
           // For example, a 4096-byte write at offset 0 writes 1 byte; the next call, at offset 1,
           // fails.
           return ::lseek(fd, 0, SEEK_CUR) == 0 ? ::write(fd, data, std::min<size_t>(size, 1)) : (errno = ENOSPC, -1);
         };
         c.fstatvfs = [](int fd, struct statvfs* st) {
           const int got = ::fstatvfs(fd, st);
           st->f_bavail = 0;
           return got;
         };
       },
       diskFull, 0},
      // Room again by the time the failure is looked at: the failed write's own cause is told.
      {"a transient full disk under the writer",
       [](FileCallsForTests& c) {
         // Every write fails with ENOSPC while fstatvfs stays real and finds room, so the details
         // must name ENOSPC's own text.
         c = FailingFileCall(FileCall::Write, ENOSPC);
         c.fdName = [](int) { return QStringLiteral("/dev/full"); };
       },
       diskFull, ENOSPC},
      {"a failing disk (EIO) under the writer", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Write, EIO); }, says.otherwise + path, EIO,
       says.writer == WorkFileWriter::KernelName ? "the library writes the file itself" : nullptr},
      {"a full disk found at the sync", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Sync, ENOSPC); }, diskFull, ENOSPC},
      {"a failing disk (EIO) at the sync", [](FileCallsForTests& c) { c = FailingFileCall(FileCall::Sync, EIO); }, says.otherwise + path, EIO},
      {"a folder this account may not write", [](FileCallsForTests&) {}, folderSentence, EACCES, nullptr,
       [&] {
         ::chmod(folderName.constData(), 0555);
         // 0555 removes the write bit; for root the dropped capabilities make the kernel enforce
         // it.
         passOverPermissions(false);
       },
       [&] {
         passOverPermissions(true);
         ::chmod(folderName.constData(), folderMode);
       }},
  };
  // Names only, sorted, hidden entries included: it checks which entries exist, not their
  // contents.
  const auto inFolder = [&] {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
  };
  const auto privateState = [&] { return FolderState(privateFolder); };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A skipped row runs nothing, setUp included.
    if (r.skipped) {
      std::printf("skipped \"%s\": %s\n", r.name, r.skipped);
      continue;
    }
    // Taken before setUp, since the folder-swap row's setUp leads into the private folder.
    const QStringList privateBefore = privateState();
    if (r.setUp) r.setUp();
    const QStringList before = inFolder();
    const bool existed = NameTaken(path);
    const QByteArray oldBytes = existed ? ReadFile(path) : QByteArray();
    // Clears a link from an earlier row so it is not checked again.
    planted.reset();
    FileCallsForTests calls;
    r.arrange(calls);
    SetFileCallsForTests(calls);
    QString details;
    const QString said = save(&details);
    // Cleared right after save, so the checks below use the real calls.
    SetFileCallsForTests({});
    EXPECT_EQ(said, r.says);
    if (r.says.isEmpty()) {
      EXPECT_TRUE(IsPlainFile(path));
      EXPECT_TRUE(whole(path));
      struct stat st {};
      EXPECT_TRUE(::stat(pathName.constData(), &st) == 0 && (st.st_mode & 07777) == says.mode) << std::oct << (st.st_mode & 07777);
      QStringList after = before;
      // The expected listing is the earlier one plus the name when it is new, so a leftover work
      // file fails the check.
      if (!existed) after << name;
      after.sort();
      EXPECT_EQ(inFolder(), after) << "the work file renamed, nothing else left";
    } else {
      EXPECT_FALSE(details.isEmpty());
      // strerror gives the local 8-bit text, e.g. for EIO, which the details must contain.
      if (r.systemError) EXPECT_TRUE(details.contains(QString::fromLocal8Bit(std::strerror(r.systemError)))) << details.toStdString();
      EXPECT_EQ(NameTaken(path), existed);
      QFile now(path);
      if (existed) EXPECT_TRUE(now.open(QIODevice::ReadOnly) && now.readAll() == oldBytes) << "the earlier file stays as it was";
      EXPECT_EQ(inFolder(), before) << "no work file left, nothing new at the name";
    }
    if (r.tearDown) r.tearDown();
    // Checked after tearDown, once the swapped folder is back in place.
    EXPECT_EQ(privateState(), privateBefore) << "nothing written where a link led";
    if (planted) EXPECT_TRUE(planted->othersUntouched()) << "nothing written through the link";
  }
}

FlockHolder::FlockHolder(const QString& path, int seconds) {
  // A child opens path read-only, takes an exclusive flock, and writes one byte to the pipe. The
  // parent waits for that byte, so the lock is held once the constructor returns. The lock ends
  // when the child exits and its descriptor closes.
  int ready[2];
  if (pipe(ready) != 0) return;
  pid = fork();
  if (pid == 0) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(ready[1], "h", 1);
    // A non-negative count holds the lock that many seconds; the comma expression sleeps, then
    // exits with 0. A negative count holds it until the destructor kills the child.
    if (seconds >= 0) ::_exit((::sleep(unsigned(seconds)), 0));
    for (;;) ::pause();
  }
  char c = 0;
  // A failed read marks the holder as not holding, and the destructor then skips it.
  if (::read(ready[0], &c, 1) != 1) pid = -1;
  ::close(ready[0]);
  ::close(ready[1]);
}

FlockHolder::~FlockHolder() {
  // SIGKILL then waitpid: the child is reaped and its lock released. Nothing is done when no child
  // got ready.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

HeldDatabase::HeldDatabase(const QString& path, const QString& key) {
  // The helper program gets the file, the key and the page size. The page size is 0 for an empty
  // key; otherwise it is read from the file first.
  const QByteArray file = QFile::encodeName(path), keyText = key.toUtf8();
  const QByteArray pages = QByteArray::number(key.isEmpty() ? 0 : FilePageSize(path, key));
  char* const argv[] = {const_cast<char*>(VRN_HOLD_DATABASE), const_cast<char*>(file.constData()), const_cast<char*>(keyText.constData()),
                        const_cast<char*>(pages.constData()), nullptr};
  int in[2], out[2];
  // Both pipes are close-on-exec. dup2 clears that flag on descriptors 0 and 1, so only those
  // copies reach the helper.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  const pid_t pid = ::fork();
  // The child's standard input and output become the pipes. Exit 127 if execv fails, which closes
  // its end and gives the parent EOF.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The write end of the child's standard input stays open while the database is held.
  input_ = in[1];
  char said[5] = {};
  size_t got = 0;
  // Pipe reads may return fewer bytes than asked, so the loop gathers up to 5 and stops at EOF or
  // error.
  while (pid > 0 && got < 5) {
    const ssize_t n = ::read(out[0], said + got, 5 - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(out[0]);
  pid_ = pid;
  // Anything but exactly "held\n", e.g. EOF after a failed exec, releases at once.
  if (got != 5 || std::memcmp(said, "held\n", 5) != 0) release();
}

void HeldDatabase::release() {
  // Closes the child's standard input, then blocks until the child exits. Both fields end at -1,
  // so a second call does nothing.
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::shared_ptr<Connection> OdbcStandIn(const QString& file, int timeoutMs) {
  // A positive timeout adds Timeout in ms; for example, 500 and /x.db give
  // "DRIVER=SQLite3;Timeout=500;Database=/x.db".
  const QString wait = timeoutMs > 0 ? QStringLiteral("Timeout=%1;").arg(timeoutMs) : QString();
  auto conn = std::make_shared<Connection>(MakeOdbcBackend(QStringLiteral("DRIVER=SQLite3;") + wait + QStringLiteral("Database=") + file, false),
                                           SqlDialect{DialectKind::Sqlite});
  QFile seed(QStringLiteral(VRN_SOURCE_DIR "/db/seed.json"));
  // Throws AppError when the seed file cannot be opened; otherwise the schema and seed rows are
  // built into the connected file.
  if (!seed.open(QIODevice::ReadOnly)) throw AppError(Err::InvalidCall, QStringLiteral("no seed rows: ") + seed.fileName());
  BuildDatabase(*conn, LoadSchemaFile(QStringLiteral(VRN_SOURCE_DIR "/db/schema.txt")), seed.readAll(), BuildOptions{false});
  return conn;
}
