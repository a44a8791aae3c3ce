// The install of the program folder outside the build tree (scripts/install, which scripts/run calls),
// and the configure of a machine that has googletest but not the picture decoders the tests compare with.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "TestSupport.h"
#include "app/data/Database.h"
#include "app/services/PBclass.h"

namespace {

const QString kKey = PBclass().mySys(1).toString();

struct Ran {
  int status = -1;
  QString out;
};

Ran runIn(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  Ran r;
  if (!p.waitForFinished(280000)) {
    p.kill();
    p.waitForFinished(1000);
    r.out = QStringLiteral("did not finish");
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAll());
  return r;
}

// A build folder whose install rules are the build's own, and whose bin/ is the test's: the earlier
// program folder the install looks at, which it may move away.
QString buildFolder(const QString& at) {
  QDir().mkpath(at + QStringLiteral("/bin"));
  return WriteFile(at + QStringLiteral("/cmake_install.cmake"), "include(\"" VRN_BUILD_DIR "/cmake_install.cmake\")\n") ? at : QString();
}

Ran install(const QString& build, const QString& prog) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VRN_PROGRAM_DIR"), prog);
  return runIn(QStringLiteral("bash"), {QStringLiteral(VRN_SOURCE_DIR "/scripts/install"), build}, env);
}

qint64 customers(const QString& file) {
  Connection c(MakeSqlCipherBackend(file, kKey), SqlDialect{DialectKind::Sqlite});
  return c.scalar(QStringLiteral("select count(*) from PJ_Kehu where 姓名=?"), {QStringLiteral("安装客户")}).toLongLong();
}

void addCustomer(const QString& file) {
  Connection c(MakeSqlCipherBackend(file, kKey), SqlDialect{DialectKind::Sqlite});
  c.Execute(QStringLiteral("insert into PJ_Kehu (姓名) values (?)"), {QStringLiteral("安装客户")});
  c.close();
}

ino_t inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The run-time search paths of an ELF file, as "RUNPATH=..." and "RPATH=..." lines.
QStringList searchPaths(const QString& file) {
  QStringList out;
  const QRegularExpression tag(QStringLiteral(R"(\((RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\])"));
  for (const QString& line : ToolOutput(QStringLiteral("readelf"), {QStringLiteral("-d"), file}).split(QLatin1Char('\n')))
    if (const auto m = tag.match(line); m.hasMatch()) out << m.captured(1) + QLatin1Char('=') + m.captured(2);
  return out;
}

// The file schema source without its last table but the upgrades' own (every database the tool builds
// carries its mark): a database made from it lacks what the upgrade adds.
QString schemaWithoutLastTable(const QString& folder) {
  QByteArray text = ReadFile(QStringLiteral(VRN_SOURCE_DIR "/db/schema.txt"));
  const qsizetype mark = text.indexOf("\ntable PJ_Upgrades");
  const qsizetype last = text.lastIndexOf("\ntable ", mark < 0 ? -1 : mark - 1);
  if (last < 0) return {};
  text.remove(last + 1, (mark < 0 ? text.size() : mark) - last);
  const QString path = folder + QStringLiteral("/schema-older.txt");
  return WriteFile(path, text) ? path : QString();
}

}  // namespace

// A program folder installed twice, the second time from a new build folder (the first removed) while
// the first install's program runs: the business's row and edited template are still there, the
// program, its library and the tool are new files and the running program keeps its own.
TEST(InstallTest, TheProgramFolderOutlivesTheBuildAndAnInstallUnderARunningProgram) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString prog = base.filePath(QStringLiteral("程序")), first = buildFolder(base.filePath(QStringLiteral("build")));
  const Ran one = install(first, prog);
  ASSERT_EQ(one.status, 0) << one.out.toStdString();
  EXPECT_TRUE(one.out.contains(QStringLiteral("vrnJD is installed in %1").arg(prog))) << one.out.toStdString();
  const QStringList own = {QStringLiteral("vrnJD"), QStringLiteral("libPressel.so"), QStringLiteral("vrnjd_db"), QStringLiteral("db/schema.txt"),
                           QStringLiteral("db/seed.json")};
  for (const QString& f : own) EXPECT_TRUE(QFileInfo(prog + QLatin1Char('/') + f).isFile()) << f.toStdString();
  EXPECT_EQ(QDir(prog + QStringLiteral("/template")).entryList(QDir::Files), QDir(QStringLiteral(VRN_SOURCE_DIR "/template")).entryList(QDir::Files));
  EXPECT_TRUE(QDir(prog).entryList({QStringLiteral(".install.*")}, QDir::AllEntries | QDir::Hidden).isEmpty()) << "the staging folder is gone";
  // Libraries beside the program or from the system only, never from the build tree.
  for (const QString& program : {QStringLiteral("vrnJD"), QStringLiteral("vrnjd_db")})
    EXPECT_EQ(searchPaths(prog + QLatin1Char('/') + program), QStringList{QStringLiteral("RUNPATH=$ORIGIN")}) << program.toStdString();
  EXPECT_EQ(searchPaths(prog + QStringLiteral("/libPressel.so")), QStringList{});

  const QString db = prog + QStringLiteral("/data/data.pbb");
  addCustomer(db);
  const QString edited = prog + QStringLiteral("/template/JJ.FR3");
  ASSERT_TRUE(QFileInfo::exists(edited));
  const QByteArray mine = ReadFile(edited) + "<p>本公司的抬头</p>\n";
  ASSERT_TRUE(WriteFile(edited, mine));
  const QString removed = prog + QStringLiteral("/template/gr.docx");
  ASSERT_TRUE(QFile::remove(removed));

  QProcess running;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  running.setProcessEnvironment(env);
  running.setWorkingDirectory(prog);
  running.start(prog + QStringLiteral("/vrnJD"), {});
  ASSERT_TRUE(running.waitForStarted());
  const QString maps = QStringLiteral("/proc/%1/maps").arg(running.processId());
  for (int i = 0; i < 300 && !ReadFile(maps).contains("libPressel.so"); ++i) QThread::msleep(100);
  ASSERT_TRUE(ReadFile(maps).contains(QFile::encodeName(prog + QStringLiteral("/libPressel.so")))) << "the program runs on the installed library";
  std::map<QString, ino_t> before;
  for (const QString& f : own) before[f] = inode(prog + QLatin1Char('/') + f);

  ASSERT_TRUE(QDir(first).removeRecursively());
  const Ran two = install(buildFolder(base.filePath(QStringLiteral("build-new"))), prog);
  EXPECT_EQ(two.status, 0) << two.out.toStdString();
  for (const QString& f : own) EXPECT_NE(inode(prog + QLatin1Char('/') + f), before[f]) << f.toStdString() << " is a new file";
  EXPECT_FALSE(running.waitForFinished(1000)) << "the running program goes on";
  EXPECT_EQ(running.state(), QProcess::Running);
  EXPECT_TRUE(ReadFile(maps).contains("libPressel.so (deleted)")) << "on its own library, no longer named";
  running.kill();
  running.waitForFinished(5000);

  EXPECT_EQ(customers(db), 1) << "the row survives";
  EXPECT_EQ(ReadFile(edited), mine) << "an edited template is never replaced";
  EXPECT_TRUE(QFileInfo(removed).isFile()) << "a missing template is put back";
  EXPECT_TRUE(QDir(prog + QStringLiteral("/Databackup")).entryList(QDir::Files).isEmpty()) << "nothing to upgrade, no copy";
}

// The install's upgrade of the program folder's database: after the tool's copy, and where another
// program holds the database, not at all: then the install says so, replaces nothing and starts nothing.
TEST(InstallTest, TheDatabaseIsUpgradedAfterItsCopyAndAHeldOneStopsTheInstall) {
  enum Hold { Nobody, ASqlcipherShellInATransaction, ARunningProgramsLock };
  struct Case {
    const char* name;
    Hold hold;
    const char* sentence;  // "" when it installs
  };
  const Case cases[] = {
      {"nobody holds it", Nobody, ""},
      {"a sqlcipher shell in a transaction", ASqlcipherShellInATransaction, "数据库文件正被其他程序使用，本次操作没有保存任何数据，请稍后重试。"},
      {"a running program's lock", ARunningProgramsLock, "程序正在使用数据库，请先退出程序再升级。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString prog = base.filePath(QStringLiteral("程序")), db = prog + QStringLiteral("/data/data.pbb");
    const QString older = schemaWithoutLastTable(base.path());
    ASSERT_FALSE(older.isEmpty());
    // A database of an earlier version, with the business's row.
    const Ran made = runIn(QStringLiteral(VRN_DB_TOOL), {QStringLiteral("--schema"), older, QStringLiteral("--seed"),
                                                         QStringLiteral(VRN_SOURCE_DIR "/db/seed.json"), QStringLiteral("--sqlite"), db});
    ASSERT_EQ(made.status, 0) << made.out.toStdString();
    addCustomer(db);
    const QByteArray bytes = ReadFile(db);

    std::optional<HeldDatabase> shell;
    std::optional<FlockHolder> lock;
    if (c.hold == ASqlcipherShellInATransaction) ASSERT_TRUE(shell.emplace(db, kKey).held()) << "the shell holds the file";
    if (c.hold == ARunningProgramsLock) ASSERT_GT(lock.emplace(db + QStringLiteral(".lock")).pid, 0);
    const Ran r = install(buildFolder(base.filePath(QStringLiteral("build"))), prog);
    shell.reset();
    lock.reset();
    const QStringList copies = QDir(prog + QStringLiteral("/Databackup")).entryList({QStringLiteral("*_升级前.bak")}, QDir::Files);
    if (QString::fromUtf8(c.sentence).isEmpty()) {
      ASSERT_EQ(r.status, 0) << r.out.toStdString();
      ASSERT_EQ(copies.size(), 1) << r.out.toStdString();
      EXPECT_EQ(ReadFile(prog + QStringLiteral("/Databackup/") + copies[0]), bytes) << "the copy is the file before the upgrade";
      EXPECT_TRUE(r.out.contains(QStringLiteral("added table PJ_TjZjrb"))) << r.out.toStdString();
      EXPECT_EQ(customers(db), 1);
      EXPECT_TRUE(QFileInfo(prog + QStringLiteral("/vrnJD")).isFile());
      continue;
    }
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.sentence))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("vrnJD was not started"))) << r.out.toStdString();
    EXPECT_EQ(ReadFile(db), bytes) << "the database as it was";
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("data")})
        << "nothing of the program installed";
  }
}

// A business that ran the program from build/bin/ (as an earlier version did): at the first install
// its five folders move into the program folder, said once; a build/bin/ database without documents is
// the build's own and stays.
TEST(InstallTest, AnEarlierProgramFolderInTheBuildWithDocumentsIsMovedInOnce) {
  const QStringList business = {QStringLiteral("data"), QStringLiteral("template"), QStringLiteral("报表"), QStringLiteral("合同"),
                                QStringLiteral("Databackup")};
  for (const bool documents : {true, false}) {
    SCOPED_TRACE(documents ? "with a customer" : "as the build made it");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString prog = base.filePath(QStringLiteral("程序")), build = buildFolder(base.filePath(QStringLiteral("build")));
    const QString earlier = build + QStringLiteral("/bin");
    for (const QString& f : business) ASSERT_TRUE(QDir().mkpath(earlier + QLatin1Char('/') + f));
    CopyShippedDatabase(earlier + QStringLiteral("/data/data.pbb"));
    if (documents) addCustomer(earlier + QStringLiteral("/data/data.pbb"));
    const QByteArray template_ = "<p>本公司的借据</p>\n";
    ASSERT_TRUE(WriteFile(earlier + QStringLiteral("/template/JJ.FR3"), template_));
    ASSERT_TRUE(WriteFile(earlier + QStringLiteral("/报表/贷款列表.xlsx"), "xlsx"));
    ASSERT_TRUE(WriteFile(earlier + QStringLiteral("/合同/D001.docx"), "docx"));
    ASSERT_TRUE(WriteFile(earlier + QStringLiteral("/Databackup/20260101090000.bak"), "bak"));

    const Ran r = install(build, prog);
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    const QString said = QStringLiteral("The business's data moved from %1 to %2: data/ template/ 报表/ 合同/ Databackup/. The database is now %2/data/data.pbb.")
                             .arg(earlier, prog);
    if (!documents) {
      EXPECT_FALSE(r.out.contains(QStringLiteral("moved"))) << r.out.toStdString();
      for (const QString& f : business) EXPECT_TRUE(QFileInfo::exists(earlier + QLatin1Char('/') + f)) << f.toStdString();
      EXPECT_EQ(customers(prog + QStringLiteral("/data/data.pbb")), 0) << "a new database";
      continue;
    }
    EXPECT_TRUE(r.out.contains(said)) << r.out.toStdString();
    for (const QString& f : business) EXPECT_FALSE(QFileInfo::exists(earlier + QLatin1Char('/') + f)) << f.toStdString();
    EXPECT_EQ(customers(prog + QStringLiteral("/data/data.pbb")), 1);
    EXPECT_EQ(ReadFile(prog + QStringLiteral("/template/JJ.FR3")), template_) << "the business's template, not the shipped one";
    EXPECT_TRUE(QFileInfo(prog + QStringLiteral("/template/gr.docx")).isFile()) << "templates it lacked are added";
    for (const char* f : {"/报表/贷款列表.xlsx", "/合同/D001.docx", "/Databackup/20260101090000.bak"})
      EXPECT_TRUE(QFileInfo(prog + QString::fromUtf8(f)).isFile()) << f;

    // Once: a later build's bin/ with a database of its own is the build's.
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("/data")));
    CopyShippedDatabase(earlier + QStringLiteral("/data/data.pbb"));
    addCustomer(earlier + QStringLiteral("/data/data.pbb"));
    const Ran again = install(build, prog);
    ASSERT_EQ(again.status, 0) << again.out.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("moved"))) << again.out.toStdString();
    EXPECT_TRUE(QFileInfo(earlier + QStringLiteral("/data/data.pbb")).isFile());
    EXPECT_EQ(customers(prog + QStringLiteral("/data/data.pbb")), 1);
  }
}

// The first command on a machine with googletest but without the picture decoders the tests and the
// bench compare with: the configure goes on, names what it leaves out in one line, and the program,
// its library and the database tool still build.
TEST(ConfigureTest, WithGoogletestAndNoImagePeersTheProgramBuildsAndWhatIsLeftOutIsSaid) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  // pkg-config sees every module of this machine but spng and stb.
  const QString modules = base.filePath(QStringLiteral("pkgconfig"));
  ASSERT_TRUE(QDir().mkpath(modules));
  const QString path = ToolOutput(QStringLiteral("pkg-config"), {QStringLiteral("--variable"), QStringLiteral("pc_path"), QStringLiteral("pkg-config")}).trimmed();
  ASSERT_FALSE(path.isEmpty());
  for (const QString& dir : path.split(QLatin1Char(':')))
    for (const QFileInfo& pc : QDir(dir).entryInfoList({QStringLiteral("*.pc")}, QDir::Files))
      if (pc.fileName() != QStringLiteral("spng.pc") && pc.fileName() != QStringLiteral("stb.pc"))
        QFile::link(pc.absoluteFilePath(), modules + QLatin1Char('/') + pc.fileName());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PKG_CONFIG_LIBDIR"), modules);
  env.remove(QStringLiteral("PKG_CONFIG_PATH"));
  const QString build = base.filePath(QStringLiteral("build"));
  const Ran configured = runIn(QStringLiteral(VRN_CMAKE),
                               {QStringLiteral("-S"), QStringLiteral(VRN_SOURCE_DIR), QStringLiteral("-B"), build, QStringLiteral("-G"), QStringLiteral("Ninja"),
                                QStringLiteral("-DCMAKE_DISABLE_FIND_PACKAGE_PNG=TRUE"), QStringLiteral("-DCMAKE_DISABLE_FIND_PACKAGE_GIF=TRUE")},
                               env);
  ASSERT_EQ(configured.status, 0) << configured.out.toStdString();
  const QStringList said = configured.out.split(QLatin1Char('\n')).filter(QStringLiteral("Left out"));
  EXPECT_EQ(said, QStringList{QStringLiteral("-- Left out, their packages missing (scripts/test installs them): "
                                             "pressel_core_tests (libpng); pressel_decode_bench (libpng, libspng, stb, giflib)")});
  EXPECT_TRUE(configured.out.contains(QStringLiteral("Found GTest"))) << "the tests are configured";
  // The build has every step of the program, its library and the database tool, and the tests that
  // need no peer; a dry run of ninja fails on any target or input it lacks.
  const Ran planned = runIn(QStringLiteral("ninja"), {QStringLiteral("-C"), build, QStringLiteral("-n"), QStringLiteral("vrnJD"), QStringLiteral("Pressel"),
                                                      QStringLiteral("vrnjd_db"), QStringLiteral("pressel_button_tests")});
  EXPECT_EQ(planned.status, 0) << planned.out.toStdString();
  const Ran targets = runIn(QStringLiteral("ninja"), {QStringLiteral("-C"), build, QStringLiteral("-t"), QStringLiteral("targets"), QStringLiteral("all")});
  ASSERT_EQ(targets.status, 0) << targets.out.toStdString();
  EXPECT_TRUE(targets.out.contains(QStringLiteral("\nvrnJD: "))) << targets.out.toStdString();
  for (const char* target : {"pressel_core_tests", "pressel_decode_bench"})
    EXPECT_FALSE(targets.out.contains(QStringLiteral("\n%1: ").arg(QLatin1String(target)))) << target << " is left out";
}
