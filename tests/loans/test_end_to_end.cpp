// A loan from its registration to its last repayment as a person takes it: registered, approved in
// the list, repaid on time, late and early from the loan view, and every sum reconciled with the
// journal.
#include "LoanFixture.h"
#include "output/DocumentPrinting.h"
#include "output/MyFastReport.h"
#include "loans/RepaymentCalc.h"
#include "platform/Grid.h"
#include "platform/Money.h"
#include "loans/frmDkgh.h"
#include "loans/frmDkhk.h"
#include "loans/frmDkjl.h"
#include "loans/frmDktqhd.h"

namespace {

QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

class LoanLife : public LoanFormFixture {
 protected:
  // In the loan view, row `planId` paid on `day` through the window of `command`, confirmed.
  void pay(frmDkhk* view, qint64 planId, int command, const QDate& day) {
    setNow(QDateTime(day, QTime(10, 0)));
    EXPECT_TRUE(SelectGridRow(view->Fg, 0, QString::number(planId)));
    modal_.handlers.push_back([this](QDialog* d) {
      auto* w = static_cast<RepaymentWindow*>(d);
      w->Form_Load();
      responder_.answer(Mb::Yes);
      w->pbCDkgh_Click(RepaymentWindow::cmdConfirm);
      return w->result();
    });
    view->pbCJkzl_Click(command);
  }
};

TEST_F(LoanLife, RegisteredApprovedRepaidOnTimeLateAndEarly) {
  gSystemSettings[3] = QStringLiteral("1");  // loans need approval
  auto form = newLoan(person(QStringLiteral("周九")));
  setTerms(*form, QStringLiteral("12000"), QStringLiteral("1.5"), true, D("2026-12-08"), D("2027-03-08"));
  answerPlan(3, true, D("2027-01-08"));
  responder_.answer(Mb::Yes);  // the first period a month after 起息日期, as the clerk chose
  click(form->pbCDkdj->at(LoanCalc::EqualPrincipalArrears));
  save(*form);
  const QString doc = form->单号;
  ASSERT_EQ(count(QStringLiteral("PJ_Hdjh"), QStringLiteral("单号=?"), {doc}), 3);
  const QueryResult plan = Db().query(QStringLiteral("select 编号,贷款本金,应还本金,应还利息,开始日期 from PJ_Hdjh where 单号=? order by 还贷期次"), {doc});
  const double overdueRate = field(QStringLiteral("逾期日利率"), QStringLiteral("PJ_Dkjl"), doc).toDouble();

  Loaded<frmDkjl> list;
  ASSERT_TRUE(SelectGridRow(list.Fg, 0, doc));
  responder_.answer(Mb::Yes);
  list.pbCJd_Click(frmDkjl::cmdApprove);
  ASSERT_TRUE(SelectGridRow(list.Fg, 0, doc));

  // The loan view, opened from the list, takes three payments: the first on its due date, the
  // second ten days late, the last early.
  modal_.shown.clear();
  modal_.handlers.push_back([&](QDialog* d) {
    auto* view = static_cast<frmDkhk*>(d);
    view->Form_Load();
    pay(view, plan.rows[0][0].toLongLong(), frmDkhk::cmdRepay, D("2027-02-08"));
    pay(view, plan.rows[1][0].toLongLong(), frmDkhk::cmdRepay, D("2027-03-18"));
    pay(view, plan.rows[2][0].toLongLong(), frmDkhk::cmdEarly, D("2027-03-25"));
    EXPECT_EQ(view->Fg3->dataRowCount(), 3);
    return int(QDialog::Rejected);
  });
  list.pbCJd_Click(frmDkjl::cmdView);
  EXPECT_EQ(modal_.shown, (std::vector<QString>{"frmDkhk", "frmDkgh", "frmDkgh", "frmDktqhd"}));

  const double lateFee = Money::round(plan.rows[1][1].toDouble() * 10 * overdueRate);
  const double earlyInterest =
      Money::round(plan.rows[2][1].toDouble() * D("2027-03-08").daysTo(D("2027-03-25")) * 0.0005);
  EXPECT_EQ(plan.rows[2][4].toString(), QStringLiteral("2027-03-08"));
  const double interest = plan.rows[0][3].toDouble() + plan.rows[1][3].toDouble() + earlyInterest;
  EXPECT_EQ(field(QStringLiteral("结算状态"), QStringLiteral("PJ_Dkjl"), doc).toString(), QStringLiteral("已完结"));
  for (const auto& [column, paid] : {std::pair{"已还本金", 12000.0}, {"已还利息", interest}, {"逾期利息", lateFee}})
    EXPECT_NEAR(field(QString::fromUtf8(column), QStringLiteral("PJ_Dkjl"), doc).toDouble(), paid, 1e-9) << column;
  EXPECT_GT(lateFee, 0);
  // The journal: the principal out, everything received back in, and its running balance.
  EXPECT_NEAR(sum(QStringLiteral("金额"), QStringLiteral("PJ_Liushui"), doc), interest + lateFee, 1e-9);
  EXPECT_NEAR(sum(QStringLiteral("本金+利息+手续费"), QStringLiteral("PJ_Hkjl"), doc), 12000 + interest + lateFee, 1e-9);
  EXPECT_NEAR(Db().scalar(QStringLiteral("select 余额 from PJ_Liushui order by 编号 desc")).toDouble(), interest + lateFee, 1e-9);
  // And the list says the same.
  list.comJd[5]->setCurrentText(QStringLiteral("已完结"));
  list.刷新();
  ASSERT_TRUE(SelectGridRow(list.Fg, 0, doc));
  EXPECT_DOUBLE_EQ(list.Fg->number(list.Fg->row(), 9), 0) << "待还本金";
  EXPECT_DOUBLE_EQ(list.Fg->number(list.Fg->row(), 8), 12000 + interest) << "已还金额";
}

TEST_F(LoanLife, ABackDatedLoanFromAMonthEndIsRepaidOnItsTermWithoutAFee) {
  // Three months from 2026-10-31, typed on 2026-12-08: the dialog left as it opens builds a plan
  // due 11-30, 12-31 and 2027-01-31, the term's end, never drifting to the 30th.
  auto form = newLoan(person(QStringLiteral("吴十")));
  setTerms(*form, QStringLiteral("12000"), QStringLiteral("1.5"), true, D("2026-10-31"), D("2027-01-31"));
  modal_.handlers.push_back([](QDialog* d) {
    QTest::mouseClick(qobject_cast<frmDkJh*>(d)->pbCommand1, Qt::LeftButton);
    return d->result();
  });
  responder_.clear();
  click(form->pbCDkdj->at(LoanCalc::EqualPrincipalArrears));
  EXPECT_EQ(responder_.texts(), QStringList());
  save(*form);
  const QString doc = form->单号;
  ASSERT_FALSE(doc.isEmpty());
  EXPECT_EQ(field(QStringLiteral("止息日期"), QStringLiteral("PJ_Dkjl"), doc).toString(), QStringLiteral("2027-01-31"));
  const QueryResult plan = Db().query(QStringLiteral("select 编号,约定归还日期 from PJ_Hdjh where 单号=? order by 还贷期次"), {doc});
  ASSERT_EQ(plan.rows.size(), 3u);

  // The IOU prints the term's end.
  BeginReport();
  PrepareDocument(2, doc);
  EXPECT_EQ(gReport.render(QStringLiteral("{{贷款信息.止息日期|yyyy年MM月dd日}}")), QStringLiteral("2027年01月31日"));

  // Each row repaid on its own due date, the last on 止息日期: no overdue fee.
  Loaded<frmDkjl> list;
  ASSERT_TRUE(SelectGridRow(list.Fg, 0, doc));
  modal_.handlers.push_back([&](QDialog* d) {
    auto* view = static_cast<frmDkhk*>(d);
    view->Form_Load();
    for (const QVariantList& row : plan.rows) pay(view, row[0].toLongLong(), frmDkhk::cmdRepay, ParseDateText(row[1].toString()));
    return int(QDialog::Rejected);
  });
  list.pbCJd_Click(frmDkjl::cmdView);
  EXPECT_EQ(QStringList({plan.rows[0][1].toString(), plan.rows[1][1].toString(), plan.rows[2][1].toString()}),
            QStringList({QStringLiteral("2026-11-30"), QStringLiteral("2026-12-31"), QStringLiteral("2027-01-31")}));
  EXPECT_EQ(field(QStringLiteral("结算状态"), QStringLiteral("PJ_Dkjl"), doc).toString(), QStringLiteral("已完结"));
  EXPECT_EQ(field(QStringLiteral("逾期利息"), QStringLiteral("PJ_Dkjl"), doc).toDouble(), 0);
  EXPECT_EQ(sum(QStringLiteral("手续费"), QStringLiteral("PJ_Hkjl"), doc), 0);
}

}  // namespace
