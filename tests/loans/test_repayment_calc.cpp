// The repayment and early-repayment proposals, directly and through the calculation tool.
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "loans/RepaymentCalc.h"
#include "tools/CalcTool.h"

namespace {

// A plan row from 2024-01-01; `interestAhead` for a row of a plan that took its interest ahead.
InstalmentState row(double base, double principal, double interest, const QString& due, bool interestAhead = false) {
  // Fills in period 1, the status 未还 and the start date 2024-01-01, and parses the due date as
  // ISO, so a malformed string gives an invalid QDate.
  return {.period = 1, .loanPrincipal = base, .duePrincipal = principal, .dueInterest = interest, .status = QStringLiteral("未还"),
          .start = QDate(2024, 1, 1), .due = QDate::fromString(due, Qt::ISODate), .interestAhead = interestAhead};
}

// Each case checks the open principal and interest, the overdue fee and its day count, and that
// the proposal settles the row in full. The fee is the row's base times overdue days times the
// overdue daily rate, rounded to cents: ten days late gives 10000 × 10 × 0.0015 = 150.
TEST(RepaymentProposalTest, OpenAmountsOverdueDaysAndInterest) {
  const LoanRateTerms terms{QStringLiteral("日"), 0.1, 0.0015};
  struct Case {
    const char* what;
    InstalmentState row;
    QString pay;
    double principal, interest, fee;
    int days;
  };
  // Open principal is 10000 - 4000.5 = 5999.5 and open interest is 300 - 100 = 200. The last
  // payment on 03-05 is after the due date, so the 3 overdue days run from 03-05 to 03-08, and
  // 10000 × 3 × 0.0015 = 45.
  InstalmentState partly = row(10000, 10000, 300, "2024-03-01");
  partly.paidPrincipal = 4000.5;
  partly.paidInterest = 100;
  partly.status = QStringLiteral("归还部分");
  partly.lastPaid = QDate(2024, 3, 5);
  // The amounts are the same, but 7 days from 03-01 give 10000 × 7 × 0.0015 = 105, so the fee
  // stays on the base rather than on the 5999.5 still open.
  InstalmentState partlyEarlier = partly;
  partlyEarlier.lastPaid = QDate(2024, 2, 20);  // paid before the due date: overdue counts from the due date
  // A row of a plan taking interest ahead, 30000 of its principal back early: the fee is on what it still holds.
  InstalmentState ahead = row(120000, 40000, 800, "2024-03-01", true);
  // The plan still holds 120000 - 30000 = 90000, and 90000 × 10 days × 0.0015 = 1350. The open
  // principal is 40000 - 30000 = 10000, and the 800 interest stays owed in full.
  ahead.paidPrincipal = 30000;
  ahead.status = QStringLiteral("归还部分");
  ahead.lastPaid = QDate(2024, 2, 15);
  // In the cents case, 3333.33 × 7 × 0.0015 = 34.999965, which rounds to a fee of 35.
  const Case cases[] = {
      {"on the due date", row(10000, 10000, 300, "2024-03-01"), "2024-03-01", 10000, 300, 0, 0},
      {"before the due date", row(10000, 10000, 300, "2024-03-01"), "2024-02-10", 10000, 300, 0, 0},
      {"ten days late", row(10000, 10000, 300, "2024-03-01"), "2024-03-11", 10000, 300, 150, 10},
      {"partly paid: from the last payment", partly, "2024-03-08", 5999.5, 200, 45, 3},
      {"partly paid before due", partlyEarlier, "2024-03-08", 5999.5, 200, 105, 7},
      {"cents kept", row(3333.33, 3333.33, 41.67, "2024-03-01"), "2024-03-08", 3333.33, 41.67, 35, 7},
      {"interest ahead: fee on the base less its own principal paid", ahead, "2024-03-11", 10000, 800, 1350, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = RepaymentCalc::ProposeRepayment(terms, c.row, QDate::fromString(c.pay, Qt::ISODate));
    EXPECT_DOUBLE_EQ(p.principal, c.principal);
    EXPECT_DOUBLE_EQ(p.interest, c.interest);
    EXPECT_DOUBLE_EQ(p.fee, c.fee);
    EXPECT_EQ(p.days, c.days);
    EXPECT_DOUBLE_EQ(p.amountDue, c.principal + c.interest + c.fee);
    // Every repayment proposal pays the row in full, so even a late or partly paid row comes out
    // 已还.
    EXPECT_EQ(p.status, QStringLiteral("已还"));
  }
  // Overdue interest to the cent: 3333.33 x 7 x 0.0012345 = 28.8048...
  const auto p = RepaymentCalc::ProposeRepayment({QStringLiteral("日"), 0.1, 0.0012345}, row(3333.33, 3333.33, 0, "2024-03-01"),
                                                 QDate(2024, 3, 8));
  EXPECT_DOUBLE_EQ(p.fee, 28.80);
}

// StatusFor counts an amount as settled once the total paid comes within half a cent of the amount
// due. So 100 of 100.004 is 已还 and 99.99 of 100 is not, an overpayment counts as settled, and
// nothing paid against nothing owed is settled too.
TEST(RepaymentProposalTest, StatusCoversWithinHalfACent) {
  struct Case {
    double total, due;
    const char* status;
  };
  const Case cases[] = {{100, 100, "已还"},     {100, 100.004, "已还"}, {99.99, 100, "归还部分"},
                        {120, 100, "已还"},     {0, 0.01, "归还部分"},  {0, 0, "已还"}};
  for (const Case& c : cases)
    EXPECT_EQ(RepaymentCalc::StatusFor(c.total, c.due), QString::fromUtf8(c.status)) << c.total << " of " << c.due;
}

// Interest accrues from the row's start to the chosen day at the daily fraction of the rate, on
// the base. Interest already paid is taken off, the result is floored at zero and capped at the
// planned interest, and no fee is charged. A daily rate of 0.1 % over 20 days on 10000 gives 200.
// Rows of a plan that takes its interest ahead return only their principal before the due date.
TEST(EarlyRepaymentProposalTest, InterestToTheChosenDay) {
  struct Case {
    const char* what;
    LoanRateTerms terms;
    InstalmentState row;
    QString pay;
    double principal, interest;
    int days;
    const char* status = "已还";
    double interestLeft = 0;  // due on the due date, not settled early
  };
  const LoanRateTerms daily{QStringLiteral("日"), 0.1, 0.0015};
  // Row 2 of 120000 at 1 %/月 in three months, interest taken ahead (its 800 is for March).
  InstalmentState ahead = row(120000, 40000, 800, "2024-02-29", true);
  ahead.start = QDate(2024, 1, 31);
  // All 40000 of its principal is already back, so nothing is left to propose and the case expects
  // a refusal.
  InstalmentState aheadReturned = ahead;
  aheadReturned.paidPrincipal = 40000;
  aheadReturned.status = QStringLiteral("归还部分");
  InstalmentState aheadLast = row(40000, 40000, 0, "2024-04-30", true);
  aheadLast.start = QDate(2024, 3, 31);
  const LoanRateTerms monthly{QStringLiteral("月"), 1, 0.0005};
  // With no planned interest there is nothing for accrual to reach under the cap, so the interest
  // stays 0 even after 45 days.
  InstalmentState prepaid = row(10000, 10000, 0, "2024-04-01");
  InstalmentState interestPaid = row(10000, 10000, 300, "2024-04-01");
  interestPaid.paidInterest = 300;
  // At 20 days this row accrues 10000 × 20 × 0.001 = 200 on the base; less the 50 paid, that gives
  // 150. At 2 days the 20 accrued is below the 50 paid, which gives 0.
  InstalmentState partly = row(10000, 10000, 300, "2024-04-01");
  partly.paidPrincipal = 4000;
  partly.paidInterest = 50;
  partly.status = QStringLiteral("归还部分");
  // For monthly loans the daily fraction is the monthly rate over 30. At 1.5 %, 20 days on 10000
  // give 100. At 2 %, the fraction rounds to 0.000667, so 30 days give 200.1.
  const Case cases[] = {
      {"daily loan", daily, row(10000, 10000, 300, "2024-04-01"), "2024-01-21", 10000, 200, 20},
      // The monthly fraction from the rate, not the stored months-multiplied 日利率.
      {"monthly loan", {QStringLiteral("月"), 1.5, 0}, row(10000, 10000, 450, "2024-04-01"), "2024-01-21", 10000, 100, 20},
      {"monthly rate at six decimals", {QStringLiteral("月"), 2, 0}, row(10000, 10000, 600, "2024-04-01"), "2024-01-31", 10000, 200.1, 30},
      {"prepaid row accrues nothing", daily, prepaid, "2024-02-15", 10000, 0, 45},
      {"interest already paid", daily, interestPaid, "2024-02-15", 10000, 0, 45},
      {"partly paid row", daily, partly, "2024-01-21", 6000, 150, 20},
      {"before the start", daily, row(10000, 10000, 300, "2024-04-01"), "2023-12-25", 10000, 0, 0},
      {"on the start", daily, row(10000, 10000, 300, "2024-04-01"), "2024-01-01", 10000, 0, 0},
      {"paid interest above what accrued", daily, partly, "2024-01-03", 6000, 0, 2},
      // 900 to the day, but never more than the row planned.
      {"at most the planned interest", daily, row(10000, 10000, 300, "2024-04-01"), "2024-03-31", 10000, 300, 90},
      {"at most the planned interest, less what was paid", daily, partly, "2024-03-31", 6000, 250, 90},
      {"interest ahead: the principal alone, its interest stays due", monthly, ahead, "2024-02-15", 40000, 0, 0, "归还部分", 800},
      {"interest ahead: the last row is settled by its principal", monthly, aheadLast, "2024-02-15", 40000, 0, 0},
      {"interest ahead: on the due date what repayment proposes", monthly, ahead, "2024-02-29", 40000, 800, 0},
      {"interest ahead: a row whose principal came back is refused", monthly, aheadReturned, "2024-02-20", 0, 0, 0, "归还部分", 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = RepaymentCalc::ProposeEarlyRepayment(c.terms, c.row, QDate::fromString(c.pay, Qt::ISODate));
    EXPECT_DOUBLE_EQ(p.principal, c.principal);
    EXPECT_DOUBLE_EQ(p.interest, c.interest);
    EXPECT_EQ(p.days, c.days);
    EXPECT_DOUBLE_EQ(p.fee, 0);
    EXPECT_EQ(p.status, QString::fromUtf8(c.status));
    EXPECT_DOUBLE_EQ(p.interestLeft, c.interestLeft);
    // Only a row with no principal left to return is refused, naming the day its interest falls due.
    EXPECT_EQ(p.refusal, c.principal > 0 ? QString()
                                         : QStringLiteral("该期利息于约定归还日期%1到期，提前还贷不收取利息。").arg(c.row.due.toString(Qt::ISODate)));
  }
}

// RepaymentRefusal rejects any amount above what is open, even by one cent (500.01 against 500),
// and accepts zero. EarlyDateRefusal accepts the due date itself and rejects the day after.
// RowStatus takes the paid and due amounts for principal, then for interest, and settles a row
// only when both pairs come within half a cent.
TEST(RepaymentProposalTest, RefusalsDatesAndStatusFromTheAmounts) {
  const InstalmentState owing = row(20000, 20000, 500, "2024-03-01");
  struct Case { double principal, interest; const char* message; };
  for (const Case& c : {Case{20000, 500, ""}, Case{25000, 0, "归还本金不能大于未还本金！"}, Case{0, 500.01, "归还利息不能大于未还利息！"},
                        Case{0, 0, ""}})
    EXPECT_EQ(RepaymentCalc::RepaymentRefusal(owing, c.principal, c.interest), QString::fromUtf8(c.message)) << c.principal;
  EXPECT_EQ(RepaymentCalc::EarlyDateRefusal(owing, QDate(2024, 3, 2)), QStringLiteral("提前还贷日期不能晚于约定归还日期！"));
  EXPECT_EQ(RepaymentCalc::EarlyDateRefusal(owing, QDate(2024, 3, 1)), QString());
  // A surplus in one part never closes the other; a zero row is settled.
  EXPECT_EQ(RepaymentCalc::RowStatus(10000, 20000, 50000, 500), QStringLiteral("归还部分"));
  EXPECT_EQ(RepaymentCalc::RowStatus(20000, 20000, 499.99, 500), QStringLiteral("归还部分"));
  EXPECT_EQ(RepaymentCalc::RowStatus(19999.996, 20000, 500, 500), QStringLiteral("已还"));
  EXPECT_EQ(RepaymentCalc::RowStatus(0, 0, 0, 0), QStringLiteral("已还"));
}

// ---- the calculation tool

QJsonObject run(const QByteArray& request, int* status, QString* err) {
  QByteArray out;
  *status = RunCalculation(request, &out, err);
  return QJsonDocument::fromJson(out).object();
}

TEST(RepaymentCalcToolTest, AnswersAsTheRecordStoresIt) {
  const QByteArray loan = R"("贷款":{"利率类别":"日","利率":0.1,"逾期日利率":0.0015})";
  const QByteArray plan =
      R"("计划行":{"还贷期次":2,"贷款本金":10000,"应还本金":10000,"应还利息":300,"已还本金":0,"已还利息":0,"归还状态":"未还","开始日期":"2024-01-01","约定归还日期":"2024-03-01"})";
  // The plan's name stands in for its shape: a row of a plan that took its interest ahead returns
  // its principal alone, its 300 staying due on 03-01.
  const QByteArray ahead = R"("贷款":{"利率类别":"日","利率":0.1,"逾期日利率":0.0015,"还款计划":"等额本金 - 先付"})";
  const struct {
    QByteArray calculation, loan, day;
    QJsonObject answer;
  } cases[] = {{"还款", loan, "2024-03-11", {{"本金", 10000}, {"利息", 300}, {"手续费", 150}, {"还款状态", "已还"}, {"天数", 10}}},
               {"提前还贷", loan, "2024-01-21", {{"本金", 10000}, {"利息", 200}, {"手续费", 0}, {"还款状态", "已还"}, {"天数", 20}}},
               {"提前还贷", ahead, "2024-01-21", {{"本金", 10000}, {"利息", 0}, {"手续费", 0}, {"还款状态", "归还部分"}, {"天数", 0}}}};
  for (const auto& c : cases) {
    int status = 0;
    QString err;
    // The loan and plan fragments are bare key-value pairs, so joining them inside one pair of
    // braces gives a single valid request object.
    const QJsonObject a = run("{\"计算\":\"" + c.calculation + "\"," + c.loan + "," + plan + ",\"还款日期\":\"" + c.day + "\"}", &status, &err);
    // ASSERT returns from the whole test, so a refused request stops the remaining cases and
    // prints the tool's error.
    ASSERT_EQ(status, 0) << err.toStdString();
    EXPECT_EQ(a, c.answer) << c.calculation.toStdString() << " " << c.day.toStdString();
  }
}

// Each request must return 2, set the message the window shows and leave the output empty. The
// cases cover a settled row, a negative or missing 应还本金, an unparsable date, an unknown rate kind,
// a date after the due date, a rate of 101, and an interest-ahead row with no principal.
TEST(RepaymentCalcToolTest, RefusesWhatTheWindowRefuses) {
  struct Case {
    QByteArray request;
    QString message;
  };
  const QByteArray loan = R"("贷款":{"利率类别":"日","利率":0.1,"逾期日利率":0.0015})";
  const Case cases[] = {
      {"{\"计算\":\"还款\"," + loan +
           R"(,"计划行":{"贷款本金":10000,"应还本金":10000,"应还利息":0,"归还状态":"已还","约定归还日期":"2024-03-01"},"还款日期":"2024-03-01"})",
       QStringLiteral("该期次借款已还清！")},
      {"{\"计算\":\"还款\"," + loan +
           R"(,"计划行":{"贷款本金":10000,"应还本金":-5,"应还利息":0,"约定归还日期":"2024-03-01"},"还款日期":"2024-03-01"})",
       QStringLiteral("计划行的“应还本金”输入不合法！")},
      {"{\"计算\":\"还款\"," + loan + R"(,"计划行":{"贷款本金":10000,"应还利息":0,"约定归还日期":"2024-03-01"},"还款日期":"2024-03-01"})",
       QStringLiteral("计划行缺少“应还本金”！")},
      {"{\"计算\":\"提前还贷\"," + loan +
           R"(,"计划行":{"贷款本金":1,"应还本金":1,"应还利息":0,"开始日期":"2024-01-01","约定归还日期":"2024-03-01"},"还款日期":"昨天"})",
       QStringLiteral("请求的“还款日期”不是有效的日期！")},
      {R"({"计算":"提前还贷","贷款":{"利率类别":"年","利率":1},"计划行":{"贷款本金":1,"应还本金":1,"应还利息":0,"开始日期":"2024-01-01","约定归还日期":"2024-03-01"},"还款日期":"2024-02-01"})",
       QStringLiteral("贷款的“利率类别”必须是“日”或“月”！")},
      {"{\"计算\":\"提前还贷\"," + loan +
           R"(,"计划行":{"贷款本金":1,"应还本金":1,"应还利息":0,"开始日期":"2024-01-01","约定归还日期":"2024-03-01"},"还款日期":"2024-03-02"})",
       QStringLiteral("提前还贷日期不能晚于约定归还日期！")},
      {R"({"计算":"提前还贷","贷款":{"利率类别":"日","利率":101},"计划行":{"贷款本金":1,"应还本金":1,"应还利息":0,"开始日期":"2024-01-01","约定归还日期":"2024-03-01"},"还款日期":"2024-02-01"})",
       QStringLiteral("利率输入不合法！")},
      {R"({"计算":"提前还贷","贷款":{"利率类别":"月","利率":1,"还款计划":"分期付息-先息"},"计划行":{"贷款本金":120000,"应还本金":0,"应还利息":1200,"开始日期":"2024-01-31","约定归还日期":"2024-02-29"},"还款日期":"2024-02-15"})",
       QStringLiteral("该期利息于约定归还日期2024-02-29到期，提前还贷不收取利息。")},
  };
  for (const Case& c : cases) {
    QString err;
    QByteArray out;
    EXPECT_EQ(RunCalculation(c.request, &out, &err), 2);
    EXPECT_EQ(err, c.message);
    EXPECT_TRUE(out.isEmpty());
  }
}

}  // namespace
