// The financing calculations of the tool: "拆借计划" (a plan as the registration form builds it),
// "支付" (payment confirmation) and "提前支付" (early payment), keyed by the columns the windows write.
// "提前支付" with "计划" (the PJ_Cjzfjh rows) and "归还" in place of one row: the plan after the saves.
#include <QJsonArray>
#include <QJsonObject>

#include <limits>

#include "financing/FinancingCalc.h"
#include "platform/Clock.h"
#include "platform/Money.h"
#include "tools/CalcTool.h"

namespace {
// Converts a UTF-8 literal key to the QString that QJsonObject lookups need.
QString key(const char* k) { return QString::fromUtf8(k); }

// A number given as a JSON number or as the text of a box; `missing` when absent or empty.
double number(const QJsonObject& o, const char* k, const char* message, double missing) {
  const QJsonValue v = o.value(key(k));
  // Absent, null or blank text all count as missing. A negative `missing` marks the field as
  // required and throws `message`; any other value is returned as the default.
  if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty())) {
    if (missing < 0) throw CalcInputError(QString::fromUtf8(message));
    return missing;
  }
  // JSON numbers are taken as they are, with no range check. Text goes through `Money::parse`
  // after trimming. Anything else, such as a bool or an array, throws `message`.
  if (v.isDouble()) return v.toDouble();
  double d = 0;
  if (v.isString() && Money::parse(v.toString().trimmed(), &d)) return d;
  throw CalcInputError(QString::fromUtf8(message));
}

// An amount typed in a money box: as the box and the window's check take it (at most two decimals,
// within the ceiling), else the box's label + "输入不合法！". Negative amounts keep their own message.
double typedAmount(const QJsonObject& o, const char* k, double missing) {
  // The refusal is the key followed by the fixed suffix, e.g. "支付本金输入不合法！".
  const QString refusal = key(k) + QStringLiteral("输入不合法！");
  const double d = number(o, k, refusal.toUtf8().constData(), missing);
  // Negative values pass through untouched, so that `payment` can give its own negative-amount
  // message. Only non-negative amounts are checked against the ceiling and the two-decimal rule.
  if (d >= 0 && (!Money::withinCeiling(d) || !Money::hasAtMostPlaces(d))) throw CalcInputError(refusal);
  return d;
}

// A required date that fails to parse throws with the raw text quoted. An optional one comes back
// as an invalid QDate.
QDate date(const QJsonObject& o, const char* k, bool required = true) {
  const QString text = o.value(key(k)).toString();
  const QDate d = ParseDateText(text);
  if (required && !d.isValid()) throw CalcInputError(key(k) + QStringLiteral("不合法：\"") + text + QStringLiteral("\""));
  return d;
}

// Going through QVariant turns a JSON number into text as well, e.g. 5 becomes "5".
QString text(const QJsonObject& o, const char* k) { return o.value(key(k)).toVariant().toString(); }

QString kPaidWord() { return QStringLiteral("已付"); }

// An invalid date is written as JSON null rather than as text.
QJsonValue dateValue(const QDate& d) { return d.isValid() ? QJsonValue(DateText(d)) : QJsonValue(); }

QJsonObject financingPlan(const QJsonObject& in) {
  FinancingTerms t;
  t.客户名称 = text(in, "客户名称");
  t.业务经办 = text(in, "业务经办");
  // `missing` is -1, so a principal that is absent or blank is refused.
  t.本金 = number(in, "本金", "借款金额输入不合法！", -1);
  // Whole cents, as the amount box takes them.
  if (!Money::hasAtMostPlaces(t.本金)) throw CalcInputError(QStringLiteral("借款金额输入不合法！"));
  t.利率 = number(in, "利率", "利率输入不合法！", -1);
  // The commission ratio and the early-withdrawal rate default to 0 when not given.
  t.提成比例 = number(in, "提成比例", "提成比例输入不合法！", 0);
  t.提前支取利率 = number(in, "提前支取利率", "提前支取利率输入不合法！", 0);
  // The rate kind is only overwritten when the key is present; otherwise FinancingTerms keeps its
  // own default.
  if (in.contains(key("利率类别"))) t.利率类别 = text(in, "利率类别");
  // Both 1 and "1" turn this on; any other value, or none, turns it off.
  t.首尾计息 = in.value(key("首尾计息")).toVariant().toInt() == 1;
  t.登记日期 = date(in, "登记日期");
  t.起息日期 = date(in, "起息日期");
  t.止息日期 = date(in, "止息日期", false);
  // A negative button index means the plan name is unknown.
  const int button = PlanButtonOfName(text(in, "支付计划"));
  if (button < 0) throw CalcInputError(QStringLiteral("没有这种支付计划：") + text(in, "支付计划"));
  InstalmentOptions o;
  // The instalment fields are read, and required, only for instalment buttons. For other buttons,
  // `o` is passed with its defaults.
  if (IsInstalmentButton(button)) {
    // The cast truncates, e.g. 12.7 becomes 12. Only an absent or non-numeric value is refused
    // here.
    o.分期数 = static_cast<int>(number(in, "分期数", "分期数必须在1到999之间！", -1));
    const QString unit = text(in, "周期");
    if (unit != QStringLiteral("日") && unit != QStringLiteral("月")) throw CalcInputError(QStringLiteral("支付周期必须是“日”或“月”！"));
    o.unit = unit == QStringLiteral("日") ? QLatin1Char('D') : QLatin1Char('M');
    o.首次支付日期 = date(in, "首次支付日期");
  }
  FinancingPlan p;
  // The library's input error is rethrown as CalcInputError, so callers only have to catch one
  // error type, with the same message.
  try {
    p = BuildFinancingPlan(t, button, &o);
  } catch (const FinancingInputError& e) {
    throw CalcInputError(e.message());
  }
  QJsonObject out;
  out[key("支付计划")] = p.支付计划;
  out[key("利率类别")] = p.利率类别;
  out[key("止息日期")] = dateValue(p.止息日期);
  out[key("计息天数")] = p.计息天数;
  out[key("利息")] = p.利息;
  out[key("日利率")] = p.日利率;
  out[key("利率系数")] = p.利率系数;
  out[key("提前支取日利率")] = p.提前支取日利率;
  out[key("已付利息")] = p.已付利息;
  QJsonArray rows;
  for (const FinancingPlanRow& r : p.rows) {
    QJsonObject row;
    row[key("支付期次")] = r.支付期次;
    row[key("拆借本金")] = r.拆借本金;
    row[key("应付本金")] = r.应付本金;
    row[key("应付利息")] = r.应付利息;
    // A freshly built plan has no principal paid yet, so 0 is written rather than a value read
    // from the row.
    row[key("已付本金")] = 0;
    row[key("已付利息")] = r.已付利息;
    row[key("结算状态")] = r.结算状态;
    row[key("开始日期")] = dateValue(r.开始日期);
    row[key("约定支付日期")] = dateValue(r.约定支付日期);
    row[key("计息天数")] = r.计息天数;
    row[key("业务日期")] = dateValue(r.业务日期);
    rows.append(row);
  }
  out[key("计划行")] = rows;
  return out;
}

PlanRowState planRow(const QJsonObject& in) {
  const QJsonObject o = in.value(key("计划行")).toObject();
  // A missing "计划行" and an empty one are refused alike. Inside it, every amount defaults to 0 and
  // both dates are required.
  if (o.isEmpty()) throw CalcInputError(QStringLiteral("缺少计划行！"));
  PlanRowState r;
  // `toInt` yields 0 for text or for a missing period.
  r.支付期次 = o.value(key("支付期次")).toInt();
  r.应付本金 = number(o, "应付本金", "应付本金不合法！", 0);
  r.应付利息 = number(o, "应付利息", "应付利息不合法！", 0);
  r.已付本金 = number(o, "已付本金", "已付本金不合法！", 0);
  r.已付利息 = number(o, "已付利息", "已付利息不合法！", 0);
  r.提前支取扣款 = number(o, "提前支取扣款", "提前支取扣款不合法！", 0);
  r.结算状态 = text(o, "结算状态");
  r.开始日期 = date(o, "开始日期");
  r.约定支付日期 = date(o, "约定支付日期");
  r.计息天数 = o.value(key("计息天数")).toInt();
  r.拆借本金 = number(o, "拆借本金", "拆借本金不合法！", 0);
  r.提前支取减息 = number(o, "提前支取减息", "提前支取减息不合法！", 0);
  return r;
}

QJsonObject proposal(const PaymentProposal& p, bool early) {
  QJsonObject out;
  out[key("本金")] = p.本金;
  out[key("利息")] = p.利息;
  out[key("提前支取扣款")] = p.提前支取扣款;
  out[key("付款状态")] = p.付款状态;
  out[key("天数")] = p.天数;
  out[key("应付总额")] = p.应付总额;
  // Only the early proposal carries the daily interest figures, each rounded to two places.
  if (early) {
    out[key("日利息")] = Money::round(p.日利息, 2);
    out[key("提前支取日利息")] = Money::round(p.提前支取日利息, 2);
  }
  return out;
}

FinancingRates recordRates(const QJsonObject& r) {
  FinancingRates rec;
  // Principal and rate are required. The paid principal and the early-withdrawal rate default to
  // 0.
  rec.本金 = number(r, "本金", "借款金额输入不合法！", -1);
  rec.利率 = number(r, "利率", "利率输入不合法！", -1);
  rec.提前支取利率 = number(r, "提前支取利率", "提前支取利率输入不合法！", 0);
  rec.已付本金 = number(r, "已付本金", "已付本金不合法！", 0);
  // The principal is held to the default ceiling; both rates are held to `kMaxRate`.
  if (!Money::withinCeiling(rec.本金)) throw CalcInputError(QStringLiteral("借款金额输入不合法！"));
  if (!Money::withinCeiling(rec.利率, Money::kMaxRate)) throw CalcInputError(QStringLiteral("利率输入不合法！"));
  if (!Money::withinCeiling(rec.提前支取利率, Money::kMaxRate)) throw CalcInputError(QStringLiteral("提前支取利率输入不合法！"));
  if (r.contains(key("利率类别"))) rec.利率类别 = text(r, "利率类别");
  return rec;
}

// The save of 提前支取 on plan[k] with the proposal's interest and deduction, as PostFinancingPayment
// writes it.
double settleRow(FinancingRates& rec, std::vector<InterestAhead::Row>& plan, size_t k, const PlanReturn& ret) {
  // This is a reference into `plan`, so the writes below change the plan that RunPlanReturns is
  // walking.
  InterestAhead::Row& r = plan[k];
  if (r.status == kPaidWord()) throw CalcInputError(QStringLiteral("该期次拆借已付清！"));
  PlanRowState s;
  s.支付期次 = r.period;
  s.拆借本金 = r.base;
  s.应付本金 = r.principal;
  s.应付利息 = r.interest;
  s.已付本金 = r.paidPrincipal;
  s.已付利息 = r.paidInterest;
  s.提前支取减息 = r.lowered;
  s.结算状态 = r.status;
  s.开始日期 = r.start;
  s.约定支付日期 = r.due;
  // In a plan request, interest-ahead is judged from the whole plan. The single-row path in
  // `payment` has only the plan's name to go on.
  s.interestAhead = InterestAhead::TakesInterestAhead(plan);
  if (const QString late = FinancingEarlyDateRefusal(s, ret.date); !late.isEmpty()) throw CalcInputError(late);
  const PaymentProposal p = ProposeEarlyPayment(rec, s, ret.date);
  if (!p.refusal.isEmpty()) throw CalcInputError(p.refusal);
  // A whole return takes the proposal's full open principal. Otherwise the requested principal is
  // rounded to cents, e.g. 1000.004 becomes 1000.00.
  const double P = ret.whole ? p.本金 : Money::round(ret.principal, 2);
  // The half-cent slack absorbs rounding. With an open principal of 1000.00, a request of 1000.01
  // is refused.
  if (P > p.本金 + 0.005) throw CalcInputError(QStringLiteral("支付本金不能大于未付本金！"));
  // `rec` is shared by reference with the lambda in `payment`, so paid principal accumulates over
  // every return in one request.
  rec.已付本金 = Money::round(rec.已付本金 + P, 2);
  // Interest-ahead plans hand the whole update to ApplyReturn and return its result. The row
  // fields below are then left to it.
  if (s.interestAhead) return InterestAhead::ApplyReturn(PlanBook::Financing, plan, k, P, p.利息, ret.date, rec.利率);
  const PlanRowState after =
      PlanRowAfterEarlyPayment(rec, s, ret.date, P, p.利息, p.提前支取扣款, FinancingRowStatus(P, p.本金, p.利息, p.利息));
  // The returned value is how much the row's interest fell, e.g. 50.00 owed before and 30.00 after
  // returns 20.00.
  const double cut = Money::round(r.interest - after.应付利息, 2);
  r.interest = after.应付利息;
  r.paidPrincipal = after.已付本金;
  r.paidInterest = after.已付利息;
  r.lowered = after.提前支取减息;
  r.status = after.结算状态;
  return cut;
}

QJsonObject payment(const QJsonObject& in, bool early) {
  // The plan form ("计划" with "归还") is only taken for early payment; an on-time request always goes
  // through one row.
  if (early && IsPlanRequest(in)) {
    FinancingRates rec = recordRates(in.value(key("拆借")).toObject());
    return RunPlanReturns(in, PlanBook::Financing, key("拆借"),
                          [&rec](std::vector<InterestAhead::Row>& plan, size_t k, const PlanReturn& r) { return settleRow(rec, plan, k, r); });
  }
  PlanRowState row = planRow(in);
  const QDate when = date(in, "支付日期");
  // For early payment, the date refusal is checked before the general route refusal, so its
  // message takes precedence.
  if (early)
    if (const QString late = FinancingEarlyDateRefusal(row, when); !late.isEmpty()) throw CalcInputError(late);
  const QString refusal = PaymentRouteRefusal(row, when, early);
  if (!refusal.isEmpty()) throw CalcInputError(refusal);
  const QJsonObject r = in.value(key("拆借")).toObject();
  // The record's open principal bounds the row's; without the record the row's own counts.
  const auto recordOpen = [&] {
    return r.isEmpty() ? std::numeric_limits<double>::infinity()
                       : number(r, "本金", "借款金额输入不合法！", -1) - number(r, "已付本金", "已付本金不合法！", 0);
  };
  // `recordOpen` is evaluated only on the on-time path. A record that is present but has no
  // principal throws there, while an absent record leaves the row unbounded.
  if (!early) return proposal(ProposePayment(row, when, recordOpen()), false);
  // Early payment needs the record for its rates, so a missing record is refused here and not
  // defaulted.
  if (r.isEmpty()) throw CalcInputError(QStringLiteral("缺少拆借记录！"));
  const FinancingRates rec = recordRates(r);
  // One row has no plan to judge by: the plan's name stands in for its shape.
  row.interestAhead = InterestAhead::KindTakesInterestAhead(text(r, "支付计划"));
  const PaymentProposal p = ProposeEarlyPayment(rec, row, when);
  if (!p.refusal.isEmpty()) throw CalcInputError(p.refusal);
  QJsonObject out = proposal(p, true);
  // The amounts typed in the window, the proposal's where one is not given; with a principal or an
  // interest given, the row as the save leaves it.
  const double P = typedAmount(in, "支付本金", p.本金);
  const double I = typedAmount(in, "支付利息", p.利息);
  const double D = typedAmount(in, "扣除利息", p.提前支取扣款);
  // Negatives are checked only after all three amounts are read, so any negative typed amount
  // gives this one message.
  if (P < 0 || I < 0 || D < 0) throw CalcInputError(QStringLiteral("支付金额不能为负数！"));
  if (const QString refusal = FinancingEarlyPaymentRefusal(p, P, I, D); !refusal.isEmpty()) throw CalcInputError(refusal);
  // Typing only the deduction still returns just the proposal. The saved row is built only when a
  // principal or an interest is given.
  if (!in.contains(key("支付本金")) && !in.contains(key("支付利息"))) return out;
  // Full settlement of interest is judged against the period's interest plus its earlier unpaid
  // interest, not the period's interest alone.
  const PlanRowState after = PlanRowAfterEarlyPayment(rec, row, when, P, I, D, FinancingRowStatus(P, p.本金, I, p.利息 + p.未付利息));
  // The saved row starts as a copy of the input row, so fields the save does not touch pass
  // through unchanged.
  QJsonObject saved = in.value(key("计划行")).toObject();
  saved[key("应付利息")] = after.应付利息;
  saved[key("已付本金")] = after.已付本金;
  saved[key("已付利息")] = after.已付利息;
  saved[key("提前支取扣款")] = after.提前支取扣款;
  saved[key("提前支取减息")] = after.提前支取减息;
  saved[key("结算状态")] = after.结算状态;
  saved[key("支付日期")] = dateValue(when);
  out[key("保存后计划行")] = saved;
  return out;
}

QJsonObject payOnTime(const QJsonObject& in) { return payment(in, false); }
QJsonObject payEarly(const QJsonObject& in) { return payment(in, true); }

// These registrations sit at namespace scope, so each name is tied to its function at static
// initialisation.
const CalcRegistration regPlan("拆借计划", &financingPlan);
const CalcRegistration regPay("支付", &payOnTime);
const CalcRegistration regEarly("提前支付", &payEarly);
}  // namespace
