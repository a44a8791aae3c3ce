/*
 * Applies the rules for plans that take interest ahead, both to rows in memory and to the stored
 * plan tables. Pure functions over a vector of Row work out which earlier rows come down and by
 * how much (LoweringsForReturn, OldPlanLowerings), and ApplyReturn applies that in memory.
 * ReadPlan, WriteLowerings and LowerEarlierRows carry the same figures to and from the database
 * inside the caller's transaction. Amounts are rounded to the cent through Money::round and
 * compared with a half-cent tolerance, so stored figures that differ only by rounding count as
 * equal.
 */
#include "app/data/InterestAhead.h"

#include <algorithm>
#include <cmath>

#include "app/data/Database.h"
#include "platform/Clock.h"
#include "platform/Money.h"

namespace InterestAhead {
namespace {
// Tolerance for every money comparison here: figures within half a cent of each other count as
// equal.
constexpr double kHalfCent = 0.005;

// Accepts either of the two status literals, so it needs no PlanBook.
bool settled(const Row& r) { return r.status == QStringLiteral("已还") || r.status == QStringLiteral("已付"); }

// The principal of the rows after `j` still open.
double openAfter(const std::vector<Row>& plan, size_t j) {
  double sum = 0;
  // Rows at or before j are never counted, and a fully paid row adds nothing because OpenPrincipal
  // never goes below zero.
  for (size_t i = j + 1; i < plan.size(); ++i) sum += OpenPrincipal(plan[i]);
  return Money::round(sum, 2);
}

QString settledWord(PlanBook book) { return QString::fromUtf8(PlanColumnsOf(book).settled); }

// What the builder charges for one unit on `principal` (利率 × principal ÷ 100), rounded to `digits`.
double unitCharge(double rate, double principal, int digits) { return Money::round(rate * principal / 100, digits); }

// Row j brought down to one unit's charge on `lentAfter`, to the cent: only when lower than now,
// never below what was paid on it.
void lowerTo(const std::vector<Row>& plan, size_t j, double rate, double lentAfter, std::vector<Lowering>& out) {
  const Row& r = plan[j];
  // Example: 利率 0.5 on 6000 lent after the row gives 30.00. A row charged 50.00 with nothing paid
  // goes to 30.00, but with 40.00 already paid it stops at 40.00. A charge already at or under the
  // figure stays.
  const double lowered = std::min(r.interest, std::max(unitCharge(rate, lentAfter, 2), Money::round(r.paidInterest, 2)));
  // Only a drop of more than half a cent is recorded, so rounding noise yields no Lowering.
  if (lowered < r.interest - kHalfCent) out.push_back({j, r.interest, lowered});
}
}  // namespace

// Whitespace-only text counts as empty, as NULL does.
bool NeverPaidThroughPayment(const QVariant& paidOn) { return paidOn.isNull() || paidOn.toString().trimmed().isEmpty(); }

bool KindTakesInterestAhead(const QString& planName) {
  // Spaces are removed first, so a name stored as "等额本金 - 先付" matches the compact form compared
  // here.
  const QString n = QString(planName).remove(QLatin1Char(' '));
  return n == QStringLiteral("等额本金-先付") || n == QStringLiteral("分期付息-先息") || n == QStringLiteral("一次性先付利息");
}

double OpenPrincipal(const Row& r) { return std::max(0.0, Money::round(r.principal - r.paidPrincipal, 2)); }
double OpenInterest(const Row& r) { return std::max(0.0, Money::round(r.interest - r.paidInterest, 2)); }

bool TakesInterestAhead(const std::vector<Row>& plan) {
  // A one-row plan has no row after the prepaid one to charge, so it never counts.
  if (plan.size() < 2) return false;
  const Row& first = plan[0];
  // Row 1 must be settled, untouched by any payment, and carry no principal. Its interest must
  // also be paid, each within half a cent.
  return settled(first) && NeverPaidThroughPayment(first.paidOn) && std::abs(first.principal) <= kHalfCent &&
         std::abs(first.paidPrincipal) <= kHalfCent && first.paidInterest >= first.interest - kHalfCent;
}

QString InterestNotDueRefusal(PlanBook book, const QDate& due) {
  return book == PlanBook::Loans ? QStringLiteral("该期利息于约定归还日期%1到期，提前还贷不收取利息。").arg(DateText(due))
                                 : QStringLiteral("该期利息于约定支付日期%1到期，提前支取不支付利息。").arg(DateText(due));
}

EarlySettlement ProposeEarly(PlanBook book, const Row& row) {
  EarlySettlement s;
  s.principal = OpenPrincipal(row);
  s.openInterest = OpenInterest(row);
  // Its interest falls due on the due date; there is nothing to settle before it.
  if (s.principal <= kHalfCent) s.refusal = InterestNotDueRefusal(book, row.due);
  return s;
}

QString StatusAfter(PlanBook book, const Row& row, double principal, double interest) {
  // Compared with what was open before this payment, so the caller passes amounts not yet added to
  // the row.
  const bool done = principal >= OpenPrincipal(row) - kHalfCent && interest >= OpenInterest(row) - kHalfCent;
  return QString::fromUtf8(done ? PlanColumnsOf(book).settled : PlanColumnsOf(book).partly);
}

std::vector<Lowering> LoweringsForReturn(const std::vector<Row>& plan, size_t k, double amount, const QDate& date, double rate) {
  std::vector<Lowering> out;
  // An out-of-range k, or a principal of half a cent or less, lowers nothing.
  if (k >= plan.size() || amount <= kHalfCent) return out;
  for (size_t j = 0; j < k; ++j) {
    const Row& r = plan[j];
    // Only open rows before k with a valid due date on or after `date` qualify. An invalid `date`
    // lets every open dated row through.
    if (settled(r) || !r.due.isValid() || (date.isValid() && r.due < date)) continue;
    // openAfter still counts plan[k]'s open principal as it was before this return, so the amount
    // is subtracted once. Example: 10000 open after row j with 4000 returned leaves 6000, clamped
    // at zero when more is returned than is open.
    lowerTo(plan, j, rate, std::max(0.0, Money::round(openAfter(plan, j) - amount, 2)), out);
  }
  return out;
}

namespace {
void applyLowerings(PlanBook book, std::vector<Row>& plan, const std::vector<Lowering>& lowerings) {
  for (const Lowering& l : lowerings) {
    Row& r = plan[l.index];
    // `lowered` accumulates each cut, so repeated returns on one row add up.
    r.lowered = Money::round(r.lowered + l.before - l.after, 2);
    r.interest = l.after;
    // A row becomes settled only when its principal is paid and its reduced interest is covered by
    // what was paid.
    if (OpenPrincipal(r) <= kHalfCent && r.interest <= r.paidInterest + kHalfCent) r.status = settledWord(book);
  }
}
}  // namespace

double ApplyReturn(PlanBook book, std::vector<Row>& plan, size_t k, double principal, double interest, const QDate& date, double rate) {
  // Lowerings and plan[k]'s status are worked out before the row takes the payment. Reversing the
  // order would subtract the returned principal twice and judge the status against amounts already
  // reduced.
  const std::vector<Lowering> lowerings = LoweringsForReturn(plan, k, principal, date, rate);
  Row& r = plan[k];
  r.status = StatusAfter(book, r, principal, interest);
  r.paidPrincipal = Money::round(r.paidPrincipal + principal, 2);
  r.paidInterest = Money::round(r.paidInterest + interest, 2);
  applyLowerings(book, plan, lowerings);
  double cut = 0;
  for (const Lowering& l : lowerings) cut += l.before - l.after;
  return Money::round(cut, 2);
}

std::vector<Lowering> OldPlanLowerings(PlanBook book, const std::vector<Row>& plan, double rate, const QDate& today) {
  std::vector<Lowering> out;
  if (!TakesInterestAhead(plan)) return out;
  // Any later row without principal means the plan is not of the old shape, so nothing is lowered.
  for (size_t i = 1; i < plan.size(); ++i)
    if (plan[i].principal <= kHalfCent) return out;
  // The builders before charged a row the whole unit on the balance before its own principal
  // (financing in whole units); a row still charged exactly that, where what is lent after it gives
  // another figure, shows a plan of theirs. Today's builder never charges it.
  const int digits = book == PlanBook::Financing ? 0 : 2;
  // The plan counts as old when some open row after the prepaid one is still charged the whole
  // unit on its base, and base minus its own principal would give a different figure. Where the
  // two figures coincide, the row proves nothing.
  const bool old = std::any_of(plan.begin() + 1, plan.end(), [&](const Row& r) {
    if (settled(r)) return false;
    const double before = unitCharge(rate, r.base, digits);
    return std::abs(r.interest - before) <= kHalfCent && std::abs(before - unitCharge(rate, r.base - r.principal, digits)) > kHalfCent;
  });
  if (!old) return out;
  for (size_t j = 1; j < plan.size(); ++j) {
    const Row& r = plan[j];
    // Unlike a return, a row due today or earlier keeps its charge. Nothing is subtracted from
    // what is open after the row.
    if (settled(r) || !r.due.isValid() || r.due <= today) continue;
    lowerTo(plan, j, rate, openAfter(plan, j), out);
  }
  return out;
}

// ---- stored plans

std::vector<Row> ReadPlan(Connection& conn, PlanBook book, const QString& docNo) {
  const PlanColumns t = PlanColumnsOf(book);
  // Loans have no 提前支取减息 column; a literal 0 keeps the column positions the same for both books.
  const QString lowered = book == PlanBook::Financing ? QStringLiteral("coalesce(提前支取减息,0)") : QStringLiteral("0");
  // Rows come ordered by period and then 编号. TakesInterestAhead's test of the first row and the
  // index-based lowerings rely on this order.
  const QueryResult q = conn.query(
      QStringLiteral("select 编号,%1,coalesce(%2,0),coalesce(%3,0),coalesce(%4,0),coalesce(%5,0),coalesce(%6,0),%7,%8,%9,%10,%11 "
                     "from %12 where 单号=? order by %1,编号")
          .arg(QString::fromUtf8(t.number), QString::fromUtf8(t.base), QString::fromUtf8(t.principal), QString::fromUtf8(t.interest),
               QString::fromUtf8(t.paidPrincipal), QString::fromUtf8(t.paidInterest), lowered, QString::fromUtf8(t.status),
               QString::fromUtf8(t.start), QString::fromUtf8(t.due), QString::fromUtf8(t.paidOn))
          .arg(QString::fromUtf8(t.table)),
      {docNo});
  std::vector<Row> plan;
  for (const QVariantList& v : q.rows) {
    Row r;
    r.id = v[0];
    r.period = v[1].toInt();
    r.base = v[2].toDouble();
    r.principal = v[3].toDouble();
    r.interest = v[4].toDouble();
    r.paidPrincipal = v[5].toDouble();
    r.paidInterest = v[6].toDouble();
    r.lowered = v[7].toDouble();
    r.status = v[8].toString();
    r.start = ParseDateText(v[9].toString());
    r.due = ParseDateText(v[10].toString());
    r.paidOn = v[11].toString();
    plan.push_back(r);
  }
  return plan;
}

bool RowTakesInterestAhead(Connection& conn, PlanBook book, qint64 planId) {
  const PlanColumns t = PlanColumnsOf(book);
  const QueryResult q = conn.query(QStringLiteral("select 单号 from %1 where 编号=?").arg(QString::fromUtf8(t.table)), {planId});
  // An unknown planId gives false; otherwise the whole plan of the row's document is read and
  // judged.
  return !q.rows.empty() && TakesInterestAhead(ReadPlan(conn, book, q.rows.front()[0].toString()));
}

void WriteLowerings(Connection& conn, PlanBook book, const QString& docNo, const std::vector<Row>& plan,
                    const std::vector<Lowering>& lowerings, bool forReturn) {
  if (lowerings.empty()) return;
  const PlanColumns t = PlanColumnsOf(book);
  // Lowerings are applied to a copy only to get each row's new status; the caller's rows are left
  // as they were.
  std::vector<Row> after = plan;
  applyLowerings(book, after, lowerings);
  double cut = 0;
  for (const Lowering& l : lowerings) {
    const Row& r = after[l.index];
    const double less = Money::round(l.before - l.after, 2);
    cut += less;
    // Only financing rows record the cut in 提前支取减息, and only for a return; the upgrade's lowerings
    // change the interest alone.
    if (book == PlanBook::Financing)
      conn.Execute(QStringLiteral("update PJ_Cjzfjh set 应付利息=?,提前支取减息=round(coalesce(提前支取减息,0)+?,2),结算状态=? where 编号=?"),
                   {l.after, forReturn ? less : 0.0, r.status, r.id});
    else
      conn.Execute(QStringLiteral("update PJ_Hdjh set 应还利息=?,归还状态=? where 编号=?"), {l.after, r.status, r.id});
  }
  // The document's 利息 falls by the sum of the rounded cuts, in one update.
  conn.Execute(QStringLiteral("update %1 set 利息=round(coalesce(利息,0)-?,2) where 单号=?").arg(QString::fromUtf8(t.document)),
               {Money::round(cut, 2), docNo});
  // A row brought down to what was paid on it may have been the last one open.
  conn.Execute(QStringLiteral("update %1 set 结算状态=? where 单号=? and not exists (select 1 from %2 where 单号=? and coalesce(%3,'')<>?)")
                   .arg(QString::fromUtf8(t.document), QString::fromUtf8(t.table), QString::fromUtf8(t.status)),
               {QStringLiteral("已完结"), docNo, docNo, QString::fromUtf8(t.settled)});
}

QStringList LowerEarlierRows(Connection& conn, PlanBook book, const QString& docNo, int period, double principal, const QDate& date) {
  const PlanColumns t = PlanColumnsOf(book);
  std::vector<Row> plan = ReadPlan(conn, book, docNo);
  QStringList changed;
  if (!TakesInterestAhead(plan)) return changed;
  // With duplicate periods the first matching row is used; a period not in the plan changes
  // nothing.
  const auto k = std::find_if(plan.begin(), plan.end(), [period](const Row& r) { return r.period == period; });
  if (k == plan.end()) return changed;
  // The row already carries this payment: the lowering is judged on the principal open before it.
  k->paidPrincipal = Money::round(k->paidPrincipal - principal, 2);
  // A missing 利率 reads as 0, which makes each new charge zero, so qualifying rows come down to
  // what was paid on them.
  const QVariant rate = conn.scalar(QStringLiteral("select coalesce(利率,0) from %1 where 单号=?").arg(QString::fromUtf8(t.document)), {docNo});
  const std::vector<Lowering> lowerings = LoweringsForReturn(plan, static_cast<size_t>(k - plan.begin()), principal, date, rate.toDouble());
  WriteLowerings(conn, book, docNo, plan, lowerings, true);
  // One line per changed row, with amounts as Money::format writes them.
  for (const Lowering& l : lowerings)
    changed << QStringLiteral("%1 %2 %3 -> %4").arg(docNo).arg(plan[l.index].period).arg(Money::format(l.before), Money::format(l.after));
  return changed;
}

}  // namespace InterestAhead
