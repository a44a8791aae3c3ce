// The program's start: settings from the local file, then the main window, with no error shown.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "shell/Main.h"
#include "shell/frmMain.h"
#include "app/services/LocalDatabaseLock.h"
#include "loans/AttachmentCopies.h"
#include "parties/admin/DatabaseMaintenance.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/SafeFiles.h"

using StartupTest = ProgramTest;

TEST_F(StartupTest, StartReachesTheMainWindowWithoutAnyMessage) {
  gMachineId = 0;
  frmMain* w = Main();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(gMachineId, 1);
  EXPECT_EQ(gDatabaseType, 0);
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join(" | ").toStdString();
  delete w;
}

// The folder of a database another process of the program holds; set only for the child below.
const char* const kHeldFolder = "VRN_HELD_PROGRAM_FOLDER";

TEST_F(StartupTest, ASecondProgramOnTheSameFileIsRefusedAtStart) {
  std::unique_ptr<frmMain> w(Main());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(QFileInfo::exists(LocalDatabasePath() + QStringLiteral(".lock")));
  // Started again in the same process (as tests do), it does not lock itself out.
  std::unique_ptr<frmMain> again(Main());
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join(" | ").toStdString();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kHeldFolder), appDir());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StartupChild.StartOnAFileAnotherProgramHolds")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

using StartupChild = ProgramTest;
TEST_F(StartupChild, StartOnAFileAnotherProgramHolds) {
  const QString held = qEnvironmentVariable(kHeldFolder);
  if (held.isEmpty()) GTEST_SKIP() << "run by ASecondProgramOnTheSameFileIsRefusedAtStart as a second process";
  SetAppDir(held);
  EXPECT_THROW(Main(), ProgramEnded);
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("数据库文件正被另一个程序使用，不能同时打开。")});
  EXPECT_EQ(ended_.calls, 1);
}

namespace {
int chmodAt(const QString& path, int mode) { return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)); }

// Runs `body` in a child process of another account (nobody, when the tests run as root; with
// the same account the mode bits bind already) and returns its exit status (-1: it did not exit).
int asAnotherAccount(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::alarm(60);  // a start that hangs fails the case
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
}  // namespace

TEST_F(StartupTest, TheLockFileDecidesWhetherTheProgramStartsAndCleansUp) {
  enum Outcome { Refused = 0, StartedWithLock = 1, StartedWithoutLock = 2 };
  const QString lock = LocalDatabasePath() + QStringLiteral(".lock");
  const QString cannotOpen = QStringLiteral("数据库锁文件“%1”不能被当前系统账户打开，请让管理员把它的权限改为所有人可读写。").arg(lock);
  const QString notPlain = QStringLiteral("数据库锁文件不是普通文件，为安全起见没有使用，请删除它后重试：") + lock;
  const QString secondName = QStringLiteral("数据库锁文件有多个硬链接，为安全起见没有使用。请先退出所有使用该数据库的程序，再删除它后重试：") + lock;
  struct Case {
    const char* name;
    int lockMode;          // -1: no lock file
    std::optional<Plant> plant;  // planted at its name instead
    bool held;             // another process holds it
    bool dataReadOnly;     // the data folder cannot take a new file
    Outcome outcome;
    QString refusal;
  };
  // Left by an earlier build under umask 077; with a single account its owner is shut out by 0000.
  const int othersLock = ::geteuid() == 0 ? 0600 : 0000;
  const Case cases[] = {
      {"made by the program", -1, {}, false, false, StartedWithLock, {}},
      {"0444 of another account, held by its program", 0444, {}, true, false, Refused, DatabaseInUseMessage()},
      {"0444 of another account, free", 0444, {}, false, false, StartedWithLock, {}},
      {"another account's that this one cannot open", othersLock, {}, false, false, Refused, cannotOpen},
      {"missing in a read-only folder", -1, {}, false, true, StartedWithoutLock, {}},
      {"a link to a private file of the account starting", -1, Plant::LinkToOthersFile, false, false, Refused, notPlain},
      {"a dangling link", -1, Plant::DanglingLink, false, false, Refused, notPlain},
      {"a FIFO", -1, Plant::Fifo, false, false, Refused, notPlain},
      {"a second name of a file (a snapshot made with cp -al)", -1, Plant::HardLink, false, false, Refused, secondName},
  };
  const QString dataDir = QFileInfo(LocalDatabasePath()).absolutePath();
  const QString folder = LoanStore::AttachmentFolder();
  const QString copy = QStringLiteral("20261208093000.pdf");
  LetOtherAccountsThrough(folder);
  chmodAt(folder, 0777);
  // The folders of a program shared by two accounts: the one that starts first makes the lock file.
  chmodAt(dataDir, 0777);
  // The child starts on the connection this process has open, as the program would have one.
  Db(0).scalar(QStringLiteral("select count(*) from PJ_Sys"));
  const mode_t oldMask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(QFile::encodeName(lock).constData());
    std::optional<PlantedName> planted;
    if (c.plant) LetOtherAccountsThrough(planted.emplace(*c.plant, lock, dir_.path() + QStringLiteral("/另一账户")).folder());
    if (c.lockMode >= 0) ASSERT_TRUE(WriteFile(lock, {}) && chmodAt(lock, c.lockMode) == 0);
    // A copy a killed window listed: only a start that holds the lock may remove it.
    ASSERT_TRUE(WriteFile(folder + copy, {}));
    ASSERT_TRUE(LoanStore::NotePendingCopy(copy).isEmpty());
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files);
    if (c.dataReadOnly) chmodAt(dataDir, 0555);
    std::optional<FlockHolder> holder;  // another process holding the lock file until it is killed
    if (c.held) ASSERT_GT(holder.emplace(lock).pid, 0);
    responder_.clear();
    // The child runs the start up to the main window (a forked child must not paint: Qt's painting
    // threads do not come along).
    const int status = asAnotherAccount([this, &c] {
      try {
        LoadDatabaseSettings();
        ClaimLocalDatabase();
        if (HoldsLocalDatabaseLock()) return int(StartedWithLock);
        // Compaction and restore need the lock too; without a lock file the folder is read-only,
        // and they say so rather than blame another program.
        CompactDatabaseFile(LocalDatabasePath(), CompactionWorkFile(), gDbPassword);
        BackupOrRestoreDatabase(1, LocalDatabasePath());
        return responder_.texts() == QStringList(2, DbFailure::readOnly()) ? int(StartedWithoutLock) : 11;
      } catch (const ProgramEnded&) {
        return responder_.texts() == QStringList{c.refusal} ? int(Refused) : 10;
      }
    });
    if (c.held) {
      // Neither does this process replace the file under the holder's feet.
      const QByteArray bytes = ReadFile(LocalDatabasePath());
      ASSERT_FALSE(bytes.isEmpty());
      const QString backup = ExportLocalDatabase(DefaultBackupFolder(), QStringLiteral("恢复用"));
      responder_.clear();
      EXPECT_FALSE(CompactDatabaseFile(LocalDatabasePath(), CompactionWorkFile(), gDbPassword));
      responder_.answer(Mb::Yes);  // would confirm the restore, if it were ever asked
      BackupOrRestoreDatabase(1, backup);
      EXPECT_FALSE(gBackupOk);
      EXPECT_EQ(responder_.texts(), (QStringList{DatabaseInUseMessage(), DatabaseInUseMessage()}));
      responder_.answers.clear();
      EXPECT_EQ(ReadFile(LocalDatabasePath()), bytes);
    }
    holder.reset();
    chmodAt(dataDir, 0777);
    EXPECT_EQ(status, c.outcome);
    QStringList expected = filesBefore;
    if (c.outcome == StartedWithLock) expected.removeAll(copy);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), expected);
    if (c.lockMode < 0 && !c.plant && !c.dataReadOnly) EXPECT_EQ(FileMode(lock) & 0777, 0666) << "whatever the umask";
    if (c.plant) {
      EXPECT_TRUE(planted->othersUntouched());
      EXPECT_TRUE(planted->stillPlanted()) << "what was planted stays";
    }
    LoanStore::ForgetPendingCopies({copy});
  }
  ::umask(oldMask);
}

// What another account plants at the pending list is told as what it is to every account, root or
// not: a FIFO this account may not open, a link or a folder is no list (and never the advice to open
// it to all); only a regular list this account cannot open is a matter of its permissions.
TEST_F(StartupTest, WhatIsPlantedAtThePendingListIsNamedAsSuchForAnAccountThatIsNotRoot) {
  const QString folder = LoanStore::AttachmentFolder();
  const QString list = LoanStore::PendingCopiesPath();
  const QString notPlain = QStringLiteral("附件清单不是普通文件，为安全起见没有使用，请删除它后重试：") + list;
  const QString secondName = QStringLiteral("附件清单有多个硬链接，为安全起见没有使用。请先退出所有使用该数据库的程序，再删除它后重试：") + list;
  const QString cannotOpen = QStringLiteral("附件清单“%1”不能被当前系统账户打开，请让管理员把它的权限改为所有人可读写。").arg(list);
  struct Case {
    const char* name;
    std::function<void()> plant;
    QString said;
  };
  std::optional<PlantedName> planted;
  const auto plant = [&](Plant kind) { return [&, kind] { LetOtherAccountsThrough(planted.emplace(kind, list, dir_.path() + QStringLiteral("/另一账户")).folder()); }; };
  const Case cases[] = {
      {"a FIFO", plant(Plant::Fifo), notPlain},
      {"a link to a private file", plant(Plant::LinkToOthersFile), notPlain},
      {"a dangling link", plant(Plant::DanglingLink), notPlain},
      {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(list)); }, notPlain},
      {"a second name of a private file", plant(Plant::HardLink), secondName},
      {"a list this account may not open",
       [&] { ASSERT_TRUE(WriteFile(list, {}) && chmodAt(list, ::geteuid() == 0 ? 0600 : 0000) == 0); }, cannotOpen},
  };
  const auto removeList = [name = QFile::encodeName(list)] { ::rmdir(name.constData()); ::unlink(name.constData()); };
  LetOtherAccountsThrough(folder);
  chmodAt(folder, 0777);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    planted.reset();
    removeList();
    c.plant();
    const int status = asAnotherAccount([&c] { return LoanStore::NotePendingCopy(QStringLiteral("20261208093000.pdf")) == c.said ? 0 : 11; });
    if (status == 90) GTEST_SKIP() << "no second account to run as";
    EXPECT_EQ(status, 0) << "11: another sentence";
    if (planted) {
      EXPECT_TRUE(planted->stillPlanted());
      EXPECT_TRUE(planted->othersUntouched());
    }
  }
  removeList();
}

// What stands in the way of another account's start is named in the start-up question, the number
// and the system's (or the driver's) words in its details only.
TEST_F(StartupTest, WhatKeepsAnotherAccountFromTheFileIsNamedAtTheStart) {
  const QString database = LocalDatabasePath();
  const QString dataDir = QFileInfo(database).absolutePath();
  const QString journal = database + QStringLiteral("-journal");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    QString cause;
    std::function<void()> tidy;
    QString said = QStringLiteral("Permission denied");  // in the details
  };
  // A sqlcipher shell left open in a transaction on the file.
  std::optional<HeldDatabase> shell;
  const Case cases[] = {
      {"a data folder it may not enter", [&] { chmodAt(dataDir, 0700); },
       QStringLiteral("无法进入数据文件夹“%1”，请检查该文件夹的权限。").arg(dataDir), [&] { chmodAt(dataDir, 0777); }},
      {"a journal (left by a save of this account) it may not open",
       [&] { ASSERT_TRUE(WriteFile(journal, "journal of an unfinished save")); chmodAt(journal, 0600); },
       QStringLiteral("数据库附属文件“%1”不能被当前系统账户打开，请让管理员处理。").arg(journal),
       [&] { ::unlink(QFile::encodeName(journal).constData()); }},
      {"another program holding the file",
       [&] {
         shell.emplace(database, gDbPassword);
         ASSERT_TRUE(shell->held());
       },
       QStringLiteral("数据库文件正被其他程序使用，请关闭该程序后重试。"), [&] { shell.reset(); }, QStringLiteral("database is locked")},
  };
  LetOtherAccountsThrough(dataDir);
  chmodAt(dataDir, 0777);
  chmodAt(database, 0666);
  ResetConnections();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    if (::geteuid() != 0) {
      // The same account: only the mode bits can shut it out.
      chmodAt(dataDir, c.cause.startsWith(QStringLiteral("无法进入")) ? 0 : 0777);
      chmodAt(journal, 0);
    }
    responder_.clear();
    const int status = asAnotherAccount([this, &c] {
      LoadDatabaseSettings();
      if (responder_.messages.size() != 1) return 11;
      const MessageRequest& m = responder_.messages.front();
      if (m.text != QStringLiteral("连接数据库出现错误！\r\n%1\r\n现在退出程序吗？").arg(c.cause)) return 12;
      return m.details.startsWith(QStringLiteral("代码：")) && m.details.contains(c.said) ? 0 : 13;
    });
    c.tidy();
    chmodAt(dataDir, 0777);
    if (status == 90) GTEST_SKIP() << "no second account to start as";
    EXPECT_EQ(status, 0) << "11: not one question, 12: another question, 13: details without the number and the system's words";
  }
  EXPECT_EQ(Db(0).scalar(QStringLiteral("select count(*) from PJ_Sys")).toInt(), 1) << "the file itself untouched";
}

// What a killed or failed compaction, conversion, restore or backup left is removed by the next start
// that holds the lock, by name: a link goes, never what it points to; a folder is never entered.
TEST_F(StartupTest, TheNextStartRemovesTheWorkFilesAKilledRunLeft) {
  const QString data = QFileInfo(LocalDatabasePath()).absolutePath() + QLatin1Char('/');
  const QString backups = DefaultBackupFolder();
  const auto in = [](const QString& folder, QStringList names) {
    for (QString& n : names) n.prepend(folder);
    return names;
  };
  const QStringList leftovers =
      in(data, {"text.bak", "text.bak-journal", "data.pbb.convert", "data.pbb.convert-journal", "restore.tmp", "restore.tmp-journal",
                "restore.tmp.convert", "restore.tmp.convert-journal", "restore.tmp.lock"}) +
      in(backups, {"20261208093000.bak.part", "20261208093000_恢复前-2.bak.part", "20261208093000.bak.part-journal", "20261208093000-12.bak.part",
                   "20261208093000_升级前.bak.part", "20261208093000_升级前-3.bak.part-journal", "20261208093000_恢复前.bak.part-journal"});
  // The user's own files, names that only look like the program's, and what an earlier version left in
  // the program folder.
  const QStringList kept =
      in(appDir(), {"text.bak", "text.bak-journal"}) + in(data, {"restore.tmp.txt", "text.bak.txt"}) +
      in(backups, {"20261208093000.bak", "一个目录.part/留着.bak", "手工备份.part", "x.pdf.part", "客户合同扫描.pdf.part", "20261208093000-0.bak.part",
                   "2026120809300.bak.part", "20261208093000_备份.bak.part", "20261208093000.bak.part.txt", "20261208093002.bak.part/留着.bak"});
  // The work files of exports, contracts and template saves (".<final name>.vrn-XXXXXX", the final
  // name ending as the program's saves end) in the program's own folders; the user's files beside
  // them, an administrator's hidden files of a like shape, the form of earlier versions, and the same
  // shape in a folder the user chose, stay.
  const QString reports = appDir() + QStringLiteral("报表/"), contracts = appDir() + QStringLiteral("合同/"),
                templates = appDir() + QStringLiteral("template/");
  for (const QString& f : {reports, contracts, templates}) QDir().mkpath(f);
  const QStringList workFiles = in(reports, {".借据.pdf.vrn-a1B2c3", ".贷款列表20261208093000.xlsx.vrn-Zz9900"}) + in(contracts, {".D001.docx.vrn-abcdef"}) +
                                in(templates, {".借据.FR3.vrn-Q1w2E3", ".JJ4.fr3.vrn-000000"});
  const QStringList notWorkFiles =
      in(reports, {"借据.pdf.vrn-a1B2c3", ".借据.pdf.vrn-a1B2c", ".借据.pdf.vrn-a1B2c34", ".借据.pdf.vrn-a1B-c3", "..vrn-abcdef", ".pdf.借据.vrn-12",
                   ".借据.pdf.a1B2c3", ".借据.txt.vrn-a1B2c3", "...AbC123"}) +
      in(contracts, {"D001.docx", ".D001.docx", ".D001.docx.abcdef"}) + in(templates, {".pending.txt", "借据.FR3", ".JJ.FR3.backup", ".借据.FR3.Q1w2E3"}) +
      in(dir_.path() + QStringLiteral("/"), {".借据.pdf.vrn-a1B2c3"});
  QDir().mkpath(backups + QStringLiteral("一个目录.part"));
  // A folder named like a leftover is never entered nor removed.
  QDir().mkpath(backups + QStringLiteral("20261208093002.bak.part"));
  for (const QString& name : leftovers + kept + workFiles + notWorkFiles) ASSERT_TRUE(WriteFile(name, "留下的")) << name.toStdString();
  const PlantedName link(Plant::LinkToOthersFile, backups + QStringLiteral("20261208093001.bak.part"), dir_.path());
  const PlantedName fifo(Plant::Fifo, data + QStringLiteral("text.bak-journal"), dir_.path());
  // A link, a FIFO or a second name of another account's file, in a work file's shape: only a regular
  // file with one link is a work file of ours.
  std::vector<std::unique_ptr<PlantedName>> shaped;
  int n = 0;
  for (Plant kind : kEveryPlant)
    for (const QString& folder : {reports, contracts, templates})
      shaped.push_back(std::make_unique<PlantedName>(kind, folder + QStringLiteral(".导出%1.xlsx.vrn-Ab12Cd").arg(++n), dir_.path() + QStringLiteral("/另一账户")));
  // Another account's own work file, as its export left it: not this account's to remove.
  const QString theirs = reports + QStringLiteral(".他的.pdf.vrn-Xy12Zw");
  ASSERT_TRUE(WriteFile(theirs, "他的导出"));
  const bool otherOwner = ::geteuid() == 0 && ::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0;
  // On SQL Server other programs may share the folders, and nothing is removed.
  gDatabaseType = 1;
  ClaimLocalDatabase();
  gDatabaseType = 0;
  for (const QString& name : leftovers + workFiles) EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
  ClaimLocalDatabase();
  ASSERT_TRUE(HoldsLocalDatabaseLock());
  for (const QString& name : leftovers + workFiles) EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
  for (const QString& name : kept + notWorkFiles) EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
  if (otherOwner) EXPECT_TRUE(QFileInfo::exists(theirs)) << "another account's work file stays";
  else std::printf("skipped \"another account's work file\": only root can give a file to another account here\n");
  EXPECT_FALSE(link.stillPlanted());
  EXPECT_TRUE(link.othersUntouched());
  EXPECT_FALSE(fifo.stillPlanted()) << "a FIFO at a leftover's name is removed without being opened";
  for (const auto& p : shaped) {
    EXPECT_TRUE(p->stillPlanted()) << p->path.toStdString();
    EXPECT_TRUE(p->othersUntouched()) << p->path.toStdString();
  }
}

// The start on a database an administrator put behind links: the way to the file is walked from "/"
// and a link is followed only when it belongs to root, to the owner of its folder or to the account
// starting; where one is followed no other account may change a folder above the real file's own.
// Then both locks are taken, the clean-up runs beside the real file and saves land there. Any other
// link or folder, a chain that ends at a folder, refuse the start naming it, with nothing made or
// removed on the way; a chain that ends nowhere is said as such. A file swapped for a link while the
// program runs takes no save, and nothing is written where the link leads.
TEST_F(StartupTest, AStartOnADatabaseBehindLinksFollowsOnlyLinksAndFoldersNoOtherAccountMayChange) {
  enum Outcome { Starts, Refused, EndsNowhere, NotAFile, SwappedWhileRunning, FollowedOnlyForItsOwner };
  const uid_t other = 65534;
  // The row's program folder is <row>程序/, its database <row>程序/data/data.pbb.
  const auto database = [](const QString& row) { return row + QStringLiteral("程序/data/data.pbb"); };
  // Links and folders "of root" are the running account's where it is not root: it owns the folders
  // they lie in, which makes them as acceptable, and it can give nothing to root.
  const auto folder = [](const QString& path, int mode, uid_t owner = ::geteuid()) {
    const QByteArray p = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chmod(p.constData(), static_cast<mode_t>(mode)) == 0 && ::chown(p.constData(), owner, owner) == 0;
  };
  const auto link = [](const QString& at, const QString& to, uid_t owner = ::geteuid()) {
    const QByteArray a = QFile::encodeName(at);
    return QDir().mkpath(QFileInfo(at).absolutePath()) && ::symlink(QFile::encodeName(to).constData(), a.constData()) == 0 &&
           ::lchown(a.constData(), owner, owner) == 0;
  };
  const auto moveTo = [](const QString& from, const QString& to) { return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::rename(from, to); };
  // The database moved to `real` under the row's folder, a link of `owner` at its name.
  const auto linkedTo = [&](const QString& r, const QString& real, uid_t owner = ::geteuid()) {
    return moveTo(database(r), r + real) && link(database(r), r + real, owner);
  };
  struct Case {
    const char* name;
    std::function<bool(const QString& row)> lay;  // moves the file and makes links and folders under the row's folder
    Outcome outcome;
    QString at;  // under the row's folder: the real file, or the link or folder a refusal names
    bool needsAnotherAccount = false;
  };
  const Case cases[] = {
      {"a chain of two of the folder's owner",
       [&](const QString& r) { return moveTo(database(r), r + "盘/real.pbb") && link(r + "程序/data/current.pbb", r + "盘/real.pbb") && link(database(r), r + "程序/data/current.pbb"); },
       Starts, "盘/real.pbb"},
      // The kernel would follow it (its folder's owner made it), but that account then chooses the database.
      {"a link of another account in a folder of that account",
       [&](const QString& r) {
         return folder(r + "他的", 0755, other) && moveTo(database(r), r + "盘/real.pbb") && link(r + "他的/current.pbb", r + "盘/real.pbb", other) &&
                link(database(r), r + "他的/current.pbb");
       },
       Refused, "他的/current.pbb", true},
      {"root's link in a folder of another account",
       [&](const QString& r) {
         return folder(r + "他的", 0755, other) && moveTo(database(r), r + "盘/real.pbb") && link(r + "他的/current.pbb", r + "盘/real.pbb") &&
                link(database(r), r + "他的/current.pbb");
       },
       Refused, "他的/current.pbb", true},
      {"root's link at the first folder under the program folder (one lock file beside both names)",
       [&](const QString& r) { return moveTo(r + "程序/data", r + "别处/data") && link(r + "程序/data", r + "别处/data"); }, Starts, "别处/data/data.pbb"},
      {"a .. in a link's target is the physical parent, not the link's",
       [&](const QString& r) {
         // A copy where a name-wise ".." would lead: the start must not take it.
         return folder(r + "深/一/二", 0755) && folder(r + "盘", 0755) && moveTo(database(r), r + "深/一/real.pbb") &&
                QFile::copy(r + "深/一/real.pbb", r + "盘/real.pbb") &&
                link(r + "盘/链", r + "深/一/二") && link(database(r), r + "盘/链/../real.pbb");
       },
       Starts, "深/一/real.pbb"},
      {"the real file's own folder writable by all (the group's folder)",
       [&](const QString& r) { return folder(r + "组", 02777) && linkedTo(r, "组/real.pbb"); }, Starts, "组/real.pbb"},
      {"a sticky folder all may write above the real file",
       [&](const QString& r) { return folder(r + "公共", 01777) && linkedTo(r, "公共/盘/real.pbb"); }, Starts, "公共/盘/real.pbb"},
      {"another account's link at data.pbb: refused for root, followed for that account",
       [&](const QString& r) { return linkedTo(r, "盘/real.pbb", other); }, FollowedOnlyForItsOwner, "程序/data/data.pbb", true},
      {"another account's link at a folder in the middle",
       [&](const QString& r) { return folder(r + "盘/实", 0755) && link(r + "盘/链", "实", other) && linkedTo(r, "盘/链/real.pbb"); }, Refused, "盘/链", true},
      {"another account's link at the first folder under the program folder",
       [&](const QString& r) { return moveTo(r + "程序/data", r + "别处/data") && link(r + "程序/data", r + "别处/data", other); }, Refused, "程序/data", true},
      {"a folder all may write, not sticky, above the real file",
       [&](const QString& r) { return folder(r + "共享", 0777) && linkedTo(r, "共享/盘/real.pbb"); }, Refused, "共享"},
      {"a folder its group may write above the real file",
       [&](const QString& r) { return folder(r + "组上", 02775) && linkedTo(r, "组上/盘/real.pbb"); }, Refused, "组上"},
      {"a folder of another account above the real file, only its owner may write",
       [&](const QString& r) { return folder(r + "他人", 0755, other) && linkedTo(r, "他人/盘/real.pbb"); }, Refused, "他人", true},
      {"a chain that ends at a folder",
       [&](const QString& r) { return folder(r + "盘/real.pbb", 0755) && moveTo(database(r), r + "移走.pbb") && link(database(r), r + "盘/real.pbb"); },
       NotAFile, "程序/data/data.pbb"},
      {"a chain that ends nowhere",
       [&](const QString& r) { return moveTo(database(r), r + "移走.pbb") && link(r + "程序/data/current.pbb", r + "盘/real.pbb") && link(database(r), r + "程序/data/current.pbb"); },
       EndsNowhere, "程序/data/data.pbb"},
      {"no link, the file swapped for a link while the program runs", [](const QString&) { return true; }, SwappedWhileRunning, "程序/data/data.pbb"},
  };
  const auto save = [] {
    try {
      Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名) values (?)"), {QStringLiteral("链接客户")});
      return QString();
    } catch (const AppError& e) {
      return e.description;
    }
  };
  const auto customersIn = [this](const QString& file) {
    Connection direct(MakeSqlCipherBackend(file, gDbPassword), SqlDialect{DialectKind::Sqlite});
    return direct.scalar(QStringLiteral("select count(*) from PJ_Kehu where 姓名=?"), {QStringLiteral("链接客户")}).toLongLong();
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsAnotherAccount && CannotLinkAsAnotherAccount(c.name)) continue;
    ResetConnections();
    const QString row = dir_.path() + QStringLiteral("/行%1/").arg(++n);
    SetAppDir(row + QStringLiteral("程序"));
    // Only the data folder: a start that is refused makes none of the others.
    ASSERT_TRUE(QDir().mkpath(row + QStringLiteral("程序/data")));
    CopyShippedDatabase(LocalDatabasePath());
    ASSERT_TRUE(c.lay(row));
    const QString name = LocalDatabasePath(), at = row + c.at;
    const QString realFolder = QFileInfo(at).absolutePath() + QLatin1Char('/');
    // What a killed run left beside the real file.
    const QStringList leftovers = {at + QStringLiteral(".convert"), realFolder + QStringLiteral("restore.tmp"), realFolder + QStringLiteral("text.bak")};
    if (c.outcome == Starts)
      for (const QString& l : leftovers) ASSERT_TRUE(WriteFile(l, {})) << l.toStdString();
    const std::string before = TreeState(row);
    responder_.clear();
    ended_.calls = 0;
    switch (c.outcome) {
      case Starts: {
        std::unique_ptr<frmMain> w(Main());
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join(" | ").toStdString();
        EXPECT_EQ(LocalDatabaseRealPath(), at);
        EXPECT_TRUE(HoldsFileLock(name + QStringLiteral(".lock")));
        EXPECT_TRUE(HoldsFileLock(at + QStringLiteral(".lock")) || QFileInfo(name).canonicalFilePath() == QFileInfo(at).canonicalFilePath());
        for (const QString& l : leftovers) EXPECT_FALSE(NameTaken(l)) << l.toStdString();
        EXPECT_EQ(save(), QString());
        ResetConnections();
        EXPECT_EQ(customersIn(at), 1) << "the save is in the real file";
        break;
      }
      case SwappedWhileRunning: {
        std::unique_ptr<frmMain> w(Main());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(save(), QString());
        // Another account puts its own database (a valid one, so a write would land) in the file's place;
        // not being root, this account swaps it itself: the walk's file is the only one used either way.
        const uid_t swapper = ::geteuid() == 0 ? other : ::geteuid();
        const QString theirs = row + QStringLiteral("他的/private.pbb");
        ASSERT_TRUE(folder(row + QStringLiteral("他的"), 0755, swapper) && QFile::copy(ShippedDatabasePath(), theirs));
        ASSERT_TRUE(moveTo(name, row + QStringLiteral("移走.pbb")) && link(name, theirs, swapper));
        const QByteArray theirBytes = ReadFile(theirs);
        EXPECT_EQ(save(), ForeignDatabasePathMessage(name)) << "on the connection already open";
        ResetConnections();
        // A connection opened anew does not even read what stands there now.
        try {
          Db().scalar(QStringLiteral("select count(*) from PJ_Sys"));
          ADD_FAILURE() << "opened through the link";
        } catch (const AppError& e) {
          EXPECT_EQ(e.description, ForeignDatabasePathMessage(name));
        }
        ResetConnections();
        EXPECT_EQ(ReadFile(theirs), theirBytes) << "nothing written where the link leads";
        EXPECT_TRUE(IsLink(name));
        EXPECT_EQ(customersIn(row + QStringLiteral("移走.pbb")), 1) << "the first save only";
        break;
      }
      case EndsNowhere:
        LoadDatabaseSettings();
        ASSERT_EQ(responder_.messages.size(), 1u);
        EXPECT_TRUE(responder_.messages[0].text.contains(QStringLiteral("数据库文件“%1”是指向不存在文件的链接。").arg(name))) << responder_.messages[0].text.toStdString();
        EXPECT_EQ(TreeState(row), before);
        break;
      default: {
        EXPECT_THROW(Main(), ProgramEnded);
        const QString sentence = c.outcome == NotAFile ? QStringLiteral("数据库文件“%1”不是普通文件。").arg(name) : ForeignDatabasePathMessage(at);
        EXPECT_EQ(responder_.texts().join(QLatin1Char('|')).toStdString(), sentence.toStdString());
        EXPECT_EQ(ended_.calls, 1);
        EXPECT_FALSE(HoldsLocalDatabaseLock());
        EXPECT_EQ(TreeState(row), before) << "nothing made or removed on the way: no folder, no lock, no clean-up, no file opened";
        if (c.outcome != FollowedOnlyForItsOwner) break;
        // The same link, for the account that made it: its own to make.
        LetOtherAccountsThrough(row + QStringLiteral("盘"));
        const QString real = row + QStringLiteral("盘/real.pbb");
        const int status = asAnotherAccount([&real] { return ResolveLocalDatabase().isEmpty() && LocalDatabaseRealPath() == real ? 0 : 1; });
        EXPECT_EQ(status, 0) << "followed for the link's owner";
        EXPECT_EQ(TreeState(row), before);
      }
    }
    ResetConnections();
  }
}

TEST(DateTextTest, DatesAndTimesReadTheProgramsFormatsWhateverTheLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(DateText(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
  EXPECT_EQ(TimeText(QTime(14, 3, 9)), QStringLiteral("14:03:09"));
  EXPECT_EQ(TimeText(QTime(0, 0, 0)), QStringLiteral("00:00:00"));
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("2024-03-05"));
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7))), QStringLiteral("2024-03-05 09:08:07"));
  EXPECT_EQ(ChineseDateText(QDate(2024, 3, 5)), QStringLiteral("2024年03月05日"));
  EXPECT_EQ(ParseDateText(QStringLiteral("2024/3/5")), QDate(2024, 3, 5));
  EXPECT_FALSE(ParseDateText(QStringLiteral("No")).isValid());
  QLocale::setDefault(before);
}
