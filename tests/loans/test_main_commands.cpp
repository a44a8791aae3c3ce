// The main window's loan commands and toolbar buttons: each opens its window after its right check,
// and each step stops with one sentence while another program holds the database.
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <iostream>
#include <optional>

#include "LoanRecordsFixture.h"
#include "loans/frmDkgh.h"
#include "shell/frmLogin.h"
#include "shell/frmMain.h"
#include "app/services/LoginState.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "loans/LoanRecords.h"
#include "output/frmPrint.h"
#include "parties/admin/DatabaseMaintenance.h"
#include "parties/admin/frmbackup.h"
#include "parties/frmKhgr.h"
#include "control/pbCommand.h"
#include "platform/Buttons.h"
#include "platform/Grid.h"
#include "loans/frmDkhk.h"
#include "loans/frmDkjl.h"
#include "loans/frmMenu.h"

namespace {

// Adds nothing of its own; every helper comes from LoanRecordsFixture.
class MainCommandsTest : public LoanRecordsFixture {};

TEST_F(MainCommandsTest, LoanWindowsOpenAfterTheirRights) {
  frmMain main;
  struct Case {
    const char* command;
    int toolbar;
    const char* right;
    const char* window;
  };
  // Each case pairs a menu command with the toolbar button index that runs the same command, the
  // right it needs and the window it opens.
  const Case cases[] = {{"mnu_jddj", 0, "增加借贷登记", "frmDkjl"},
                        {"mnu_ckrc", 1, "催款日程", "frmCkrc"},
                        {"mnu_hkjl", 2, "回款明细", "frmDkhkjl"}};
  for (const Case& c : cases) {
    // Without the right: refused, nothing opens, by menu or toolbar.
    loginAsClerk(QStringLiteral("个人客户"), QStringLiteral("综合部"));
    responder_.clear();
    modal_.shown.clear();
    // The menu route and the toolbar route are both tried, and each must refuse on its own, which
    // gives two messages.
    main.RunCommand(QString::fromUtf8(c.command));
    main.pbMnu_Click(c.toolbar);
    EXPECT_EQ(responder_.texts(), (QStringList{"权限不足！", "权限不足！"})) << c.command;
    EXPECT_TRUE(modal_.shown.empty()) << c.command;
    // With it: both open the window.
    loginAsClerk(QString::fromUtf8(c.right), QStringLiteral("综合部"));
    main.RunCommand(QString::fromUtf8(c.command));
    main.pbMnu_Click(c.toolbar);
    EXPECT_EQ(modal_.shown, (std::vector<QString>{QString::fromUtf8(c.window), QString::fromUtf8(c.window)})) << c.command;
  }
}

TEST_F(MainCommandsTest, TheShellHandsTheLoanWindowsTheirPrintingSmsAndPaymentWindows) {
  frmMain main;
  addLoan({.docNo = QStringLiteral("D1"), .registered = QDate(2024, 3, 1)});
  const qint32 row = addPlanRow(QStringLiteral("D1"), 1, 10000, 10000, 300, QDate(2024, 1, 1), QDate(2024, 3, 1));
  // With main as parent, the voucher print and SMS commands open the shell's own windows,
  // frmPrintFr3 and frmMsmFr.
  frmDkjl list(&main);
  list.Form_Load();
  ASSERT_TRUE(selectRow(list.Fg, 0, QStringLiteral("D1")));
  list.pbCJd_Click(frmDkjl::cmdVoucher);
  list.pbCJd_Click(frmDkjl::cmdSms);
  EXPECT_EQ(modal_.shown, (std::vector<QString>{QStringLiteral("frmPrintFr3"), QStringLiteral("frmMsmFr")}));
  // The view's receipt of a repayment record.
  const RepaymentEntry e{.planId = row, .principal = 100, .status = QStringLiteral("归还部分"), .date = QDate(2024, 3, 1),
                        .seen = ReadInstalmentRow(row)};
  // The saved repayment gives the view a record row to print a receipt for.
  ASSERT_EQ(SaveRepayment(e), RepaymentSaved::Saved);
  frmDkhk view(&main);
  view.DocNo = QStringLiteral("D1");
  view.Form_Load();
  // fixedRows() is the index of the first data row, so the selected row is the saved repayment.
  view.Fg3->setRow(view.Fg3->fixedRows());
  modal_.shown.clear();
  view.pbCJkzl_Click(frmDkhk::cmdReceipt);
  EXPECT_EQ(modal_.shown, std::vector<QString>{QStringLiteral("frmPrintFr3")});
  // The payment calendar's popup into a financing record.
  Db().Execute(QStringLiteral("insert into PJ_Cjjl (单号,客户名称,业务状态) values ('C1',?,?)"), {QStringLiteral("赵敏"), QStringLiteral("已审核")});
  frmMenu menu(&main);
  menu.Mode = QStringLiteral("支付");
  Db().Execute(QStringLiteral("insert into PJ_Cjzfjh (单号,客户名称,应付本金,应付利息,结算状态,约定支付日期) values ('C1',?,100,1,?,'2024-03-10')"), {QStringLiteral("赵敏"), QStringLiteral("未付")});
  // The payment row is picked by the id just inserted; the popup's first item then opens
  // frmRzLxzf.
  menu.支付日程_点击Fg(QString::number(Db().lastInsertId()));
  modal_.shown.clear();
  menu.mnu_lss_Click(0);
  EXPECT_EQ(modal_.shown, std::vector<QString>{QStringLiteral("frmRzLxzf")});
}

// Another program holding the database after the start (a sqlcipher shell left open on the file, in
// a process of its own; on the server another workstation's lock): each step says its one sentence,
// asks nothing, shows no error box after it, writes nothing and leaves its window as it was; once the
// file is let go the same step works. The exports write what their window shows and read nothing:
// they work while the file is held.
TEST_F(MainCommandsTest, AHeldDatabaseStopsEachStepWithItsOneSentence) {
  // One sentence for steps that only read, one for local steps that would write, and one for the
  // server connection.
  const QString reads = QStringLiteral("数据库文件正被其他程序使用，请稍后重试。");
  const QString writes = QStringLiteral("数据库文件正被其他程序使用，本次操作没有保存任何数据，请稍后重试。");
  const QString server = QStringLiteral("其他工作站正在使用这些数据，本次操作没有保存任何数据，请稍后重试。");
  // The contract and print steps need these templates under the app dir.
  QDir().mkpath(appDir() + QStringLiteral("template"));
  for (const char* t : {"gr.docx", "JJ4.fr3"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(VRN_TEMPLATES "/") + QLatin1String(t), appDir() + QStringLiteral("template/") + QLatin1String(t)));
  frmMain main;
  addLoan({.docNo = QStringLiteral("D1"), .registered = QDate(2024, 3, 1), .handler = QStringLiteral("管理员")});
  const qint32 planRow = addPlanRow(QStringLiteral("D1"), 1, 10000, 10000, 300, QDate(2024, 1, 1), QDate(2024, 3, 1));
  const auto files = [](const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
  // The backup is taken before any hold. The restore step uses it, and the folder starts with one
  // file, so the backup step counts as working when a second appears.
  BackupOrRestoreDatabase(0, DefaultBackupFolder());
  ASSERT_EQ(files(DefaultBackupFolder()).size(), 1);
  const QString backup = DefaultBackupFolder() + files(DefaultBackupFolder()).value(0);
  setNow(QDateTime(QDate(2024, 3, 1), QTime(11, 0)));
  // A SHA-256 of the database file; an unchanged hash after a held step shows nothing reached the
  // file.
  const auto fileHash = [] { return QCryptographicHash::hash(ReadFile(LocalDatabasePath()), QCryptographicHash::Sha256); };
  frmDkjl list(&main);
  list.Form_Load();
  ASSERT_TRUE(selectRow(list.Fg, 0, QStringLiteral("D1")));
  // Every message from the list's steps ends with this window line.
  const QString inList = QStringLiteral("\r\n窗口：") + list.windowTitle();
  const QString exports = appDir() + QStringLiteral("报表/"), contracts = appDir() + QStringLiteral("合同/");
  const QString pdf = appDir() + QStringLiteral("列表.pdf");
  // On the server, through the tests' stand-in: the SQLite ODBC driver on a file of its own.
  const QString serverFile = appDir() + QStringLiteral("data/odbc.db");
  std::optional<frmDkjl> serverList;
  QStringList reported;  // the daily report's rows
  std::optional<frmKhgr> customers;
  std::optional<frmDkgh> repay;
  // Moves data access to database type 1 on serverFile. S1 is added before the server list loads
  // and S2 after, so only a 查询 that reaches the server brings S2 into its grid.
  const auto toServer = [&] {
    SetConnectionOverride(1, OdbcStandIn(serverFile, 300));
    gDatabaseType = 1;
    addLoan({.docNo = QStringLiteral("S1"), .registered = QDate(2024, 3, 1)});
    serverList.emplace(&main);
    serverList->Form_Load();
    addLoan({.docNo = QStringLiteral("S2"), .registered = QDate(2024, 3, 1)});
  };

  struct Row {
    const char* step;
    std::function<void()> run;
    QStringList held;              // what it says while the file is held; empty: it reads nothing and works
    std::function<bool()> worked;  // what it made, or shows, once it could
    std::function<void()> before = {};
    QString file = LocalDatabasePath();
    QString key = gDbPassword;
    std::function<bool()> kept = [] { return true; };  // what the window keeps of what was typed
  };
  const Row rows[] = {
      {"贷款日报",
       [&] {
         // Reads the first column of the report's grid and closes it, so reported is filled only
         // when the report opened with rows.
         modal_.handlers.push_back([&](QDialog* d) {
           reported = column(d->findChild<Grid*>(), 0);
           return int(QDialog::Rejected);
         });
         main.RunCommand(QStringLiteral("mnu_dkrb"));
       },
       {reads}, [&] { return !reported.isEmpty(); }},
      {"a login after 锁定帐号",
       [&] {
         // Takes the first user name of the login window shown after tb_lock; the list has one
         // only if the users could be read.
         modal_.handlers.push_back([&](QDialog* d) {
           if (auto* login = qobject_cast<frmLogin*>(d); login && login->Combo1->count() > 0) reported = QStringList{login->Combo1->itemText(0)};
           return int(QDialog::Rejected);
         });
         main.RunCommand(QStringLiteral("tb_lock"));
       },
       {reads + QStringLiteral("\r\n窗口：登录")}, [&] { return reported == QStringList{QStringLiteral("超级管理员")}; }},
      {"the list's report (its preview exports the PDF)", [&] { list.pbCJd_Click(frmDkjl::cmdPrint); }, {reads + inList},
       [&] { return !modal_.shown.empty(); }},
      {"an Excel export of the list", [&] { list.pbCJd_Click(frmDkjl::cmdExport); }, {}, [&] { return files(exports).size() == 1; }},
      {"a PDF export of the list",
       [&] {
         // The PDF prints the grid as shown and reads no database, so it works while the file is
         // held.
         frmPrint print(&list);
         print.PrintFg(QStringLiteral("贷款记录"), list.Fg, true, QString());
         print.PrintToPdf(pdf);
       },
       {}, [&] { return QFileInfo(pdf).size() > 0; }},
      {"a contract", [&] { list.pbCJd_Click(frmDkjl::cmdContract); }, {writes + inList},
       [&] { return files(contracts) == QStringList{QStringLiteral("D1.docx")}; }},
      {"a backup",
       [&] {
         // frmbackup with 0 backs up and with 1 restores; cmbDk_Click(0) runs it.
         frmbackup w(&main, 0);
         w.cmbDk_Click(0);
       },
       {writes}, [&] { return files(DefaultBackupFolder()).size() == 2; }},
      {"a list's 查询",
       [&] {
         // Text typed before the held 查询 must still be in the box afterwards. D2 is added in
         // before, so only a query that really ran shows it.
         list.txtJd->setText(QStringLiteral("打了字"));
         emit list.eButton1->Click();
       },
       {reads + inList}, [&] { return column(list.Fg, 0).contains(QStringLiteral("D2")); },
       [&] { addLoan({.docNo = QStringLiteral("D2"), .registered = QDate(2024, 3, 1)}); }, LocalDatabasePath(), gDbPassword,
       [&] { return list.txtJd->text() == QStringLiteral("打了字"); }},
      {"a customer's save", [&] { QTest::mouseClick(customers->eCmdzx->at(PartyListBase::cmdOk), Qt::LeftButton); },
       {writes + QStringLiteral("\r\n窗口：个人客户")}, [&] { return count(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名=?"), {QStringLiteral("王五")}) == 1; },
       [&] {
         // The customer window is opened and filled in before the hold, so only the save meets the
         // held file.
         customers.emplace();
         customers->Form_Load();
         customers->optGn[PartyListBase::optAdd]->click();
         // Pairs of text box index and content; the save is judged by counting PJ_Kehu rows named
         // 王五.
         const std::pair<int, const char*> typed[] = {{0, "王五"}, {3, "13912345678"}, {5, "320102199001011234"}, {6, "南京市玄武区中山路1号"},
                                                      {8, "工商银行"}, {10, "王五"}, {13, "6222020000000001"}};
         for (const auto& [box, text] : typed) customers->txtZX.at(box)->setText(QString::fromUtf8(text));
       },
       LocalDatabasePath(), gDbPassword, [&] { return customers->txtZX.at(0)->text() == QStringLiteral("王五"); }},
      {"a repayment's save", [&] { responder_.answer(Mb::Yes), repay->pbCDkgh_Click(RepaymentWindow::cmdConfirm); },
       {QStringLiteral("您确认保存该笔业务的操作吗？"), writes + QStringLiteral("\r\n窗口：贷款归还")},
       [&] { return count(QStringLiteral("PJ_Hkjl"), QStringLiteral("单号=?"), {QStringLiteral("D1")}) == 1; },
       [&] { repay.emplace(), repay->PlanId = planRow, repay->Handler = QStringLiteral("管理员"), repay->Form_Load(); }},
      {"a restore",
       [&] {
         // The question is asked first; after Yes, the held file stops the restore with the write
         // sentence. On a free file the restore ends the program, which ended_.calls counts.
         frmbackup w(&main, 1);
         w.txtPath->setText(backup);
         responder_.answer(Mb::Yes);
         w.cmbDk_Click(0);
       },
       {QStringLiteral("恢复数据库将用备份文件“%1”中的数据替换当前的全部数据，当前数据会先备份到备份目录中。\r\n"
                       "恢复完成后程序将退出，请重新启动。确定要恢复吗？").arg(backup),
        writes},
       [&] { return ended_.calls == 1; }},
      {"a list's 查询 on the server", [&] { emit serverList->eButton1->Click(); }, {server + inList},
       [&] { return column(serverList->Fg, 0).contains(QStringLiteral("S2")); }, toServer, serverFile, QString()},
  };
  // Server steps are skipped with a printed line when MissingSqliteOdbcDriver returns a reason; an
  // empty text means the driver is there.
  const QString noDriver = MissingSqliteOdbcDriver();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.step);
    if (r.file == serverFile && !noDriver.isEmpty()) {
      std::cout << "[ SKIPPED ] " << r.step << ": " << noDriver.toStdString() << '\n';
      continue;
    }
    // before runs ahead of the snapshots, so whatever it adds counts as already there.
    if (r.before) r.before();
    // Snapshots of the grid, the files made and the database hash, compared after the held run.
    const QStringList showing = column(list.Fg, 0);
    const QStringList made = files(exports) + files(contracts) + files(DefaultBackupFolder());
    const QByteArray data = fileHash();
    responder_.clear();
    modal_.shown.clear();
    reported.clear();
    ended_.calls = 0;
    // Not the five seconds a save waits for a lock to pass.
    Db().query(QStringLiteral("PRAGMA busy_timeout = 100"));
    {
      // The file stays held only inside this block; the rerun after the block meets a free file.
      HeldDatabase shell(r.file, r.key);
      ASSERT_TRUE(shell.held());
      r.run();
      // A step with nothing to say reads no database: it must work while the file is held, and no
      // message may mention 数据库. The continue skips the rerun.
      if (r.held.isEmpty()) {
        EXPECT_TRUE(r.worked());
        EXPECT_FALSE(responder_.texts().join(QString()).contains(QStringLiteral("数据库"))) << responder_.texts().join(QLatin1Char('|')).toStdString();
        continue;
      }
      // Messages are compared as one joined text, so an extra question or a later error box fails
      // the step.
      EXPECT_EQ(responder_.texts().join(QStringLiteral(" | ")).toStdString(), r.held.join(QStringLiteral(" | ")).toStdString())
          << "one sentence: no question to end the program, no error box after it";
      // The last message keeps the driver's code in its details.
      EXPECT_TRUE(responder_.messages.back().details.startsWith(QStringLiteral("代码："))) << "the driver's words behind the button";
      EXPECT_EQ(ended_.calls, 0);
      EXPECT_EQ(files(exports) + files(contracts) + files(DefaultBackupFolder()), made) << "nothing written";
      EXPECT_EQ(fileHash(), data);
      EXPECT_EQ(column(list.Fg, 0), showing) << "the window keeps what it showed";
      EXPECT_TRUE(r.kept()) << "and what was typed";
    }
    // Still false once the file is free: the held run left nothing done.
    EXPECT_FALSE(r.worked()) << "nothing of it done";
    responder_.clear();
    modal_.shown.clear();
    // The same step runs again on the free file and must work without a busy or exception message.
    r.run();
    EXPECT_FALSE(responder_.texts().join(QString()).contains(QStringLiteral("正被其他程序使用"))) << responder_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(responder_.texts().join(QString()).contains(QStringLiteral("程序出现异常")));
    EXPECT_TRUE(r.worked());
  }
  // Restores the local connection and type 0, so later tests start on the local file.
  SetConnectionOverride(1, nullptr);
  gDatabaseType = 0;
}

}  // namespace
