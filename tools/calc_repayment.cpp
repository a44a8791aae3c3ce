// "还款" and "提前还贷": the proposals of the repayment and early-repayment windows for one plan row.
//   in:  "贷款" (PJ_Dkjl: 利率类别, 利率, 逾期日利率, 还款计划), "计划行" (PJ_Hdjh row), "还款日期"
//   out: 本金, 利息, 手续费, 还款状态 (as PJ_Hkjl stores them) and 天数
// "提前还贷" with "计划" (the PJ_Hdjh rows) and "归还" in place of one row: the plan after the saves.
#include <QJsonObject>

#include <algorithm>

#include "loans/RepaymentCalc.h"
#include "platform/Clock.h"
#include "platform/Money.h"
#include "tools/CalcTool.h"

namespace {
// Unlike the financing reader, this accepts only JSON numbers: text, like any negative number, is
// refused. Absent or null is refused when `required` and is otherwise 0.
double number(const QJsonObject& o, const char* key, const QString& where, bool required) {
  const QJsonValue v = o.value(QString::fromUtf8(key));
  if (v.isUndefined() || v.isNull()) {
    if (required) throw CalcInputError(where + QStringLiteral("缺少“") + QString::fromUtf8(key) + QStringLiteral("”！"));
    return 0;
  }
  if (!v.isDouble() || v.toDouble() < 0)
    throw CalcInputError(where + QStringLiteral("的“") + QString::fromUtf8(key) + QStringLiteral("”输入不合法！"));
  return v.toDouble();
}

QDate date(const QJsonObject& o, const char* key, const QString& where, bool required) {
  const QString text = o.value(QString::fromUtf8(key)).toString();
  const QDate d = ParseDateText(text);
  // A blank optional date is allowed and comes back invalid. Non-blank text that does not parse is
  // refused even when optional.
  if (!d.isValid() && (required || !text.trimmed().isEmpty()))
    throw CalcInputError(where + QStringLiteral("的“") + QString::fromUtf8(key) + QStringLiteral("”不是有效的日期！"));
  return d;
}

struct Request {
  LoanRateTerms terms;
  InstalmentState row;
  QDate payDate;
};

// Which fields are required depends on `early`. Early repayment requires a rate kind of "日" or "月"
// and the rate, while on-time repayment requires the overdue daily rate instead.
Request read(const QJsonObject& in, bool early) {
  Request r;
  const QJsonObject loan = in.value(QStringLiteral("贷款")).toObject();
  const QJsonObject row = in.value(QStringLiteral("计划行")).toObject();
  const QString l = QStringLiteral("贷款"), p = QStringLiteral("计划行");
  r.terms.rateType = loan.value(QStringLiteral("利率类别")).toString();
  if (early && r.terms.rateType != QStringLiteral("日") && r.terms.rateType != QStringLiteral("月"))
    throw CalcInputError(QStringLiteral("贷款的“利率类别”必须是“日”或“月”！"));
  r.terms.rate = number(loan, "利率", l, early);
  r.terms.overdueDailyRate = number(loan, "逾期日利率", l, !early);
  // The period is optional and becomes 0 when absent; a fractional value is truncated.
  r.row.period = static_cast<int>(number(row, "还贷期次", p, false));
  r.row.loanPrincipal = number(row, "贷款本金", p, true);
  r.row.duePrincipal = number(row, "应还本金", p, true);
  r.row.dueInterest = number(row, "应还利息", p, true);
  r.row.paidPrincipal = number(row, "已还本金", p, false);
  r.row.paidInterest = number(row, "已还利息", p, false);
  r.row.status = row.value(QStringLiteral("归还状态")).toString();
  // The start date is required only for early repayment.
  r.row.start = date(row, "开始日期", p, early);
  r.row.due = date(row, "约定归还日期", p, true);
  r.row.lastPaid = date(row, "归还日期", p, false);
  // One row has no plan to judge by: the plan's name stands in for its shape.
  r.row.interestAhead = InterestAhead::KindTakesInterestAhead(loan.value(QStringLiteral("还款计划")).toString());
  // An already repaid row is refused only after every field has been parsed, so a malformed field
  // reports first.
  if (r.row.status == QStringLiteral("已还")) throw CalcInputError(QStringLiteral("该期次借款已还清！"));
  r.payDate = date(in, "还款日期", QStringLiteral("请求"), true);
  return r;
}

QJsonObject answer(const RepaymentProposal& p) {
  return {{QStringLiteral("本金"), p.principal},
          {QStringLiteral("利息"), p.interest},
          {QStringLiteral("手续费"), p.fee},
          {QStringLiteral("还款状态"), p.status},
          {QStringLiteral("天数"), p.days}};
}

QJsonObject repayment(const QJsonObject& in) {
  const Request r = read(in, false);
  return answer(RepaymentCalc::ProposeRepayment(r.terms, r.row, r.payDate));
}

// Nothing is required here, absent rates become 0 and the rate kind is not checked. This differs
// from `read(in, true)`.
LoanRateTerms planTerms(const QJsonObject& in) {
  const QJsonObject loan = in.value(QStringLiteral("贷款")).toObject();
  LoanRateTerms terms;
  terms.rateType = loan.value(QStringLiteral("利率类别")).toString();
  terms.rate = number(loan, "利率", QStringLiteral("贷款"), false);
  terms.overdueDailyRate = number(loan, "逾期日利率", QStringLiteral("贷款"), false);
  return terms;
}

// The save of 提前还贷 on plan[k], as LoanRecords writes it.
double settleRow(const LoanRateTerms& terms, std::vector<InterestAhead::Row>& plan, size_t k, const PlanReturn& ret) {
  InterestAhead::Row& r = plan[k];
  if (r.status == QStringLiteral("已还")) throw CalcInputError(QStringLiteral("该期次借款已还清！"));
  InstalmentState s;
  s.period = r.period;
  s.loanPrincipal = r.base;
  s.duePrincipal = r.principal;
  s.dueInterest = r.interest;
  s.paidPrincipal = r.paidPrincipal;
  s.paidInterest = r.paidInterest;
  s.status = r.status;
  s.start = r.start;
  s.due = r.due;
  s.interestAhead = InterestAhead::TakesInterestAhead(plan);
  if (const QString late = RepaymentCalc::EarlyDateRefusal(s, ret.date); !late.isEmpty()) throw CalcInputError(late);
  const RepaymentProposal p = RepaymentCalc::ProposeEarlyRepayment(terms, s, ret.date);
  if (!p.refusal.isEmpty()) throw CalcInputError(p.refusal);
  // The window takes no typing: the principal is the proposal's.
  if (!ret.whole && ret.principal > p.principal + 0.005) throw CalcInputError(QStringLiteral("归还本金不能大于未还本金！"));
  if (!ret.whole && ret.principal < p.principal - 0.005) throw CalcInputError(QStringLiteral("提前还贷必须按系统计算金额还款。"));
  // Even when the requested principal differs by less than half a cent, the proposal's principal
  // is the one applied.
  if (s.interestAhead) return InterestAhead::ApplyReturn(PlanBook::Loans, plan, k, p.principal, p.interest, ret.date, terms.rate);
  r.paidPrincipal = Money::round(r.paidPrincipal + p.principal);
  r.paidInterest = Money::round(r.paidInterest + p.interest);
  // On this path, any accepted return marks the row repaid in full.
  r.status = QStringLiteral("已还");
  // Interest the settlement did not charge is not owed.
  const double cut = std::max(0.0, Money::round(r.interest - r.paidInterest));
  r.interest = Money::round(r.interest - cut);
  return cut;
}

QJsonObject earlyRepayment(const QJsonObject& in) {
  if (IsPlanRequest(in)) {
    const LoanRateTerms terms = planTerms(in);
    return RunPlanReturns(in, PlanBook::Loans, QStringLiteral("贷款"),
                          [&terms](std::vector<InterestAhead::Row>& plan, size_t k, const PlanReturn& r) { return settleRow(terms, plan, k, r); });
  }
  const Request r = read(in, true);
  // The date is judged before the rate's ceiling, so a date refusal is the one reported when both
  // fail.
  if (const QString refusal = RepaymentCalc::EarlyDateRefusal(r.row, r.payDate); !refusal.isEmpty()) throw CalcInputError(refusal);
  if (!Money::withinCeiling(r.terms.rate, Money::kMaxRate)) throw CalcInputError(QStringLiteral("利率输入不合法！"));
  const RepaymentProposal p = RepaymentCalc::ProposeEarlyRepayment(r.terms, r.row, r.payDate);
  if (!p.refusal.isEmpty()) throw CalcInputError(p.refusal);
  return answer(p);
}

const CalcRegistration regRepayment("还款", &repayment);
const CalcRegistration regEarly("提前还贷", &earlyRepayment);
}  // namespace
