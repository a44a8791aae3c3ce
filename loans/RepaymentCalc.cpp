/*
 * Works out what a borrower owes on one instalment when it is due or repaid early, from the loan's
 * rate terms, the row's stored amounts and dates, and the chosen day. ProposeRepayment charges the
 * open principal and interest plus an overdue fee. ProposeEarlyRepayment reuses it for
 * interest-ahead rows on or after their due date, hands earlier interest-ahead rows to
 * InterestAhead, and otherwise accrues interest from the row's start. Every amount passes through
 * Money::round. Covers supplies the half-cent tolerance behind the statuses, the settled-interest
 * test and, as a matching +0.005, the refusals.
 */
#include "loans/RepaymentCalc.h"

#include <algorithm>
#include <cmath>

#include "app/data/InterestAhead.h"
#include "loans/LoanCalc.h"
#include "platform/Money.h"

namespace RepaymentCalc {

// The half cent absorbs rounding drift. For example, 99.996 against 100 counts as covered, because
// 99.996 >= 99.995.
bool Covers(double total, double amountDue) { return total >= amountDue - 0.005; }

QString StatusFor(double total, double amountDue) {
  return Covers(total, amountDue) ? QStringLiteral("已还") : QStringLiteral("归还部分");
}

double DailyFraction(const LoanRateTerms& terms) { return LoanCalc::DailyFraction(terms.rateType, terms.rate); }

int OverdueDays(const InstalmentState& row, const QDate& payDate) {
  QDate from = row.due;
  QDate lastPaid = row.lastPaid;
  // A date typed ahead (saved before such dates were refused) must not hide the days overdue.
  if (lastPaid.isValid() && row.lastRecordDay.isValid() && lastPaid > row.lastRecordDay) lastPaid = row.lastRecordDay;
  // Overdue time starts at the later of the due date and the last payment. For example, with due 1
  // March, last paid 10 March and paying on 15 March, this gives 5 days.
  if (lastPaid.isValid() && (!from.isValid() || lastPaid > from)) from = lastPaid;
  // If neither date is known, or the pay date is missing, no days are counted.
  if (!from.isValid() || !payDate.isValid()) return 0;
  // A pay date before the start point would give a negative count, so it is clamped to 0.
  return static_cast<int>(std::max<qint64>(0, from.daysTo(payDate)));
}

RepaymentProposal ProposeRepayment(const LoanRateTerms& terms, const InstalmentState& row, const QDate& payDate) {
  RepaymentProposal p;
  p.principal = std::max(0.0, Money::round(row.duePrincipal - row.paidPrincipal));
  p.interest = std::max(0.0, Money::round(row.dueInterest - row.paidInterest));
  p.days = OverdueDays(row, payDate);
  // A row of a plan taking interest ahead owes the fee only on what it still holds of its own base.
  const double base = row.interestAhead ? std::max(0.0, row.loanPrincipal - row.paidPrincipal) : row.loanPrincipal;
  // For example, a base of 10000 over 5 days at 0.0005 a day gives a fee of 25.00.
  p.fee = Money::round(base * p.days * terms.overdueDailyRate);
  p.amountDue = Money::round(p.principal + p.interest + p.fee);
  // Both arguments are the amount due, so the proposal's status is always "已还".
  p.status = StatusFor(p.amountDue, p.amountDue);
  return p;
}

namespace {
// Copies the instalment into the shape InterestAhead reads, with the loan principal as the row's
// base.
InterestAhead::Row aheadRow(const InstalmentState& s) {
  InterestAhead::Row r;
  r.period = s.period;
  r.base = s.loanPrincipal;
  r.principal = s.duePrincipal;
  r.interest = s.dueInterest;
  r.paidPrincipal = s.paidPrincipal;
  r.paidInterest = s.paidInterest;
  r.status = s.status;
  r.start = s.start;
  r.due = s.due;
  return r;
}
}  // namespace

RepaymentProposal ProposeEarlyRepayment(const LoanRateTerms& terms, const InstalmentState& row, const QDate& payDate) {
  // The >= also catches dates past the due date, and there the fee and days are zeroed too, so
  // this path never charges overdue interest.
  if (row.interestAhead && row.due.isValid() && payDate.isValid() && payDate >= row.due) {
    // On the due date the row is simply due.
    RepaymentProposal p = ProposeRepayment(terms, row, payDate);
    p.fee = 0;
    p.days = 0;
    p.amountDue = Money::round(p.principal + p.interest);
    return p;
  }
  RepaymentProposal p;
  if (row.interestAhead) {
    // The period the row's interest is for begins on its due date: before it, principal alone.
    const InterestAhead::Row r = aheadRow(row);
    const InterestAhead::EarlySettlement s = InterestAhead::ProposeEarly(PlanBook::Loans, r);
    p.principal = s.principal;
    p.interestLeft = s.openInterest;
    p.refusal = s.refusal;
    // Only principal is asked for here. The interest still open is reported in interestLeft, and
    // the status is judged with no interest paid.
    p.amountDue = p.principal;
    p.status = InterestAhead::StatusAfter(PlanBook::Loans, r, p.principal, 0);
    return p;
  }
  p.principal = std::max(0.0, Money::round(row.duePrincipal - row.paidPrincipal));
  // Early interest days run from the row's start, not from its due date. A missing date gives 0
  // days.
  p.days = (row.start.isValid() && payDate.isValid()) ? static_cast<int>(std::max<qint64>(0, row.start.daysTo(payDate))) : 0;
  const bool interestSettled = row.dueInterest <= 0.005 || Covers(row.paidInterest, row.dueInterest);
  if (!interestSettled) {
    // Never more than the row planned, whatever the date.
    const double accrued = Money::round(std::min(row.loanPrincipal * p.days * DailyFraction(terms), row.dueInterest));
    p.interest = std::max(0.0, Money::round(accrued - row.paidInterest));
  }
  p.amountDue = Money::round(p.principal + p.interest);
  p.status = QStringLiteral("已还");
  return p;
}

QString RowStatus(double principal, double openPrincipal, double interest, double openInterest) {
  return Covers(principal, openPrincipal) && Covers(interest, openInterest) ? QStringLiteral("已还") : QStringLiteral("归还部分");
}

QString RepaymentRefusal(const InstalmentState& row, double principal, double interest) {
  // Both limits are the open amounts clamped at 0, with a half cent of slack above them.
  if (principal > Money::round(std::max(0.0, row.duePrincipal - row.paidPrincipal)) + 0.005)
    return QStringLiteral("归还本金不能大于未还本金！");
  if (interest > Money::round(std::max(0.0, row.dueInterest - row.paidInterest)) + 0.005)
    return QStringLiteral("归还利息不能大于未还利息！");
  return {};
}

QString EarlyDateRefusal(const InstalmentState& row, const QDate& date) {
  // A date equal to the due date passes; only a later one is refused.
  if (row.due.isValid() && date.isValid() && date > row.due) return QStringLiteral("提前还贷日期不能晚于约定归还日期！");
  return {};
}

}  // namespace RepaymentCalc
