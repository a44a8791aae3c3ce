// The commands of the loan and financing windows that print, make contracts and send notices, and
// the daily reports' 查看明细, as the shell connects them.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "OutputFixture.h"
#include "shell/frmMain.h"
#include "financing/frmRzLxzf.h"
#include "financing/frmRzZfmx.h"
#include "financing/frmRzjl.h"
#include "loans/frmDkhk.h"
#include "loans/frmDkhkjl.h"
#include "loans/frmDkjl.h"
#include "output/frmMsmFr.h"
#include "output/frmPrintFr3.h"
#include "output/frmTjDkbb.h"
#include "platform/Grid.h"
#include "platform/ReportEngine.h"

namespace {
class CallersTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    copyShippedTemplates();
    // The book's start date is set before fillBook runs, so the rows it writes are checked against
    // this setting.
    gBookStartDate = QStringLiteral("2023-01-01");
    gSystemSettings[9] = QStringLiteral("1");
    // The notice text template: the bracketed names are filled from the loan, so D1 gives
    // "张三:3000.00" in the first test and the payment C1 gives "赵六:2300.00" in the second.
    gSystemSettings[11] = QStringLiteral("[客户名称]:[借款金额]");
    fillBook();
    // The new row ids are kept because the record grids are searched for these numbers, and the
    // expected dialog keys are built from them.
    repayment_ = insertRow(QStringLiteral("PJ_Hkjl"), cols("单号,期次,日期,本金,利息,还款状态,计划ID"),
                           {QStringLiteral("D1"), 1, QStringLiteral("2024-03-05 09:00:00"), 1000.0, 100.0, QStringLiteral("已还"), 1});
    payment_ = insertRow(QStringLiteral("PJ_Cjzfjl"), cols("单号,期次,日期,本金,利息,提前支取扣款,付款状态,计划ID"),
                         {QStringLiteral("C1"), 1, QStringLiteral("2024-03-05 09:00:00"), 2000.0, 300.0, 0.0, QStringLiteral("已付"), 1});
    main_ = std::make_unique<frmMain>();  // connects the subsystems' links
    // Instead of showing a report, the engine calls this recorder, which stores "mode:template
    // file:row count of the first dataset", for example "0:JJ4.fr3:N" for the loan list.
    ReportEngine::setShowHandler([this](const ReportEngine& e, int mode, const QString& path) {
      shown_ << QStringLiteral("%1:%2:%3").arg(mode).arg(QFileInfo(path).fileName()).arg(e.datasets().begin()->second.rows.size());
      return true;
    });
    // Every window the commands open is recorded by what it was opened for.
    modal_.handlers.assign(20, [this](QDialog* d) {
      // Twenty copies of one recorder are queued; each notes the window's type and the fields it
      // was opened with, and returns 0 as the dialog's result.
      if (auto* p = qobject_cast<frmPrintFr3*>(d)) opened_ << QStringLiteral("打印 %1 %2").arg(p->PrintKind).arg(p->PrintKey);
      if (auto* s = qobject_cast<frmMsmFr*>(d))
        opened_ << QStringLiteral("短信 %1 %2 %3 %4").arg(s->NoticeKind).arg(s->NoticeDocNo).arg(s->NoticeRecordId).arg(s->txtText1->toPlainText());
      if (auto* l = qobject_cast<frmDkjl*>(d)) opened_ << QStringLiteral("贷款记录 ") + l->QueryText;
      if (auto* l = qobject_cast<frmRzjl*>(d)) opened_ << QStringLiteral("拆借记录 ") + l->QueryText;
      return 0;
    });
  }
  // The show handler is cleared before the main window goes, so no later report reaches a lambda
  // that still holds this fixture.
  void TearDown() override {
    ReportEngine::setShowHandler({});
    main_.reset();
    OutputFixture::TearDown();
  }
  // The failure is non-fatal, so after a missed row the next command still runs on whatever row
  // the grid has selected.
  static void selectRow(Grid* g, int col, const QString& text) {
    EXPECT_TRUE(SelectGridRow(g, col, text)) << "no row " << text.toStdString();
  }
  std::unique_ptr<frmMain> main_;
  QStringList opened_, shown_;
  qint64 repayment_ = 0, payment_ = 0;
};
}  // namespace

TEST_F(CallersTest, LoanListPrintsMakesContractsAndSendsNotices) {
  frmDkjl w;
  LoadSearch(w, QStringLiteral("张三"));
  selectRow(w.Fg, 0, QStringLiteral("D1"));
  // The three commands run in this order, so opened_ lists the print window before the notice
  // window; the print command opens no window and reaches only the show handler.
  w.pbCJd_Click(frmDkjl::cmdVoucher);
  w.pbCJd_Click(frmDkjl::cmdSms);
  w.pbCJd_Click(frmDkjl::cmdPrint);
  EXPECT_EQ(opened_, (QStringList{QStringLiteral("打印 2 D1"), QStringLiteral("短信 1 D1 0 张三:3000.00")}));
  // The loan list template is shown in mode 0 with one row fewer than the grid's data row count.
  EXPECT_EQ(shown_, QStringList{QStringLiteral("0:JJ4.fr3:%1").arg(w.Fg->dataRowCount() - 1)});
  w.pbCJd_Click(frmDkjl::cmdContract);
  EXPECT_TRUE(QFile::exists(appDir() + QStringLiteral("合同/D1.docx")));
  // The contract is written under the application folder as 合同/<单号>.docx, and a single message
  // names that path.
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("合同已生成并保存至") + appDir() + QStringLiteral("合同/D1.docx")});
  // An unapproved loan gets no contract.
  frmDkjl other;
  // D2 is 某公司's loan, which the book leaves unapproved, so the contract command stops at the
  // approval check.
  LoadSearch(other, QStringLiteral("某公司"));
  selectRow(other.Fg, 0, QStringLiteral("D2"));
  responder_.clear();
  other.pbCJd_Click(frmDkjl::cmdContract);
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("单据未审核！")});
  EXPECT_FALSE(QFile::exists(appDir() + QStringLiteral("合同/D2.docx")));
}

TEST_F(CallersTest, ReceiptsAndVouchersComeFromTheRecordsListsAndViews) {
  Loaded<frmDkhkjl> records;
  selectRow(records.Fg, 0, QString::number(repayment_));
  // The same receipt command opens kind 4 from the records list but kind 3 from the loan view,
  // both keyed by the repayment's id.
  records.pbcHk_Click(frmDkhkjl::cmdReceipt);
  frmDkhk view;
  view.DocNo = QStringLiteral("D1");
  view.Form_Load();
  selectRow(view.Fg3, 0, QString::number(repayment_));
  view.pbCJkzl_Click(frmDkhk::cmdReceipt);

  frmRzjl financing;
  LoadSearch(financing, QStringLiteral("赵六"));
  selectRow(financing.Fg, 0, QStringLiteral("C1"));
  // On the financing list, command 4 opens kind 5 for the document number, and command 5 prints
  // the list as JJ6.fr3 through the show handler.
  financing.pbCJd_Click(4);
  financing.pbCJd_Click(5);
  Loaded<frmRzZfmx> payments;
  // The payments grid keeps the record id in column 9; command 4 then opens kind 7 and command 5
  // opens a kind 2 notice carrying the document, the record id and 2000 + 300 = 2300.
  selectRow(payments.Fg, 9, QString::number(payment_));
  payments.pbcHk_Click(4);
  payments.pbcHk_Click(5);
  frmRzLxzf paymentView;
  paymentView.DocNo = QStringLiteral("C1");
  paymentView.Form_Load();
  selectRow(paymentView.Fg2, 0, QString::number(payment_));
  paymentView.pbCDkdj_Click(0);

  const QString r = QString::number(repayment_), p = QString::number(payment_);
  // Joined strings are compared so that a failure prints the whole order of windows at once.
  EXPECT_EQ(opened_.join(QLatin1Char('|')).toStdString(), QStringList({QStringLiteral("打印 4 ") + r, QStringLiteral("打印 3 ") + r, QStringLiteral("打印 5 C1"),
                                  QStringLiteral("打印 7 ") + p, QStringLiteral("短信 2 C1 %1 赵六:2300.00").arg(p),
                                  QStringLiteral("打印 8 ") + p}).join(QLatin1Char('|')).toStdString());
  EXPECT_EQ(shown_, QStringList{QStringLiteral("0:JJ6.fr3:%1").arg(financing.Fg->dataRowCount() - 1)});
  EXPECT_FALSE(responder_.saw(QStringLiteral("此功能尚未安装。")));
}

TEST_F(CallersTest, DailyReportDetailOpensTheSearchedList) {
  frmTjDkbb loans;
  selectRow(loans.Fg, 0, QStringLiteral("某公司"));
  // Command 3 of a daily report opens the record list, with the selected row's name as its query.
  loans.pbCTj_Click(3);
  frmTjCjrb financing;
  selectRow(financing.Fg, 0, QStringLiteral("钱七"));
  financing.pbCTj_Click(3);
  EXPECT_EQ(opened_, (QStringList{QStringLiteral("贷款记录 某公司"), QStringLiteral("拆借记录 钱七")}));
}

TEST_F(CallersTest, NoCommandOfTheMainWindowIsLeftUninstalled) {
  loginAsSuperAdmin();
  SetOpenFileHandler([](const QString&) { return true; });
  for (QAction* a : main_->findChildren<QAction*>()) {
    // Actions without an object name cannot be run by name, and mnu_end is passed over by name.
    if (a->objectName().isEmpty() || a->objectName() == QLatin1String("mnu_end")) continue;
    main_->RunCommand(a->objectName());
  }
  // The eleven menu buttons, 0 to 10, are also pressed after every action has run.
  for (int i = 0; i < 11; ++i) main_->pbMnu_Click(i);
  EXPECT_FALSE(responder_.saw(QStringLiteral("此功能尚未安装。"))) << responder_.texts().join('|').toStdString();
  // More than twenty modal windows must have been shown in total.
  EXPECT_GT(modal_.shown.size(), 20u);
}
