// The loan list: its filters (periods, status, literal search, amount bands, department scope) as
// the user sets them, the totals, and its commands with their rights, questions and refusals.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "LoanRecordsFixture.h"
#include "app/data/DataAccess.h"
#include "app/services/LoginState.h"
#include "loans/LoanLinks.h"
#include "loans/LoanListQuery.h"
#include "loans/LoanRecords.h"
#include "loans/LoanStore.h"
#include "control/pbCommand.h"
#include "loans/frmDkjl.h"
#include "platform/Buttons.h"
#include "platform/DateBox.h"
#include "platform/Grid.h"

namespace {

// Adds to the fixture five loans that sit on the band edges, a way to open the list as the user
// sees it, a one-call filter setter, and the document-number column the assertions compare.
// Because every check goes through listed(), the grid's row order is tested as well as its
// contents.
class LoanListTest : public LoanRecordsFixture {
 protected:
  // Loans registered this month (the clock stands on 2024-03-01).
  void addLoans() {
    // One row of seed data. The strings go through QString::fromUtf8, so the Chinese borrower and
    // department names reach the database intact.
    struct L {
      const char* docNo;
      const char* borrower;
      double principal;
      const char* dept;
    };
    // The principals sit on each side of the band limits: 49999.99 is just under 50000, 50000 and
    // 100000 fall exactly on a lower limit, 199999 is just under 200000, and 1000000 is at the
    // top. They add up to 1399998.99, the totals row's sum. The borrowers carry an apostrophe, a
    // percent sign and an underscore, and axb would also match a bare underscore wildcard.
    const L loans[] = {{"D01", "甲", 49999.99, "综合部"}, {"D02", "O'Brien", 50000, "综合部"}, {"D03", "50%利", 100000, "二部"},
                       {"D04", "a_b", 199999, "二部"},   {"D05", "axb", 1000000, "三部"}};
    // All five are registered on one day inside the default period, so the freshly opened list
    // shows them without any filter change.
    for (const L& l : loans)
      addLoan({.docNo = QString::fromUtf8(l.docNo), .borrower = QString::fromUtf8(l.borrower), .principal = l.principal,
               .registered = QDate(2024, 3, 1), .dept = QString::fromUtf8(l.dept)});
  }
  // Form_Load is called by hand because the window is never shown. The tests read the default
  // combo texts and the grid right after this call.
  std::unique_ptr<frmDkjl> openList() {
    auto w = std::make_unique<frmDkjl>();
    w->Form_Load();
    return w;
  }
  // Sets field, operator, text, band and status, but runs no query; the caller must call 刷新. The
  // status is set by text, so a status the combo lacks leaves it as it was.
  static void setFilter(frmDkjl& w, int field, int op, const QString& text, int band, const QString& status) {
    w.comJd[2]->setCurrentIndex(field);
    w.comJd[3]->setCurrentIndex(op);
    w.txtJd->setText(text);
    w.comJd[4]->setCurrentIndex(band);
    w.comJd[5]->setCurrentText(status);
  }
  // Reads the document number of every data row, in grid order.
  static QStringList listed(const frmDkjl& w) { return column(w.Fg, frmDkjl::colDocNo); }
};

TEST_F(LoanListTest, SearchTextsAndBandsSelectTheRightLoans) {
  addLoans();
  auto w = openList();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("贷款记录"));
  EXPECT_EQ(w->comJd[1]->currentText(), QStringLiteral("本月"));
  EXPECT_EQ(w->comJd[5]->currentText(), QStringLiteral("未还"));
  EXPECT_EQ(listed(*w), (QStringList{"D05", "D04", "D03", "D02", "D01"})) << "newest first";

  // field indexes comJd[2], op comJd[3] and band comJd[4]; band 0 applies no amount limit, as the
  // rows with band 0 show.
  struct Case {
    int field, op;
    QString text;
    int band;
    QStringList expected;
  };
  // As the table reads, field 2 matches borrowers and field 1 document numbers; op 0 keeps equal
  // names, op 1 drops them and op 2 keeps names containing the text. Band 1 keeps only D01's
  // 49999.99, and band 3 holds 100000 to 199999, so D03 and D04. The last row needs both: axb
  // contains b but lies in band 6, so only D04 passes.
  const Case cases[] = {
      {2, 0, QStringLiteral("O'Brien"), 0, {"D02"}},
      {2, 0, QStringLiteral(" O'Brien "), 0, {"D02"}},                // trimmed
      {2, 1, QStringLiteral("O'Brien"), 0, {"D05", "D04", "D03", "D01"}},
      {2, 2, QStringLiteral("%"), 0, {"D03"}},                        // a literal percent sign
      {2, 2, QStringLiteral("_"), 0, {"D04"}},                        // a literal underscore
      {2, 2, QStringLiteral("'"), 0, {"D02"}},
      {0, 0, QStringLiteral("甲"), 0, {"D05", "D04", "D03", "D02", "D01"}},  // no field: ignored
      {2, 0, QString(), 0, {"D05", "D04", "D03", "D02", "D01"}},             // no text: ignored
      {1, 0, QStringLiteral("D03"), 0, {"D03"}},
      {0, 0, QString(), 1, {"D01"}},                                  // below 5万
      {0, 0, QString(), 2, {"D02"}},                                  // 50000 is in 5万-10万
      {0, 0, QString(), 3, {"D04", "D03"}},                           // 100000 is in 10万-20万
      {0, 0, QString(), 4, {}},
      {0, 0, QString(), 6, {"D05"}},                                  // 1000000 is in 100万以上
      {2, 2, QStringLiteral("b"), 3, {"D04"}},
  };
  // Status 忽略 takes the status out of play, so only field, text and band decide. setFilter
  // overwrites every widget each time, so no filter carries over from the previous case.
  for (const Case& c : cases) {
    setFilter(*w, c.field, c.op, c.text, c.band, QStringLiteral("忽略"));
    w->刷新();
    EXPECT_EQ(listed(*w), c.expected) << c.field << "/" << c.op << " " << c.text.toStdString() << " band " << c.band;
  }
  // No case may raise a message, not even an empty text, a missing field, or a text made of quote
  // and wildcard characters.
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join('|').toStdString();
  // The search text travels as a bound value.
  setFilter(*w, 2, 0, QStringLiteral("O'Brien"), 0, QStringLiteral("忽略"));
  w->刷新();
  // The SQL kept from the last refresh must not contain the typed name, which shows it went in as
  // a parameter. An apostrophe inlined into the statement would break it.
  EXPECT_FALSE(w->LastListSql().contains(QStringLiteral("O'Brien")));
  // So do the band's limits.
  setFilter(*w, 0, 0, QString(), 3, QStringLiteral("忽略"));
  w->刷新();
  // 100000 is band 3's lower limit, so its absence from the SQL shows the limits are bound too.
  EXPECT_FALSE(w->LastListSql().contains(QStringLiteral("100000")));
}

TEST_F(LoanListTest, PeriodsStatusesAndOverdueLoans) {
  // Registered in January; the list opens on this month (March) and so shows none of them.
  addLoan({.docNo = QStringLiteral("D11"), .lastDue = QDate(2024, 2, 20)});                    // past its last due date
  // D12's last due date lies ahead, but its first instalment fell due on 2024-02-15, before the
  // clock's March, so only the plan row makes it overdue.
  addLoan({.docNo = QStringLiteral("D12"), .lastDue = QDate(2024, 6, 1)});                     // an instalment overdue
  addPlanRow(QStringLiteral("D12"), 1, 10000, 5000, 100, QDate(2024, 1, 1), QDate(2024, 2, 15));
  addPlanRow(QStringLiteral("D12"), 2, 5000, 5000, 100, QDate(2024, 2, 15), QDate(2024, 6, 1));
  // D13's single instalment falls due in June, after the clock, so D13 is unpaid but not overdue:
  // it shows under 未还 and not under 逾期.
  addLoan({.docNo = QStringLiteral("D13"), .lastDue = QDate(2024, 6, 1)});                     // nothing due yet
  addPlanRow(QStringLiteral("D13"), 1, 10000, 10000, 100, QDate(2024, 1, 1), QDate(2024, 6, 1));
  // D14 is settled, so neither 未还 nor 逾期 may list it, although its due date has passed.
  addLoan({.docNo = QStringLiteral("D14"), .lastDue = QDate(2024, 2, 1), .settlement = QStringLiteral("已完结")});
  auto w = openList();
  // Under 未还 the start date falls back to the book start, which is why the January loans show
  // although the period reads 本月.
  EXPECT_EQ(listed(*w), (QStringList{"D13", "D12", "D11"})) << "未还 looks back to the book start";
  EXPECT_EQ(w->DTPstr->dateText(), QStringLiteral("2024-01-01"));

  // dateField indexes comJd[0], the date the period applies to, and period indexes comJd[1]. The
  // loop calls comJd_Click(1) itself after each period change, so the date boxes follow the period
  // before 刷新 runs.
  struct Case {
    int dateField;
    int period;
    QString status;
    QStringList expected;
  };
  // Period 2 lists none of the January loans and period 3 lists all four. 逾期 still returns D11 and
  // D12 under period 2, so the overdue status sets the period aside.
  const Case cases[] = {
      {0, 2, QStringLiteral("忽略"), {}},                                  // none registered this month
      {0, 3, QStringLiteral("忽略"), {"D14", "D13", "D12", "D11"}},
      {0, 2, QStringLiteral("逾期"), {"D12", "D11"}},                      // whatever the period
      {0, 3, QStringLiteral("已完结"), {"D14"}},
      {2, 0, QStringLiteral("忽略"), {"D14", "D13", "D12", "D11"}},        // 起息日期 since the book start
      {0, 3, QStringLiteral("呆坏账"), {}},
  };
  for (const Case& c : cases) {
    w->comJd[0]->setCurrentIndex(c.dateField);
    w->comJd[1]->setCurrentIndex(c.period);
    w->comJd_Click(1);
    w->comJd[5]->setCurrentText(c.status);
    w->刷新();
    EXPECT_EQ(listed(*w), c.expected) << c.dateField << " " << c.period << " " << c.status.toStdString();
  }
}

TEST_F(LoanListTest, TotalsRowAndDepartmentScope) {
  addLoans();
  auto w = openList();
  // The totals row is the last grid row, below two header rows: row 0 holds the group captions and
  // row 1 the column captions.
  const int t = w->Fg->rows() - 1;
  ASSERT_TRUE(w->Fg->isTotalsRow(t));
  // 记录 counts the five data rows. Column 3 sums the principals: 49999.99 + 50000 + 100000 + 199999
  // + 1000000 = 1399998.99. With nothing repaid, column 17 is that sum negated.
  EXPECT_EQ(w->Fg->textMatrix(t, 0), QStringLiteral("记录：5"));
  EXPECT_DOUBLE_EQ(w->Fg->number(t, 3), 1399998.99);
  EXPECT_DOUBLE_EQ(w->Fg->number(t, 17), -1399998.99) << "实际利润 while nothing is repaid";
  EXPECT_EQ(w->Fg->textMatrix(0, 2), QStringLiteral("基本情况"));
  EXPECT_EQ(w->Fg->textMatrix(1, 2), QStringLiteral("起息日期"));
  EXPECT_EQ(w->Fg->textMatrix(0, 9), QStringLiteral("待还"));
  EXPECT_EQ(w->Fg->textMatrix(1, 1), QStringLiteral("借款人"));

  // A clerk scoped to 综合部 and 三部 sees D01 and D02 (综合部) and D05 (三部). The new scope takes effect
  // at the next 刷新.
  loginAsClerk(QStringLiteral("增加借贷登记"), QStringLiteral("综合部,三部"));
  w->刷新();
  EXPECT_EQ(listed(*w), (QStringList{"D05", "D02", "D01"}));
  loginAsClerk(QStringLiteral("增加借贷登记"), QStringLiteral("四部"));
  w->刷新();
  // A scope that matches no loan leaves no data rows at all.
  EXPECT_EQ(w->Fg->dataRowCount(), 0) << "an empty list has no totals row";
}

TEST_F(LoanListTest, OpenedForOneCustomer) {
  addLoans();
  frmDkjl w;
  // LoadSearch opens the list on one borrower in place of Form_Load. It sets the field to 客户名称 and
  // QueryMode to 0, and matches a_b exactly, so axb is not picked up through the underscore.
  LoadSearch(w, QStringLiteral("a_b"));
  EXPECT_EQ(listed(w), QStringList{"D04"});
  EXPECT_EQ(w.QueryMode, 0);
  EXPECT_EQ(w.comJd[2]->currentText(), QStringLiteral("客户名称"));

  // A drill-down sees every date and status: before the book start, after today, settled.
  gBookStartDate = QStringLiteral("2024-01-01");
  addLoan({.docNo = QStringLiteral("D31"), .borrower = QStringLiteral("a_b"), .registered = QDate(2019, 5, 1),
           .start = QDate(2019, 5, 1), .settlement = QStringLiteral("已完结")});
  addLoan({.docNo = QStringLiteral("D32"), .borrower = QStringLiteral("a_b"), .registered = QDate(2099, 5, 1),
           .start = QDate(2099, 5, 1)});
  frmDkjl all;
  LoadSearch(all, QStringLiteral("a_b"));
  // The list is sorted before comparing, because only membership is checked here.
  QStringList docs = listed(all);
  docs.sort();
  EXPECT_EQ(docs, (QStringList{"D04", "D31", "D32"}));
  // Once the user picks a period, it bounds the list again.
  all.comJd_Click(1);
  all.刷新();
  EXPECT_FALSE(listed(all).contains(QStringLiteral("D31")));
}

TEST_F(LoanListTest, ApproveViewAndCommandsOnHeaderOrTotals) {
  addLoan({.docNo = QStringLiteral("D21"), .borrower = QStringLiteral("赵六"), .registered = QDate(2024, 3, 1), .approval = QStringLiteral("未审核")});
  auto w = openList();
  // Commands act on the grid's current row, so D21 is selected first and selected again after
  // every refresh.
  ASSERT_TRUE(selectRow(w->Fg, 0, QStringLiteral("D21")));
  // While the loan is unapproved, view and contract each refuse with their own message and open
  // nothing.
  w->pbCJd_Click(frmDkjl::cmdView);
  w->pbCJd_Click(frmDkjl::cmdContract);
  EXPECT_EQ(responder_.texts(), (QStringList{"该笔业务还未生效！请进行审核。", "单据未审核！"}));
  // answerAfresh drops the recorded messages and queues No. The approval question is asked, and No
  // leaves 业务状态 at 未审核.
  responder_.answerAfresh(Mb::No);
  w->pbCJd_Click(frmDkjl::cmdApprove);
  EXPECT_EQ(responder_.texts(), QStringList{"您确认要审核 【赵六】 的借款登记吗？"});
  EXPECT_EQ(value(QStringLiteral("select 业务状态 from PJ_Dkjl")).toString(), QStringLiteral("未审核"));
  // Yes approves the loan and reloads the list, which is why the row must be selected again before
  // its 审核 column is read.
  responder_.answer(Mb::Yes);
  w->pbCJd_Click(frmDkjl::cmdApprove);
  EXPECT_EQ(value(QStringLiteral("select 业务状态 from PJ_Dkjl")).toString(), QStringLiteral("已审核"));
  ASSERT_TRUE(selectRow(w->Fg, 0, QStringLiteral("D21")));
  EXPECT_EQ(w->Fg->textMatrix(w->Fg->row(), frmDkjl::colApproval), QStringLiteral("已审核")) << "the list was refreshed";
  responder_.clear();
  // A second approve is refused without a question; view now opens frmDkhk.
  w->pbCJd_Click(frmDkjl::cmdApprove);
  EXPECT_EQ(responder_.texts(), QStringList{"该单据已审核生效！"});
  w->pbCJd_Click(frmDkjl::cmdView);
  EXPECT_EQ(modal_.shown, std::vector<QString>{QStringLiteral("frmDkhk")});

  // Header and totals rows: nothing happens, nothing is asked.
  responder_.clear();
  modal_.shown.clear();
  for (int row : {0, 1, w->Fg->rows() - 1}) {
    w->Fg->setRow(row);
    for (int c : {1, 2, 3, 4, 9, 10, 11}) w->pbCJd_Click(c);
  }
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join('|').toStdString();
  EXPECT_TRUE(modal_.shown.empty());
  EXPECT_EQ(count(QStringLiteral("PJ_Dkjl")), 1);
}

TEST_F(LoanListTest, RightsOfTheCommands) {
  addLoan({.docNo = QStringLiteral("D31"), .registered = QDate(2024, 3, 1)});
  // Add is the clerk's only right, and it covers none of edit, delete, approve or view on an
  // existing loan.
  loginAsClerk(QStringLiteral("增加借贷登记"), QStringLiteral("综合部"));
  auto w = openList();
  ASSERT_TRUE(selectRow(w->Fg, 0, QStringLiteral("D31")));
  for (int c : {frmDkjl::cmdEdit, frmDkjl::cmdDelete, frmDkjl::cmdApprove, frmDkjl::cmdView}) {
    // Each command starts from an empty recorder with Yes queued, so exactly one 权限不足 per command
    // shows the refusal comes before any question.
    responder_.answerAfresh(Mb::Yes);
    w->pbCJd_Click(c);
    EXPECT_EQ(responder_.texts(), QStringList{"权限不足！"}) << c;
  }
  // The delete right is the one the staff editor hands out.
  loginAsClerk(QStringLiteral("删除借贷登记"), QStringLiteral("综合部"));
  responder_.clear();
  w->pbCJd_Click(frmDkjl::cmdDelete);
  EXPECT_EQ(responder_.texts(), QStringList{"权限不足！"});
  EXPECT_EQ(count(QStringLiteral("PJ_Dkjl")), 1);
}

TEST_F(LoanListTest, DeleteRemovesEverythingInOneGoAndRecomputesLaterBalances) {
  addLoan({.docNo = QStringLiteral("D41"), .borrower = QStringLiteral("钱七"), .registered = QDate(2024, 3, 1)});
  addLoan({.docNo = QStringLiteral("D42"), .borrower = QStringLiteral("孙八"), .registered = QDate(2024, 3, 1)});
  // Each loan gets a principal payout in the journal, so D42's running balance depends on D41's
  // rows being gone after the delete.
  addJournal(QStringLiteral("D41"), 10000, QStringLiteral("贷款本金支出"), QStringLiteral("支出"));
  addJournal(QStringLiteral("D42"), 5000, QStringLiteral("贷款本金支出"), QStringLiteral("支出"));
  const qint32 r = addPlanRow(QStringLiteral("D41"), 1, 10000, 10000, 300, QDate(2024, 1, 1), QDate(2024, 3, 1));
  const RepaymentEntry e{.planId = r, .principal = 2000, .status = QStringLiteral("归还部分"), .date = QDate(2024, 3, 1),
                        .seen = ReadInstalmentRow(r)};
  // This repayment of 2000 is the one record that makes the delete ask its second question.
  ASSERT_EQ(SaveRepayment(e), RepaymentSaved::Saved);
  addJournal(QStringLiteral("D42"), 800, QStringLiteral("贷款利息收入"), QStringLiteral("收入"));
  // An empty file is enough. CopyAttachment returns an empty text on success, and the row saved
  // for D41 points to the copy.
  const QString source = appDir() + QStringLiteral("合同.pdf");
  QFile(source).open(QIODevice::WriteOnly);
  LoanStore::Attachment attachment;
  ASSERT_TRUE(LoanStore::CopyAttachment(source, &attachment).isEmpty());
  LoanStore::SaveAttachmentRows(QStringLiteral("D41"), {attachment});
  // The copy's path is read back now, so the file can still be checked after the rows are gone.
  const QString copied = VariantText(Db().scalar(QStringLiteral("select 路径 from PJ_DkFj where 单号='D41'")));
  ASSERT_TRUE(QFile::exists(copied));
  Db().Execute(QStringLiteral("insert into PJ_Dxck (单号,内容) values ('D41',?)"), {QStringLiteral("已电话催收")});
  // Customers are counted before the delete, which must leave PJ_Kehu as it was.
  const qint64 customers = count(QStringLiteral("PJ_Kehu"));

  auto w = openList();
  ASSERT_TRUE(selectRow(w->Fg, 0, QStringLiteral("D41")));
  // An edit of a loan with repayments is refused before the registration opens.
  w->pbCJd_Click(frmDkjl::cmdEdit);
  EXPECT_EQ(responder_.texts(), QStringList{"该单据已有还款记录，不能修改！"});
  EXPECT_TRUE(modal_.shown.empty());
  // No to the first question stops the delete with both loans still present.
  responder_.answerAfresh(Mb::No);
  w->pbCJd_Click(frmDkjl::cmdDelete);
  EXPECT_EQ(responder_.texts(), QStringList{"您确认要删除 【钱七】 的借款记录吗？"});
  EXPECT_EQ(count(QStringLiteral("PJ_Dkjl")), 2);
  // With repayment records a second question, No by default, comes before anything goes.
  responder_.answerAfresh(Mb::Yes);
  w->pbCJd_Click(frmDkjl::cmdDelete);
  // Only one Yes is queued, so the second question gets no Yes and the loan stays.
  ASSERT_EQ(responder_.messages.size(), 2u);
  EXPECT_EQ(responder_.messages[1].text, QStringLiteral("该单据已有1笔还款记录，删除后这些记录及其流水账将一并删除且不能恢复，是否继续？"));
  // DefaultButton2 makes No the default button of the second question.
  EXPECT_TRUE(responder_.messages[1].style & Mb::DefaultButton2);
  EXPECT_EQ(count(QStringLiteral("PJ_Dkjl")), 2);
  // One Yes for each question lets the delete run.
  responder_.answer(Mb::Yes);
  responder_.answer(Mb::Yes);
  w->pbCJd_Click(frmDkjl::cmdDelete);
  // Every one of these tables must lose all its D41 rows in the same delete.
  for (const char* table : {"PJ_Dkjl", "PJ_Hdjh", "PJ_Hkjl", "PJ_DkFj", "PJ_Dxck", "PJ_Liushui"})
    EXPECT_EQ(count(QString::fromUtf8(table), QStringLiteral("单号='D41'")), 0) << table;
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), customers) << "the customer stays";
  EXPECT_TRUE(QFile::exists(copied)) << "the file stays for a backup restored after a mistaken delete";
  EXPECT_TRUE(QFile::exists(source));
  // The journal is recomputed after the delete: D42 stands at -5000.00 after its payout and at
  // -5000 + 800 = -4200.00 after its interest, with D41's 10000 no longer counted ahead of it.
  EXPECT_EQ(journal(), (QStringList{"D42 贷款本金支出 支出 -5000.00 -5000.00", "D42 贷款利息收入 收入 800.00 -4200.00"}));
  EXPECT_EQ(listed(*w), QStringList{"D42"});
}

TEST_F(LoanListTest, AFailingDeleteLeavesEverythingInPlace) {
  addLoan({.docNo = QStringLiteral("D51"), .registered = QDate(2024, 3, 1)});
  addPlanRow(QStringLiteral("D51"), 1, 10000, 10000, 300, QDate(2024, 1, 1), QDate(2024, 3, 1));
  addJournal(QStringLiteral("D51"), 10000, QStringLiteral("贷款本金支出"), QStringLiteral("支出"));
  const QString source = appDir() + QStringLiteral("借据.jpg");
  QFile(source).open(QIODevice::WriteOnly);
  LoanStore::Attachment attachment;
  ASSERT_TRUE(LoanStore::CopyAttachment(source, &attachment).isEmpty());
  LoanStore::SaveAttachmentRows(QStringLiteral("D51"), {attachment});
  const QString copied = VariantText(Db().scalar(QStringLiteral("select 路径 from PJ_DkFj where 单号='D51'")));
  // The journal cannot be written: the delete of the loan must not stay half done.
  Db().Execute(QStringLiteral("create trigger no_journal_delete before delete on PJ_Liushui begin select raise(abort, 'locked'); end"));
  auto w = openList();
  ASSERT_TRUE(selectRow(w->Fg, 0, QStringLiteral("D51")));
  // One Yes answers the first question; D51 has no repayment, so no second question follows.
  responder_.answer(Mb::Yes);
  w->pbCJd_Click(frmDkjl::cmdDelete);
  // The abort surfaces as the last message, which contains 程序出现异常！.
  EXPECT_TRUE(responder_.texts().last().contains(QStringLiteral("程序出现异常！")));
  EXPECT_EQ(count(QStringLiteral("PJ_Dkjl")), 1);
  EXPECT_EQ(count(QStringLiteral("PJ_Hdjh")), 1);
  EXPECT_EQ(count(QStringLiteral("PJ_Liushui")), 1);
  EXPECT_TRUE(QFile::exists(copied)) << "an attachment stays while its loan does";
}

TEST_F(LoanListTest, ExportWritesTheListAndCloseCloses) {
  addLoans();
  auto w = openList();
  w->pbCJd_Click(frmDkjl::cmdExport);
  // The export writes one workbook whose name starts with Dkjl into the 报表 folder under the app
  // dir.
  const QStringList files = QDir(appDir() + QStringLiteral("报表")).entryList({QStringLiteral("Dkjl*.xlsx")});
  EXPECT_EQ(files.size(), 1);
  w->pbCJd_Click(frmDkjl::cmdClose);
  // cmdClose ends the dialog as Rejected.
  EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(LoanListTest, CommandsOpenTheirWindows) {
  addLoans();
  auto w = openList();
  // Add and edit open the registration; its save refreshes the list.
  w->pbCJd_Click(frmDkjl::cmdAdd);
  ASSERT_TRUE(selectRow(w->Fg, 0, QStringLiteral("D03")));
  w->pbCJd_Click(frmDkjl::cmdEdit);
  EXPECT_EQ(modal_.shown, (std::vector<QString>{QStringLiteral("frmDkdjB"), QStringLiteral("frmDkdjB")}));

  // The windows of printing, contracts and SMS, each with the loan of the row.
  QStringList calls;
  // These functions take the place of the print, contract and SMS windows and record the command
  // with the row's document number; the voucher print is called with kind 2.
  gShowLoanPrint = [&](QWidget*, int kind, const QString& key) { calls << QStringLiteral("print %1 %2").arg(kind).arg(key); };
  gMakeLoanContract = [&](const QString& docNo) { calls << QStringLiteral("contract ") + docNo; };
  gShowLoanSms = [&](QWidget*, const QString& docNo) { calls << QStringLiteral("sms ") + docNo; };
  QString printedSql;
  QVariantList printedParams;
  gPrintLoanList = [&](QWidget*, const QString& sql, const QVariantList& params) {
    printedSql = sql;
    printedParams = params;
  };
  // cmdSms is disabled, yet calling its click handler directly still reaches gShowLoanSms, so the
  // handler itself does not check the button state.
  EXPECT_FALSE(w->pbCJd->at(frmDkjl::cmdSms)->isEnabled()) << "the SMS switch is off";
  for (int c : {frmDkjl::cmdVoucher, frmDkjl::cmdContract, frmDkjl::cmdSms}) w->pbCJd_Click(c);
  EXPECT_EQ(calls, (QStringList{"print 2 D03", "contract D03", "sms D03"}));
  // The list print runs the query of the last refresh, not the filters changed since.
  w->comJd[2]->setCurrentIndex(2);
  w->txtJd->setText(QStringLiteral("甲"));
  w->刷新();
  w->txtJd->setText(QStringLiteral("乙"));
  // The text changed to 乙 after the 刷新. The print must reuse that refresh's SQL and parameters, so
  // 甲 is among the parameters.
  w->pbCJd_Click(frmDkjl::cmdPrint);
  EXPECT_EQ(printedSql, w->LastListSql());
  EXPECT_TRUE(printedParams.contains(QStringLiteral("甲")));
  // With all four functions null, print has nothing to call and says the function is not
  // installed.
  gShowLoanPrint = nullptr;
  gMakeLoanContract = nullptr;
  gShowLoanSms = nullptr;
  gPrintLoanList = nullptr;
  responder_.clear();
  w->pbCJd_Click(frmDkjl::cmdPrint);
  EXPECT_EQ(responder_.texts(), QStringList{"此功能尚未安装。"});
}

}  // namespace
