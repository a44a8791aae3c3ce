// vrn_screens OUTDIR: opens the program's windows on a copy of the shipped database and saves a
// picture of each into OUTDIR, so that layouts can be looked at without a desktop.
#include <QApplication>
#include <QCalendarWidget>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QThread>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QXmlStreamReader>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>

#include "shell/BusinessReminder.h"
#include "shell/Main.h"
#include "app/data/ConnectionSettings.h"
#include "app/services/LoginState.h"
#include "app/services/PBclass.h"
#include "app/services/SettingsList.h"
#include "shell/frmAbout.h"
#include "shell/frmLogin.h"
#include "shell/frmMain.h"
#include "shell/frmPass.h"
#include "app/data/DataAccess.h"
#include "parties/admin/frmDrExcel.h"
#include "parties/admin/frmKhdgl.h"
#include "parties/frmKhgr.h"
#include "parties/frmKhgs.h"
#include "parties/frmTzr.h"
#include "parties/admin/frmSjys.h"
#include "parties/admin/frmXtsz.h"
#include "parties/admin/frmbackup.h"
#include "parties/frmAEDyg.h"
#include "parties/frmYg.h"
#include "parties/frmYhzh.h"
#include "parties/frmZxglb.h"
#include "platform/ChineseDesktop.h"
#include "platform/DateBox.h"
#include "platform/Dialogs.h"
#include "app/services/Installation.h"
#include "app/services/SmsGateway.h"
#include "financing/FinancingData.h"
#include "financing/frmRzLxzf.h"
#include "financing/frmRzTqzf.h"
#include "financing/frmRzZfmx.h"
#include "financing/frmRzZfrc.h"
#include "financing/frmRzdjB.h"
#include "loans/frmDkJh.h"
#include "loans/frmDkdjB.h"
#include "financing/frmRzjl.h"
#include "financing/frmRzzfqr.h"
#include "financing/frmrzZfjh.h"
#include "loans/LoanRecords.h"
#include "loans/frmCkrc.h"
#include "output/LoanContract.h"
#include "platform/ContractWriter.h"
#include "loans/frmDkck.h"
#include "loans/frmDkgh.h"
#include "loans/frmDkhk.h"
#include "loans/frmDkhkjl.h"
#include "loans/frmDkjl.h"
#include "loans/frmDktqhd.h"
#include "LocalHttpServer.h"
#include "output/frmPrint.h"
#include "output/frmTjDkbb.h"
#include "platform/Clock.h"
#include "platform/Grid.h"
#include "platform/MonthCalendar.h"

namespace {
// Set once in main, before any picture is taken. Every picture and text file goes into this
// folder.
QString g_out;

// Shows the widget and lets pending events run, so that layout and painting are done before grab()
// copies it. The picture goes to OUTDIR/name.png and its path is printed on stdout, so whoever
// runs the tool can collect the files from that output. A failed save is not reported, and the
// path is printed either way.
void save(QWidget* w, const QString& name) {
  w->show();
  QApplication::processEvents();
  QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
  w->grab().save(path);
  std::printf("%s\n", path.toUtf8().constData());
}

// Records of a busy business: amounts of twelve digits in every list, 19 financing documents due.
void fillBigBook() {
  // Cents are included when counting digits. The financing list sums 19 rows: 19 × 499,999,999.99
  // = 9,499,999,999.81, twelve digits. The loan list sums 3 rows: 1,499,999,999.97, also twelve.
  const double big = 499999999.99;
  // The loan and financing rows below name these two people by name and by 客户ID 1.
  Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名,手机) values ('欧阳大户','13800138000')"));
  Db().Execute(QStringLiteral("insert into PJ_Gd (姓名,手机) values ('诸葛投资','13700137000')"));
  // Each dated column below uses today, so every record is due on the day the tool runs.
  const QString today = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
  // n runs from 1 to 19 and is padded to three digits, giving D001…D019 and C001…C019. Only the
  // first three also get a loan and a repayment.
  for (int n = 1; n <= 19; ++n) {
    const QString d = QStringLiteral("D%1").arg(n, 3, 10, QLatin1Char('0')), c = QStringLiteral("C%1").arg(n, 3, 10, QLatin1Char('0'));
    if (n <= 3) {
      Db().Execute(QStringLiteral("insert into PJ_Dkjl (单号,登记日期,客户性质,客户ID,客户名称,本金,利率类别,利率,利息,起息日期,止息日期,"
                                  "还款计划,业务经办,业务状态,结算状态,已还本金,已还利息) values (?,?,'个人',1,'欧阳大户',?,'月',1.5,?,?,?,"
                                  "'一次性还本付息','管理员','已审核','未还',?,?)"),
                   {d, today, big, big, today, today, big, big});
      // One repaid instalment at 09:30 today. Its principal, interest and fee are all the large
      // amount, so the repayment list's totals grow as well.
      Db().Execute(QStringLiteral("insert into PJ_Hkjl (单号,期次,日期,本金,利息,手续费,还款状态,备注) values (?,1,?,?,?,?,'已还','按时归还')"),
                   {d, today + QStringLiteral(" 09:30:00"), big, big, big});
    }
    // Each financing record gets the single plan row below. That row is unpaid and due today, so
    // all 19 documents count as due.
    Db().Execute(QStringLiteral("insert into PJ_Cjjl (单号,登记日期,客户ID,客户名称,拆借类别,本金,利率类别,利率,利息,起息日期,止息日期,支付计划,"
                                "业务经办,业务状态,结算状态,已付本金,待付本金,待付利息) values (?,?,1,'诸葛投资','外拆',?,'月',1,?,?,?,"
                                "'一次性支付本息','管理员','已审核','未付',0,?,?)"),
                 {c, today, big, big, today, today, big, big});
    Db().Execute(QStringLiteral("insert into PJ_Cjzfjh (单号,支付期次,拆借本金,应付本金,应付利息,已付本金,已付利息,结算状态,开始日期,约定支付日期,"
                                "计息天数,客户名称) values (?,1,?,?,?,0,0,'未付',?,?,30,'诸葛投资')"),
                 {c, big, big, big, today, today});
  }
}

// The pictures that go with the closing note: the lists with twelve-digit totals, the SMS refusals
// as the user sees them, and the 拆借日报 print as a PDF.
int closingShots(QWidget* main) {
  // Adds rows to the database the main window has already logged into. main calls this only after
  // the login.
  fillBigBook();
  // Each list window is sized, then loaded with Form_Load by hand, because save() only shows a
  // window and does not load it.
  frmDkjl loans(main);
  loans.resize(1200, 500);
  loans.Form_Load();
  save(&loans, QStringLiteral("list-loans-12-digits"));
  frmDkhkjl repayments(main);
  repayments.resize(1200, 500);
  repayments.Form_Load();
  save(&repayments, QStringLiteral("list-repayments-12-digits"));
  frmRzjl financing(main);
  financing.resize(1200, 760);
  financing.Form_Load();
  save(&financing, QStringLiteral("list-financing-12-digits"));

  // Any frmPrint opened while this handler is set is printed to a PDF in OUTDIR instead of being
  // shown. Every modal window gets 0, the value of QDialog::Rejected.
  SetModalHandler([](QDialog* d) {
    if (auto* p = qobject_cast<frmPrint*>(d)) p->PrintToPdf(g_out + QStringLiteral("/print-financing-daily.pdf"));
    return 0;
  });
  frmTjCjrb daily(main);
  // The PDF comes from the handler above when this call opens a frmPrint. With no print window
  // there is no file.
  daily.pbCTj_Click(2);

  // The local server takes the place of the SMS gateway, and gSmsGatewayServer sends every SMS to
  // it. Slots 6 and 7 get non-empty values before any send.
  LocalHttpServer gateway;
  gSmsGatewayServer = gateway.baseUrl();
  gSystemSettings[6] = QStringLiteral("acct");
  gSystemSettings[7] = QStringLiteral("pw");
  // Clears the printing handler set in main, so the sends below show real message boxes.
  SetMessageHandler({});
  // Must be queued before each blocking SendSmsMessage. The timer fires 400 ms later inside the
  // box's own event loop. It saves the active modal widget and closes it, which lets the send
  // return. If no modal widget is up by then, nothing is saved and the send keeps waiting.
  const auto boxShot = [](const QString& name) {
    QTimer::singleShot(400, [name] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        save(box, name);
        box->close();
      }
    });
  };
  // A 200 answer whose body is UTF-8 text. This answer stays queued for the emoji message that
  // follows.
  gateway.answer(200, QStringLiteral("密码错误").toUtf8(), "text/html; charset=utf-8");
  boxShot(QStringLiteral("sms-refusal-utf8"));
  SendSmsMessage(QStringLiteral("尊敬的欧阳大户，您的借款已到期。"), QStringLiteral("13800138000"));
  boxShot(QStringLiteral("sms-emoji-refused"));
  SendSmsMessage(QStringLiteral("您好😀，您的借款已到期。"), QStringLiteral("13800138000"));
  // A status of 200 whose body is an HTML error page, not a gateway answer.
  gateway.answer(200, "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
  boxShot(QStringLiteral("sms-gateway-page"));
  SendSmsMessage(QStringLiteral("尊敬的欧阳大户，您的借款已到期。"), QStringLiteral("13800138000"));
  return 0;
}
}  // namespace

// Usage is OUTDIR, optionally followed by "closing", which takes only the closing pictures.
int main(int argc, char** argv) {
  // Takes the locale from the environment, so fromLocal8Bit decodes the OUTDIR argument as the
  // shell wrote it.
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  UseChineseDesktop();
  // This check comes after QApplication is built, so a missing argument still starts Qt before
  // returning 2.
  if (argc < 2) {
    std::fprintf(stderr, "usage: vrn_screens OUTDIR\n");
    return 2;
  }
  g_out = QString::fromLocal8Bit(argv[1]);
  // Creates OUTDIR together with any missing parent folders.
  QDir().mkpath(g_out);
  // The program folder lives in this temporary folder and is removed when main returns. The
  // shipped database is copied into it, so the shipped file itself is never written.
  QTemporaryDir dir;
  SetAppDir(dir.path());
  MakeProgramFolders();
  // QFile::copy does not overwrite an existing file, and the fresh folder holds none yet.
  QFile::copy(QStringLiteral(VRN_SHIPPED_DB), LocalDatabasePath());
  // Reads the settings from the copied database, so it must come after the copy.
  LoadDatabaseSettings();
  // Each message box is printed on stdout and answered OK, so no box blocks the run.
  SetMessageHandler([](const MessageRequest& r) {
    std::printf("message: %s\n", r.text.toUtf8().constData());
    return int(Mb::Ok);
  });

  // The main window lives until main returns and is the parent of every window saved below.
  frmMain main;
  // The login window as it opens, then logged in as the reserved administrator.
  SetModalHandler([&](QDialog* d) {
    // Each modal window is saved under its object name as it opens. The login window is then
    // filled in and confirmed. The dialog's own result is returned.
    save(d, d->objectName());
    if (auto* login = qobject_cast<frmLogin*>(d)) {
      login->txtKl->setText(QStringLiteral("6173"));
      login->eButOK_Click();
    }
    return d->result();
  });
  main.resize(1200, 760);
  main.move(0, 0);  // placed here: the test screen is smaller than the window
  // Form_Load and one tick of Timer1 run what the program does at start, including the login
  // window handled above.
  main.Form_Load();
  main.Timer1_Timer();
  // In closing mode only the closing pictures are taken, and their result ends the run.
  if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("closing")) return closingShots(&main);
  save(&main, QStringLiteral("frmMain"));
  frmPass pass(&main);
  save(&pass, QStringLiteral("frmPass"));
  frmAbout about(&main);
  save(&about, QStringLiteral("frmAbout"));
  frmbackup backup(&main, 0);
  save(&backup, QStringLiteral("frmbackup"));
  frmbackup restore(&main, 1);
  save(&restore, QStringLiteral("frmbackup-restore"));
  gDatabaseType = 1;  // the note that the folder is the server's
  frmbackup serverBackup(&main, 0);
  // gDatabaseType is set back to 0 before the picture and before any other window is built. This
  // relies on the note being fixed when serverBackup is constructed.
  gDatabaseType = 0;
  save(&serverBackup, QStringLiteral("frmbackup-server"));
  frmSjys compact(&main);
  save(&compact, QStringLiteral("frmSjys"));
  frmXtsz settings(&main);
  save(&settings, QStringLiteral("frmXtsz"));
  // The import window with a workbook of customers open and two fields bound.
  frmDrExcel import(&main);
  import.TargetKind = 4;
  import.Form_Load();
  import.OpenWorkbook(QStringLiteral(VRN_FIXTURES "/import/customers.xls"));
  import.eButton2_Click();
  import.eButton2_Click();
  save(&import, QStringLiteral("frmDrExcel"));
  // The same window with a customer list exported, edited in a spreadsheet program and saved as .xlsx.
  frmDrExcel importXlsx(&main);
  // The same kind and steps as the .xls window above, but no fields are bound before the picture.
  importXlsx.TargetKind = 4;
  importXlsx.Form_Load();
  importXlsx.OpenWorkbook(QStringLiteral(VRN_FIXTURES "/import/exported-customers.xlsx"));
  save(&importXlsx, QStringLiteral("frmDrExcel-xlsx"));
  // Two more workstation rows, with machine ids 2 and 3, for frmKhdgl to list.
  Db().Execute(QStringLiteral("insert into PJ_Jq (机器ID,单位名称,客户端名称,主控权限,建账日期,参数) values (2,'示范借贷有限公司','前台收银','否','No','7')"));
  Db().Execute(QStringLiteral("insert into PJ_Jq (机器ID,单位名称,客户端名称,主控权限,建账日期,参数) values (3,'示范借贷有限公司城东分部','财务室','否','No','7')"));
  frmKhdgl workstations(&main);
  save(&workstations, QStringLiteral("frmKhdgl"));
  // Staff accounts with their editor, the lookup lists and the bank accounts.
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称,类别,代码,排序) values ('业务一部',9,40,2),('财务部',9,41,3)"));
  // Two staff accounts in the departments inserted just above. lisi's 锁定 is '是' and zhangsan's is
  // '否', so the list shows both values.
  Db().Execute(QStringLiteral("insert into PJ_Admin (登录账号,登录密码,姓名,助记符,手机,科室,对应科室ID,账号级别,账号属性,锁定,模块权限,科室权限) values "
                              "('zhangsan','NjE3Mw==','张三','ZS','13800138000','业务一部',28,'公司管理员',1,'否','个人客户,企业客户,常用数值','业务一部'),"
                              "('lisi','NjE3Mw==','李四','LS','13900139000','财务部',29,'普通账户',0,'是','个人客户','财务部')"));
  frmYg staff(&main);
  save(&staff, QStringLiteral("frmYg"));
  // EditMode 1 is paired with an AccountId looked up by login name, because the new row's id is
  // not known in advance.
  frmAEDyg staffEditor(&main);
  staffEditor.EditMode = 1;
  staffEditor.AccountId = Db().scalar(QStringLiteral("select 编号 from PJ_Admin where 登录账号='zhangsan'")).toInt();
  save(&staffEditor, QStringLiteral("frmAEDyg"));
  // The same editor is saved a second time on its third tab.
  staffEditor.SSTab1->setCurrentIndex(2);
  save(&staffEditor, QStringLiteral("frmAEDyg-rights"));
  frmZxglb lookups(&main);
  save(&lookups, QStringLiteral("frmZxglb"));
  Db().Execute(QStringLiteral("insert into PJ_Yhzh (开户行,开户名,账号,类别) values ('中国工商银行城东支行','示范借贷有限公司','6222020200112233445',0),"
                              "('中国农业银行营业部','示范借贷有限公司','6228480011223344',0)"));
  frmYhzh banks(&main);
  save(&banks, QStringLiteral("frmYhzh"));
  // Customers and investors: a person loaded for editing, the company picker, an investor.
  Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名,助记符,性别,生日,手机,身份证号,家庭住址,职业,开户行,开户名,银行帐号,不良贷款记录) values "
                              "('张三','ZS','男','1985-06-01','13812345678','320102198506011234','南京市玄武区中山路100号','个体户','工商银行','张三','6222020000000001','无'),"
                              "('李四','LS','女','1990-03-15','13912345678','320102199003151234','南京市鼓楼区北京西路8号','职员','建设银行','李四','6227000000000002','有')"));
  Db().Execute(QStringLiteral("insert into PJ_Kehu_Gs (公司名称,助记符,法人姓名,法人职务,营业执照注册号,住所地,银行帐号,不良贷款记录,手机) values "
                              "('金陵建设有限公司','JLJSYXGS','王强','董事长','91320100MA1XYZ0001','南京市建邺区江东中路1号','6227000011112222','无','13900001111')"));
  Db().Execute(QStringLiteral("insert into PJ_Gd (姓名,助记符,性别,家庭住址,手机,身份证号,开户行,开户名,银行账号,备注) values "
                              "('赵敏','ZM','女','上海市浦东新区世纪大道2号','13700000000','310101198001010011','招商银行','赵敏','6225880000000000','老客户')"));
  frmKhgr persons(&main);
  save(&persons, QStringLiteral("frmKhgr"));
  // The same list is pictured again after the modify option is chosen.
  persons.SelectOption(PartyListBase::optModify);
  save(&persons, QStringLiteral("frmKhgr-modify"));
  frmKhgs companies(&main);
  // The company list is opened in its borrower-picking mode.
  companies.PickMode = frmKhgs::PickBorrower;
  save(&companies, QStringLiteral("frmKhgs-pick"));
  frmTzr investors(&main);
  save(&investors, QStringLiteral("frmTzr"));
  // Financing: a registration with its plan, the list, the record view and the payment windows.
  gSystemSettings[5] = QStringLiteral("0");
  // The investor's id is looked up by name and set directly on the registration, without opening
  // the picker.
  const qint32 investor = Db().scalar(QStringLiteral("select 编号 from PJ_Gd where 姓名='赵敏'")).toInt();
  frmRzdjB registration(&main);
  // The window is loaded first, because Form_Load would reset fields typed in before it.
  registration.Form_Load();
  registration.InvestorId = investor;
  registration.txtDkdj[2]->setText(QStringLiteral("赵敏"));
  registration.txtDkdj[3]->setText(QStringLiteral("管理员"));
  registration.txtDkdj[0]->setText(QStringLiteral("300000"));
  registration.txtDkdj[5]->setText(QStringLiteral("季度付息"));
  // Typed in after the fact: the plan dialogs open on 起息日期 and the count of units the term holds.
  registration.dtpDjrq[0]->setDateValue(Clock::today().addDays(-40));
  registration.dtpDjrq[1]->setDateValue(Clock::today().addDays(-40));
  registration.dtpDjrq[2]->setDateValue(Clock::today().addDays(-34));
  // Financing plan dialogs are saved and confirmed through pbCommand1_Click. Loan plan dialogs are
  // saved and then closed through their own result.
  SetModalHandler([&](QDialog* d) {
    if (auto* plan = qobject_cast<frmrzZfjh*>(d)) {
      save(d, d->objectName());
      plan->pbCommand1_Click();
    }
    if (qobject_cast<frmDkJh*>(d)) save(d, d->objectName());  // then closed
    return d->result();
  });
  // Opens the financing plan dialog that the handler above pictures and confirms.
  registration.pbCDkdj_Click(btn等额本金后付);
  save(&registration, QStringLiteral("frmRzdjB"));
  {
    // A loan registration holding a plan it has not saved.
    frmDkdjB loan(&main);
    // The block ends this window's life before the financing windows below are built.
    loan.Form_Load();
    // Uses the lowest customer id in PJ_Kehu. 取客户资料 then fills the window from that row.
    loan.CustomerId = Db().scalar(QStringLiteral("select min(编号) from PJ_Kehu")).toInt();
    loan.取客户资料(false);
    loan.txtDkdj[6]->setText(QStringLiteral("管理员"));
    loan.dtpDjrq[0]->setDateValue(Clock::today().addDays(-40));
    loan.dtpDjrq[1]->setDateValue(Clock::today().addDays(-40));
    // The third date is 30 days after 起息日期, which is 10 days before today.
    loan.dtpDjrq[2]->setDateValue(loan.dtpDjrq[1]->date().addDays(30));
    loan.comJkzl[1]->setCurrentIndex(1);
    loan.comJkzl_Click(1);
    // Two plans are computed one after the other without saving, so the picture shows the window
    // holding an unsaved plan.
    loan.pbCDkdj_Click(LoanCalc::EqualPrincipalAhead);
    loan.pbCDkdj_Click(LoanCalc::OncePrepaid);
    save(&loan, QStringLiteral("frmDkdjB"));
  }
  // DocNo is read right after this call. The windows and queries below find the financing rows by
  // that number.
  registration.pbCDkgh_Click(0);
  const QString doc = registration.DocNo;
  frmRzjl list(&main);
  save(&list, QStringLiteral("frmRzjl"));
  frmRzLxzf view(&main);
  view.DocNo = doc;
  save(&view, QStringLiteral("frmRzLxzf"));
  // The lowest plan-row id of the document, meaning its first instalment.
  const qint32 firstRow = Db().scalar(QStringLiteral("select min(编号) from PJ_Cjzfjh where 单号=?"), {doc}).toInt();
  frmRzzfqr confirm(&main);
  confirm.PlanRowId = firstRow;
  save(&confirm, QStringLiteral("frmRzzfqr"));
  frmRzTqzf early(&main);
  early.PlanRowId = firstRow;
  // The early-payment window is saved before any amount is typed. The 20000 typed next and 归还总额
  // leave it changed but not pictured again.
  save(&early, QStringLiteral("frmRzTqzf"));
  early.Text1[0]->setText(QStringLiteral("20000"));
  early.归还总额();
  // Posts a partial early payment of 20000 principal and 100 interest against the row as read now.
  // The payment list and the refreshed view then show it.
  PostFinancingPayment({.planRowId = firstRow, .date = Clock::today(), .本金 = 20000, .利息 = 100, .付款状态 = QStringLiteral("支付部分"),
                        .early = true, .seen = ReadPlanRow(firstRow)});
  frmRzZfmx payments(&main);
  save(&payments, QStringLiteral("frmRzZfmx"));
  // The view loaded before the payment is refreshed by hand, then shown on its second tab.
  view.刷新约定();
  view.刷新支付();
  view.SSTab1->setCurrentIndex(1);
  save(&view, QStringLiteral("frmRzLxzf-after"));
  // Loans: two of 张三 and one of 金陵建设有限公司, with instalments around today.
  {
    const QDate t = Clock::today();
    const qint32 person = Db().scalar(QStringLiteral("select 编号 from PJ_Kehu where 姓名='张三'")).toInt();
    const qint32 company = Db().scalar(QStringLiteral("select 编号 from PJ_Kehu_Gs where 公司名称='金陵建设有限公司'")).toInt();
    struct L {
      const char* doc;
      const char* kind;
      qint32 id;
      const char* name;
      double amount;
      const char* approval;
    };
    // Two approved loans and one that is not approved, so the list shows both states.
    const L loans[] = {{"D0010001" "20260101001", "个人", person, "张三", 100000, "已审核"},
                       {"D0010001" "20260102001", "企业", company, "金陵建设有限公司", 500000, "已审核"},
                       {"D0010001" "20260103001", "个人", person, "张三", 30000, "未审核"}};
    for (const L& l : loans) {
      const QString doc = QString::fromUtf8(l.doc);
      // Each term starts two months back and runs three months, so 止息日期 and 约定还款日期 fall a month
      // from today.
      const QDate start = t.addMonths(-2);
      // Interest is 4.5% of the principal, so 100000 gives 4500.
      Db().Execute(QStringLiteral("insert into PJ_Dkjl (单号,登记日期,客户性质,客户ID,客户名称,本金,利率类别,利率,逾期利率,日利率,逾期日利率,利息,计息天数,"
                                  "起息日期,止息日期,约定还款日期,还款计划,业务经办,保证人,担保企业,结算状态,业务状态,部门,操作员,贷款用途) "
                                  "values (?,?,?,?,?,?,'月',1.5,2.25,0.0005,0.00075,?,90,?,?,?,'等额本金 - 后付','管理员','0','0','未还',?,'综合部','管理员','经营周转')"),
                   {doc, DateText(t), QString::fromUtf8(l.kind), l.id, QString::fromUtf8(l.name), l.amount, l.amount * 0.045,
                    DateText(start), DateText(start.addMonths(3)), DateText(start.addMonths(3)), QString::fromUtf8(l.approval)});
      // Instalment k runs from start + k months to start + k + 1 months. For 100000 the remaining
      // principal goes 100000, 66666.67, 33333.33, the interest is 1.5% of it (1500, 1000, 500),
      // and each instalment repays 33333.33. The first fell due a month ago, the second falls
      // today, the third next month.
      for (int k = 0; k < 3; ++k)
        Db().Execute(QStringLiteral("insert into PJ_Hdjh (单号,还贷期次,贷款本金,应还本金,应还利息,归还状态,开始日期,约定归还日期,计息天数,客户名称) "
                                    "values (?,?,?,?,?,'未还',?,?,30,?)"),
                     {doc, k + 1, l.amount * (3 - k) / 3, l.amount / 3, l.amount * (3 - k) / 3 * 0.015, DateText(start.addMonths(k)),
                      DateText(start.addMonths(k + 1)), QString::fromUtf8(l.name)});
    }
    const QString first = QString::fromUtf8(loans[0].doc);
    const qint32 row1 = Db().scalar(QStringLiteral("select min(编号) from PJ_Hdjh where 单号=?"), {first}).toInt();
    // Marks the first instalment of 张三's first loan as repaid a month ago, with its 1500 interest.
    SaveRepayment({.planId = row1, .principal = 33333.33, .interest = 1500, .status = QStringLiteral("已还"), .date = t.addMonths(-1),
                   .seen = ReadInstalmentRow(row1)});
    Db().Execute(QStringLiteral("insert into PJ_Dxck (单号,内容) values (?,'电话已通知，答应月底前还款')"), {first});
    frmDkjl loanList(&main);
    loanList.resize(1400, 700);
    save(&loanList, QStringLiteral("frmDkjl"));
    frmDkhk loanView(&main);
    loanView.DocNo = first;
    save(&loanView, QStringLiteral("frmDkhk"));
    // The contract of a borrower lacking a birthday, as its text: no phrase stands without its value.
    {
      // Blanks the birthday, then copies both contract templates into the program folder's
      // template directory for GenerateLoanContract.
      Db().Execute(QStringLiteral("update PJ_Kehu set 生日='' where 姓名='张三'"));
      const QString templates = QDir(gAppDir).filePath(QStringLiteral("template"));
      QDir().mkpath(templates);
      for (const char* name : {"gr.docx", "gs.docx"})
        QFile::copy(QStringLiteral(VRN_TEMPLATES "/") + QString::fromUtf8(name), templates + QLatin1Char('/') + QString::fromUtf8(name));
      // Answers true without opening anything, so the generated contract is not handed to another
      // program.
      SetOpenFileHandler([](const QString&) { return true; });
      const QString docx = GenerateLoanContract(first);
      QString text;
      // Only word/document.xml is read. The text of each w:t is joined, and each line break or
      // paragraph end becomes a newline.
      for (const auto& [part, data] : ReadDocxParts(docx)) {
        if (part != QLatin1String("word/document.xml")) continue;
        QXmlStreamReader r(data);
        while (!r.atEnd()) {
          r.readNext();
          if (r.isStartElement() && r.name() == QLatin1String("t")) text += r.readElementText();
          if (r.isStartElement() && r.name() == QLatin1String("br")) text += QLatin1Char('\n');
          if (r.isEndElement() && r.name() == QLatin1String("p")) text += QLatin1Char('\n');
        }
      }
      QFile out(g_out + QStringLiteral("/contract-without-birthday.txt"));
      if (out.open(QIODevice::WriteOnly)) out.write(text.toUtf8());
      // The path is printed even when the file could not be opened.
      std::printf("%s\n", out.fileName().toUtf8().constData());
    }
    // The first instalment is repaid, so the lowest unpaid id is the second instalment, due today.
    // row3 is the last one.
    const qint32 row2 = Db().scalar(QStringLiteral("select min(编号) from PJ_Hdjh where 单号=? and 归还状态='未还'"), {first}).toInt();
    const qint32 row3 = Db().scalar(QStringLiteral("select max(编号) from PJ_Hdjh where 单号=?"), {first}).toInt();
    frmDkgh repay(&main);
    repay.PlanId = row2;
    save(&repay, QStringLiteral("frmDkgh"));
    frmDktqhd earlyRepay(&main);
    earlyRepay.PlanId = row3;
    save(&earlyRepay, QStringLiteral("frmDktqhd"));
    gSystemSettings[9] = QStringLiteral("1");
    frmDkck dunning(&main);
    dunning.DocNo = first;
    dunning.PlanId = row2;
    save(&dunning, QStringLiteral("frmDkck"));
    frmDkhkjl records(&main);
    // The combo's click handler and the refresh are called directly after the index is set, rather
    // than left to a signal.
    records.comJd[0]->setCurrentIndex(4);
    records.comJd_Click(0);
    records.刷新();
    save(&records, QStringLiteral("frmDkhkjl"));
    // A busy day (seven instalments) and a day of three with the company's long name.
    const auto duePlanRow = [&](const L& l, int period, const QDate& due) {
      Db().Execute(QStringLiteral("insert into PJ_Hdjh (单号,还贷期次,贷款本金,应还本金,应还利息,归还状态,开始日期,约定归还日期,计息天数,客户名称) "
                                  "values (?,?,?,?,?,'未还',?,?,30,?)"),
                   {QString::fromUtf8(l.doc), period, l.amount, 33333.34, 500 + period, DateText(due.addMonths(-1)), DateText(due),
                    QString::fromUtf8(l.name)});
    };
    // The first of this month plus 15 days is the 16th.
    const QDate busy = QDate(t.year(), t.month(), 1).addDays(15);
    // k % 2 alternates between the two approved loans. On the 16th, 张三 gets k = 0, 2, 4, 6 (four
    // instalments) and the company gets three. On the 18th, (k + 1) % 2 gives the company two and
    // 张三 one.
    for (int k = 0; k < 7; ++k) duePlanRow(loans[k % 2], 10 + k, busy);
    for (int k = 0; k < 3; ++k) duePlanRow(loans[(k + 1) % 2], 20 + k, busy.addDays(2));
    frmCkrc calendar(&main);
    save(&calendar, QStringLiteral("frmCkrc"));
  }
  {
    const QDate t = Clock::today();
    const QDate busy = QDate(t.year(), t.month(), 1).addDays(15);
    const char* const names[] = {"王投资", "华兴贸易有限公司第一分公司", "赵敏"};
    // Nine payments on the financing document: six on the 16th, three on the 17th. The names
    // rotate, and principal runs from 10000 to 90000.
    for (int k = 0; k < 9; ++k)
      Db().Execute(QStringLiteral("insert into PJ_Cjzfjh (单号,支付期次,客户名称,应付本金,应付利息,结算状态,约定支付日期) values (?,?,?,?,?,'未付',?)"),
                   {doc, 50 + k, QString::fromUtf8(names[k % 3]), 10000.0 * (k + 1), 240.5, DateText(k < 6 ? busy : busy.addDays(1))});
  }
  frmRzZfrc payCalendar(&main);
  save(&payCalendar, QStringLiteral("frmRzZfrc"));
  // A company name far wider than the window: the status bar cuts it, the window keeps its width.
  const QString unit = gUnitName;
  // The original name is kept in `unit`. 初始参数 is run again after the change and again after the
  // restore, so later windows see the real name.
  gUnitName = QString(30, QChar(0x501F)) + QStringLiteral("有限公司") + QString(250, QChar(0x8D37));
  main.初始参数();
  save(&main, QStringLiteral("frmMain-longname"));
  gUnitName = unit;
  main.初始参数();
  // The login when the database cannot be reached.
  gSettingsUnread = true;
  {
    frmLogin unconnected(&main);
    save(&unconnected, QStringLiteral("frmLogin-unconnected"));
  }
  gSettingsUnread = false;
  // Qt's own dialogs in Chinese: the choosers over a folder with a long file name, print, preview, calendar.
  {
    // A 123456-byte file with a long name, so the chooser shows a name wider than its column along
    // with a size.
    QFile f(dir.path() + QStringLiteral("/Databackup/二〇二六年十二月客户借款与还款明细表（城东分部财务室整理，供董事会季度审阅使用）.xlsx"));
    QDir().mkpath(dir.path() + QStringLiteral("/Databackup"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(123456, 'x'));
  }
  // Qt's own dialogs are shown and given about 300 ms of events (30 × 10 ms) to lay themselves
  // out. The address modulo 1000 keeps apart two dialogs sharing an object name, though it does
  // not guarantee distinct names. Each is rejected, so the chooser calls get no choice.
  SetModalHandler([](QDialog* d) {
    d->show();
    for (int i = 0; i < 30; ++i) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    save(d, d->objectName() + QStringLiteral("-") + QString::number(reinterpret_cast<quintptr>(d) % 1000));
    return int(QDialog::Rejected);
  });
  // Clears the chooser handler, so the calls below open Qt's own dialogs, which the modal handler
  // pictures and rejects.
  SetChooserHandler({});
  ChooseOpenFile(&main, QStringLiteral("恢复数据库"), QStringLiteral("数据库备份文件 (*.bak *.xlsx)"), dir.path() + QStringLiteral("/Databackup"));
  ChooseFolder(&main, QString(), dir.path());
  {
    // These dialogs are pictured with save() directly, without exec(), so the modal handler is not
    // involved.
    QPrinter printer;
    QPrintDialog print(&printer, &main);
    save(&print, QStringLiteral("print-dialog"));
    QPrintPreviewDialog preview(&main);
    preview.resize(900, 600);
    save(&preview, QStringLiteral("print-preview"));
    DateBox date;
    date.calendarWidget()->resize(300, 220);
    save(date.calendarWidget(), QStringLiteral("datebox-calendar"));
  }
  // Real message boxes: a file no program opens; an unreachable SMS gateway.
  SetMessageHandler({});
  // Answers as though no program opens the file, so OpenWithDesktop shows its real message box,
  // which the timer saves and closes.
  SetOpenFileHandler([](const QString&) { return false; });
  QTimer::singleShot(300, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      save(box, QStringLiteral("no-program"));
      box->close();
    }
  });
  OpenWithDesktop(dir.path() + QStringLiteral("/Databackup/二〇二六年十二月客户借款与还款明细表（城东分部财务室整理，供董事会季度审阅使用）.xlsx"));
  // Nothing is expected to answer at this local address. The timer waits 600 ms, longer than the
  // others, for the failure box.
  gSmsGatewayServer = QStringLiteral("http://127.0.0.1:9/");
  QTimer::singleShot(600, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      save(box, QStringLiteral("sms-unreachable"));
      box->close();
    }
  });
  SendSmsMessage(QStringLiteral("您好"), QStringLiteral("13900000000"));
  // The business reminder as the real message box shows it.
  SetMessageHandler({});
  gSystemSettings[12] = QStringLiteral("1");
  QTimer::singleShot(300, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      save(box, QStringLiteral("reminder"));
      box->close();
    }
  });
  // The reminder box is saved and closed by the 300 ms timer queued above.
  ShowBusinessReminder();
  // The temporary program folder and its database copy are removed as main returns.
  return 0;
}
