/*
 * Computes loan interest and repayment plans. LoanInterest prices the whole term and
 * PeriodInterest prices one period; both work in days for the daily rate type and in calendar
 * months otherwise. BuildPlan picks the rows by repayment button. For instalments, a RowWriter
 * numbers each row and keeps the working values of the last interest call in plan.working.
 * CheckTerms validates the entered terms, then builds the plan so that PlanProblem can reject
 * non-finite or over-ceiling interest.
 */
#include "loans/LoanCalc.h"

#include <algorithm>
#include <cmath>

#include "app/services/PlanCalendar.h"
#include "platform/Money.h"

namespace LoanCalc {

namespace {

// caption is the button text and planName is the stored plan name. The two differ for the
// equal-principal buttons, and 展期 has no plan name.
struct ButtonInfo {
  const char* caption;
  const char* planName;
};
// Indexed by Button.
const ButtonInfo kButtons[] = {
    {"一次性归还本息", "一次性归还本息"}, {"一次性先付利息", "一次性先付利息"},
    {"等额本金-先付", "等额本金 - 先付"}, {"等额本金-后付", "等额本金 - 后付"},
    {"等额本息", "等额本息"},           {"分期付息-先息", "分期付息-先息"},
    {"分期付息-后息", "分期付息-后息"}, {"展期", ""},
};
// This must match the number of kButtons entries, because ButtonCaption and PlanName bound their
// index with it.
constexpr int kButtonCount = 8;

double cents(double v) { return Money::round(v, 2); }

// Builds the rows of an instalment plan, keeping the working values of the last interest call.
class RowWriter {
 public:
  // The writer keeps references, so the plan and the terms must outlive it.
  RowWriter(Plan& plan, const LoanTerms& t) : plan_(plan), t_(t) {}

  double interest(const QDate& from, const QDate& to, double principal) {
    // Only the first interest call gets the extra day when both ends count, so the opening period
    // includes its start day and no later period counts a day twice.
    plan_.working = PeriodInterest(t_, from, to, principal, t_.bothEnds && first_);
    first_ = false;
    return plan_.working.interest;
  }
  // `days`: the day count of the period whose interest the row carries.
  void add(double base, double due, double interest, bool paid, const QDate& from, const QDate& to, int days) {
    PlanRow r;
    // Periods are numbered in the order rows are added, from 1.
    r.period = static_cast<int>(plan_.rows.size()) + 1;
    r.principalBase = cents(base);
    r.principalDue = cents(due);
    r.interestDue = cents(interest);
    r.status = paid ? QStringLiteral("已还") : QStringLiteral("未还");
    if (paid) r.paidInterest = r.interestDue;
    r.start = from;
    r.due = to;
    r.days = days;
    r.businessDate = t_.registered;
    plan_.rows.push_back(r);
  }
  // This is the day count of the most recent interest call. Callers read it right after that call.
  int days() const { return plan_.working.days; }

 private:
  Plan& plan_;
  const LoanTerms& t_;
  bool first_ = true;
};

}  // namespace

bool IsDaily(const QString& rateType) { return rateType == kDaily; }

int DayCount(const QDate& from, const QDate& to) { return static_cast<int>(from.daysTo(to)); }

// The day of the month is ignored: Jan 31 to Feb 1 counts 1, and Jan 1 to Jan 31 counts 0.
int MonthCount(const QDate& from, const QDate& to) {
  return (to.year() - from.year()) * 12 + to.month() - from.month();
}

double DailyFraction(const QString& rateType, double ratePercent) {
  // A monthly percent is spread over 30 days and rounded to 6 places: 1.5 gives 0.015/30 = 0.0005.
  return IsDaily(rateType) ? ratePercent / 100 : Money::round(ratePercent / 100 / 30, 6);
}

Interest LoanInterest(const LoanTerms& t) {
  Interest r;
  // For example, Jan 1 to Jan 11 gives 10 days, or 11 when both ends count.
  r.days = DayCount(t.start, t.end) + (t.bothEnds ? 1 : 0);
  r.overdueDailyRate = DailyFraction(t.rateType, t.overdueRate);
  if (IsDaily(t.rateType)) {
    r.dailyRate = t.rate / 100;
    r.factor = 1;
    // For example, 10000 at 0.05 for 10 days gives 10000*10*0.0005 = 50.00.
    r.interest = cents(t.amount * r.days * r.dailyRate);
    return r;
  }
  // The months run to the day after 止息日期 when both ends count: the window moved it back a day.
  r.factor = MonthCount(t.start, t.bothEnds ? t.end.addDays(1) : t.end);
  const double exact = r.factor * t.amount * t.rate / 100;
  r.interest = cents(exact);
  r.dailyRate = t.amount > 0 ? Money::round(exact / 30 / t.amount, 6) : 0;
  return r;
}

Interest PeriodInterest(const LoanTerms& t, const QDate& from, const QDate& to, double principal, bool extraDay) {
  Interest r;
  r.days = DayCount(from, to) + (extraDay ? 1 : 0);
  r.overdueDailyRate = DailyFraction(t.rateType, t.overdueRate);
  if (IsDaily(t.rateType)) {
    r.dailyRate = t.rate / 100;
    r.factor = 1;
    r.interest = cents(principal * r.days * r.dailyRate);
    return r;
  }
  // A period's months are whole calendar months, as MonthCount counts them.
  r.factor = MonthCount(from, to);
  const double exact = t.rate * r.factor * principal / 100;
  r.interest = cents(exact);
  r.dailyRate = principal > 0 ? Money::round(exact / 30 / principal, 6) : 0;
  return r;
}

QString ButtonCaption(int button) {
  return button >= 0 && button < kButtonCount ? QString::fromUtf8(kButtons[button].caption) : QString();
}

QString PlanName(int button) {
  return button >= 0 && button < kButtonCount ? QString::fromUtf8(kButtons[button].planName) : QString();
}

int ButtonOfPlanName(const QString& name) {
  // An empty name must not match 展期, whose plan name is empty.
  if (name.isEmpty()) return -1;
  for (int b = 0; b < kButtonCount; ++b)
    if (name == PlanName(b)) return b;
  return -1;
}

// This relies on the instalment buttons being consecutive in Button between these two values.
bool IsInstalment(int button) { return button >= EqualPrincipalAhead && button <= InterestArrears; }

// Method numbers 1 to 5 map to instalment buttons; any other number gives -1.
int ButtonOfMethod(int method) {
  switch (method) {
    case 1: return EqualPrincipalArrears;
    case 2: return EqualPrincipalAhead;
    case 3: return EqualInstalment;
    case 4: return InterestAhead;
    case 5: return InterestArrears;
    default: return -1;
  }
}

int Plan::totalDays() const {
  int s = 0;
  for (const PlanRow& r : rows) s += r.days;
  return s;
}

double Plan::totalInterest() const {
  // The rows are summed in whole cents so that adding many doubles does not drift.
  long long c = 0;
  for (const PlanRow& r : rows) c += Money::toCents(r.interestDue);
  return static_cast<double>(c) / 100;
}

double Plan::totalPrincipal() const {
  long long c = 0;
  for (const PlanRow& r : rows) c += Money::toCents(r.principalDue);
  return static_cast<double>(c) / 100;
}

std::optional<Problem> CheckTerms(const LoanTerms& t, int button, const Instalments& inst) {
  if (t.customer.trimmed().isEmpty()) return Problem{Field::Borrower, QStringLiteral("请先选择借款客户！")};
  // The negated comparison also rejects NaN.
  if (!(t.amount > 0)) return Problem{Field::Amount, QStringLiteral("借款金额必须大于0！")};
  if (!Money::withinCeiling(t.amount)) return Problem{Field::Amount, QStringLiteral("借款金额输入不合法！")};
  if (!Money::withinCeiling(t.rate, Money::kMaxRate)) return Problem{Field::Rate, QStringLiteral("利率输入不合法！")};
  if (!Money::withinCeiling(t.overdueRate, Money::kMaxRate))
    return Problem{Field::OverdueRate, QStringLiteral("逾期利率输入不合法！")};
  if (t.handler.trimmed().isEmpty()) return Problem{Field::Handler, QStringLiteral("业务经办不能为空！")};
  if (IsInstalment(button)) {
    if (inst.count < 1 || inst.count > 999) return Problem{Field::Count, QStringLiteral("分期数必须在1到999之间！")};
    if (!inst.first.isValid()) return Problem{Field::FirstDate, QStringLiteral("首次归还日期输入不合法！")};
    // Instalment plans are built here only so that PlanProblem can check their interest.
    return PlanProblem(BuildPlan(button, t, inst));
  }
  if (button != OnceAll && button != OncePrepaid) return std::nullopt;
  // A missing date gives -1 and is rejected.
  const int days = (t.start.isValid() && t.end.isValid()) ? DayCount(t.start, t.end) : -1;
  // A same-day term is allowed only when both ends count, which makes it one day.
  if (days < 0 || (days == 0 && !t.bothEnds))
    return Problem{Field::EndDate, QStringLiteral("止息日期必须晚于起息日期！")};
  // A monthly term must hold at least one calendar month, or its interest would be zero.
  if (!IsDaily(t.rateType) && LoanInterest(t).factor < 1)
    return Problem{Field::EndDate, QStringLiteral("按月计息的期限不足一个月，请调整止息日期！")};
  return PlanProblem(BuildPlan(button, t, inst));
}

std::optional<Problem> PlanProblem(const Plan& plan) {
  double interest = 0;
  for (const PlanRow& r : plan.rows) {
    // An overflowing or NaN amount from the rate and term is reported against the rate.
    for (double v : {r.principalBase, r.principalDue, r.interestDue, r.paidInterest})
      if (!std::isfinite(v)) return Problem{Field::Rate, InterestCeilingMessage()};
    interest += r.interestDue;
  }
  if (!Money::withinCeiling(interest)) return Problem{Field::Rate, InterestCeilingMessage()};
  return std::nullopt;
}

QString InterestCeilingMessage() { return QStringLiteral("利息超出系统允许的范围，请检查利率和期限！"); }

Plan BuildPlan(int button, const LoanTerms& terms, const Instalments& inst) {
  Plan plan;
  plan.button = button;
  plan.name = PlanName(button);
  plan.rateType = terms.rateType;
  // Instalment plans replace this end with their last due date below.
  plan.end = terms.end;

  if (button == OnceAll || button == OncePrepaid) {
    plan.working = LoanInterest(terms);
    const double interest = plan.working.interest;
    PlanRow r;
    r.businessDate = terms.registered;
    if (button == OnceAll) {
      r.period = 1;
      r.principalBase = r.principalDue = cents(terms.amount);
      r.interestDue = interest;
      r.status = QStringLiteral("未还");
      r.start = terms.start;
      r.due = terms.end;
      r.days = plan.working.days;
      plan.rows.push_back(r);
      return plan;
    }
    // The interest is taken when the money is paid out: a row already paid, dated the registration.
    r.period = 1;
    // Row 1 carries only the interest, already paid; row 2 carries only the principal.
    r.interestDue = r.paidInterest = interest;
    r.status = QStringLiteral("已还");
    r.start = r.due = terms.registered;
    r.days = plan.working.days;
    plan.rows.push_back(r);
    PlanRow p;
    p.period = 2;
    p.principalBase = p.principalDue = cents(terms.amount);
    p.status = QStringLiteral("未还");
    p.start = terms.start;
    p.due = terms.end;
    p.businessDate = terms.registered;
    plan.rows.push_back(p);
    plan.prepaid = interest;
    return plan;
  }
  // 展期 and unknown buttons get a plan with no rows.
  if (!IsInstalment(button)) return plan;

  // The periods bear interest at the rate type of their unit.
  LoanTerms t = terms;
  // The periods' unit, not the record's rate type, decides how each period's interest is computed.
  t.rateType = inst.monthly ? kMonthly : kDaily;
  plan.rateType = t.rateType;
  const bool m = inst.monthly;
  const int n = inst.count;
  const double amount = cents(t.amount);
  RowWriter w(plan, t);
  // Every date from the first one itself, so month ends never drift.
  auto at = [&](int units) { return PlanCalendar::Add(inst.first, m, units); };

  switch (button) {
    case EqualPrincipalArrears: {
      // For example, 1000 over 3 periods gives 333.33 per row; outstanding falls in rounded cents
      // after each row.
      const double per = cents(amount / n);
      double outstanding = amount;
      for (int k = 1; k <= n; ++k) {
        const double i = w.interest(at(k - 1), at(k), outstanding);
        const double due = Money::rowPrincipal(per, outstanding, k == n);
        w.add(outstanding, due, i, false, at(k - 1), at(k), w.days());
        outstanding = cents(outstanding - due);
      }
      break;
    }
    case EqualPrincipalAhead: {
      // The prepaid row, due on the first date, takes the first period's interest on the whole
      // amount; every later row the next period's, on what is still lent after its own principal,
      // so each period is charged once, as in arrears; the last row none.
      const double per = cents(amount / n);
      double outstanding = amount;
      plan.prepaid = w.interest(at(0), at(1), outstanding);
      // The prepaid row runs from a unit before the first date to the first date. It carries no
      // principal and is marked paid.
      w.add(outstanding, 0, plan.prepaid, true, at(-1), at(0), w.days());
      for (int k = 2; k <= n + 1; ++k) {
        const double due = Money::rowPrincipal(per, outstanding, k == n + 1);
        const double after = cents(outstanding - due);
        // Row n+1 repays the last principal and carries no interest and no days.
        const double i = k <= n ? w.interest(at(k - 1), at(k), after) : 0;
        w.add(outstanding, due, i, false, at(k - 2), at(k - 1), k <= n ? w.days() : 0);
        outstanding = after;
      }
      break;
    }
    case EqualInstalment: {
      // The instalment formula takes the rate percent as the per-period rate. For example, 1000 at
      // 1 over 2 periods: growth is 1.0201, and 10.201/0.0201 gives 507.51. A zero rate splits the
      // amount evenly.
      const double r = t.rate * 0.01;
      const double growth = std::pow(1 + r, n);
      const double instalment = cents(r > 0 ? amount * r * growth / (growth - 1) : amount / n);
      double outstanding = amount;
      for (int k = 1; k <= n; ++k) {
        const double i = w.interest(at(k - 1), at(k), outstanding);
        // Each row's principal is the instalment less the period's date-based interest, so rows
        // can differ slightly from the formula.
        const double due = Money::rowPrincipal(instalment - i, outstanding, k == n);
        w.add(outstanding, due, i, false, at(k - 1), at(k), w.days());
        outstanding = cents(outstanding - due);
      }
      break;
    }
    case InterestAhead: {
      // Row k (from the prepaid one, due on the first date) carries the interest of the period
      // that begins on its due date; the principal row, a unit after the last, none.
      for (int k = 1; k <= n + 1; ++k) {
        // Row k spans at(k-2) to at(k-1), so row 1 runs from a unit before the first date.
        const QDate from = at(k - 2), to = at(k - 1);
        if (k == n + 1) {
          w.add(amount, amount, 0, false, from, to, 0);
        } else {
          // The interest is on the full amount for the period that starts at this row's due date.
          const double i = w.interest(to, at(k), amount);
          if (k == 1) plan.prepaid = i;
          w.add(amount, 0, i, k == 1, from, to, w.days());
        }
      }
      break;
    }
    case InterestArrears: {
      for (int k = 1; k <= n; ++k) {
        const double i = w.interest(at(k - 1), at(k), amount);
        // The whole principal falls on the last row.
        w.add(amount, k == n ? amount : 0, i, false, at(k - 1), at(k), w.days());
      }
      break;
    }
    default:
      break;
  }
  // For InterestAhead this is at(n), the due date of the principal row.
  if (!plan.rows.empty()) plan.end = plan.rows.back().due;
  return plan;
}

}  // namespace LoanCalc
