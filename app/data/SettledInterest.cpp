/*
 * Finds plan rows whose planned interest is more than what is owed and lowers them, together with
 * their document's total 利息. There are three kinds: settled rows planned above what was paid, open
 * financing rows with principal returned early, and stored plans of the prepaid shape (through
 * InterestAhead). Each kind is found by reads into a list and written afterwards by its own
 * lowering function. CorrectOldData gathers every finding and its change line before the first
 * write, so `beforeChange` runs once and only when something will change. LowerUnchargedInterest
 * finds and writes in one call, for the caller's condition.
 */
#include "app/data/SettledInterest.h"

#include "app/data/Database.h"
#include "app/data/InterestAhead.h"
#include "platform/Clock.h"
#include "platform/Money.h"

#include <QMap>

#include <algorithm>
#include <vector>

namespace {
QString money(double v) { return QString::number(v, 'f', 2); }

// One settled row to lower. `amount` is the planned interest less the paid interest, in cents, and
// `line` is "单号 期次 amount".
struct Uncharged {
  QVariant id, docNo;
  double amount;
  QString line;
};

// `params` is taken by value so the settled status can be appended last: the caller's `where`
// comes before `status=?` in the text, so its placeholders must come first. Gaps of half a cent or
// less are ignored, and rows come out by document and instalment.
std::vector<Uncharged> findUncharged(Connection& conn, const PlanColumns& t, const QString& where, QVariantList params) {
  params << QString::fromUtf8(t.settled);
  const QueryResult rows = conn.query(QStringLiteral("select 编号,单号,%1,coalesce(%2,0)-coalesce(%3,0) from %4 where (%5) and %6=? "
                                                     "and coalesce(%3,0) < coalesce(%2,0)-0.005 order by 单号,%1,编号")
                                          .arg(QString::fromUtf8(t.number), QString::fromUtf8(t.interest), QString::fromUtf8(t.paidInterest),
                                               QString::fromUtf8(t.table), where, QString::fromUtf8(t.status)),
                                      params);
  std::vector<Uncharged> out;
  for (const QVariantList& r : rows.rows) {
    // Rounds to cents, e.g. a gap of 12.3449 becomes 1234.49, then 1234, then 12.34.
    const double amount = qRound64(r[3].toDouble() * 100) / 100.0;
    out.push_back({r[0], r[1], amount, QStringLiteral("%1 %2 %3").arg(r[1].toString(), r[2].toString(), money(amount))});
  }
  return out;
}

void lower(Connection& conn, const PlanColumns& t, const std::vector<Uncharged>& rows) {
  for (const Uncharged& u : rows) {
    // The planned interest becomes the paid interest, and the document loses the same rounded
    // amount. Example: 50 planned and 30 paid gives 20, so a document total of 500 becomes 480.
    // Several rows of one document each subtract their own amount.
    conn.Execute(QStringLiteral("update %1 set %2=coalesce(%3,0) where 编号=?").arg(QString::fromUtf8(t.table), QString::fromUtf8(t.interest),
                                                                                  QString::fromUtf8(t.paidInterest)),
                 {u.id});
    conn.Execute(QStringLiteral("update %1 set 利息=round(coalesce(利息,0)-?,2) where 单号=?").arg(QString::fromUtf8(t.document)),
                 {u.amount, u.docNo});
  }
}
}  // namespace

// Nothing is written when `where` selects no such row, and the returned lines match the rows
// written one for one.
QStringList LowerUnchargedInterest(Connection& conn, PlanBook book, const QString& where, const QVariantList& params) {
  const PlanColumns t = PlanColumnsOf(book);
  const std::vector<Uncharged> rows = findUncharged(conn, t, where, params);
  lower(conn, t, rows);
  QStringList changed;
  for (const Uncharged& u : rows) changed << u.line;
  return changed;
}

// Example: 0.05 a day gives 0.0005, and 1.5 a month gives 1.5 / 100 / 30 = 0.0005 as well.
double FinancingDailyFraction(double rate, const QString& rateKind) {
  return rateKind == QStringLiteral("日") ? rate / 100 : rate / 100 / 30;
}

double InterestLeftAfterEarlyReturn(const EarlyReturnRow& row, double paidInterest, double principal, const QDate& paidOn,
                                    double dailyFraction) {
  double cut = 0;
  // Returned on or before the start and before the due date. Example: base 10000, principal 2000,
  // interest 80, loweredBefore 20 gives a cut of 2000 / 10000 × 100 = 20.
  if (row.start.isValid() && paidOn.isValid() && paidOn <= row.start && paidOn < row.due) {
    // Back before the period began: none of the period's interest was earned on it.
    if (row.base > 0.005) cut = Money::round(principal / row.base * (row.interest + row.loweredBefore), 2);
  } else {
    // Days are clamped at zero, so a return on or after the due date cuts nothing, and a missing
    // date counts as 0 days. Example: 2000 × 10 days × 0.0005 = 10.
    const qint64 days = paidOn.isValid() && row.due.isValid() ? std::max<qint64>(0, paidOn.daysTo(row.due)) : 0;
    cut = Money::round(principal * static_cast<double>(days) * dailyFraction, 2);
  }
  // The result is held between the paid interest and the current interest. Example: interest 80
  // with a cut of 10 leaves 70, but a paid interest of 75 keeps it at 75.
  const double left = std::max(Money::round(row.interest - std::max(0.0, cut), 2), Money::round(paidInterest, 2));
  return std::min(row.interest, left);
}

namespace {
// Open financing rows with principal returned early whose interest no save lowered for it.
struct EarlyReturned {
  QVariant id, docNo;
  double planned, left;
  QString line;
};

// Only partly paid rows with principal paid and nothing yet in 提前支取减息 are read; the loop then
// keeps those paid before their due date.
std::vector<EarlyReturned> findEarlyReturned(Connection& conn) {
  const QueryResult rows = conn.query(
      QStringLiteral("select h.编号,h.单号,h.支付期次,coalesce(h.应付利息,0),coalesce(h.已付利息,0),coalesce(h.已付本金,0),h.支付日期,"
                     "h.开始日期,h.约定支付日期,coalesce(d.利率,0),d.利率类别,coalesce(h.拆借本金,0),coalesce(h.应付本金,0) "
                     "from PJ_Cjzfjh h join PJ_Cjjl d on d.单号=h.单号 "
                     "where h.结算状态=? and coalesce(h.已付本金,0)>0.005 and coalesce(h.提前支取减息,0)=0 order by h.单号,h.支付期次,h.编号"),
      {QStringLiteral("支付部分")});
  std::vector<EarlyReturned> out;
  // Caches each document's answer so ReadPlan runs once per document. Documents whose plan takes
  // interest ahead are skipped here.
  QMap<QString, bool> ahead;  // by document: its plan takes interest ahead (its returns lower other rows)
  for (const QVariantList& r : rows.rows) {
    const QDate paidOn = ParseDateText(r[6].toString()), due = ParseDateText(r[8].toString());
    if (!paidOn.isValid() || !due.isValid() || paidOn >= due) continue;
    const QString docNo = r[1].toString();
    if (!ahead.contains(docNo)) ahead[docNo] = InterestAhead::TakesInterestAhead(InterestAhead::ReadPlan(conn, PlanBook::Financing, docNo));
    if (ahead.value(docNo)) continue;
    const double planned = r[3].toDouble();
    // Nothing was taken off these rows before (提前支取减息 0): what they plan is what they planned.
    const EarlyReturnRow row{planned, 0, std::max(r[11].toDouble(), r[12].toDouble()), ParseDateText(r[7].toString()), due};
    const double left =
        InterestLeftAfterEarlyReturn(row, r[4].toDouble(), r[5].toDouble(), paidOn, FinancingDailyFraction(r[9].toDouble(), r[10].toString()));
    // Rows whose interest would not come down by more than half a cent are left alone.
    if (left > planned - 0.005) continue;
    out.push_back({r[0], r[1], planned, left,
                   QStringLiteral("%1 %2 %3 -> %4").arg(r[1].toString(), r[2].toString(), money(planned), money(left))});
  }
  return out;
}

void lowerEarlyReturned(Connection& conn, const std::vector<EarlyReturned>& rows) {
  for (const EarlyReturned& e : rows) {
    // The cut is added to 提前支取减息, which makes the row fail the query's 提前支取减息 = 0 test, so a
    // second run does not lower it again.
    const double cut = Money::round(e.planned - e.left, 2);
    conn.Execute(QStringLiteral("update PJ_Cjzfjh set 应付利息=?, 提前支取减息=round(coalesce(提前支取减息,0)+?,2) where 编号=?"),
                 {e.left, cut, e.id});
    conn.Execute(QStringLiteral("update PJ_Cjjl set 利息=round(coalesce(利息,0)-?,2) where 单号=?"), {cut, e.docNo});
  }
}
}  // namespace

namespace {
// Stored plans of the prepaid shape whose open rows are still charged on the balance before their
// own principal.
struct OldPlan {
  PlanBook book;
  QString docNo;
  std::vector<InterestAhead::Row> plan;
  std::vector<InterestAhead::Lowering> lowerings;
};

// Selects documents that have a settled instalment 1 with zero principal and a row not yet settled
// that is due after `today`. The document's rate is passed on to OldPlanLowerings.
std::vector<OldPlan> findOldPlans(Connection& conn, PlanBook book, const QDate& today) {
  const PlanColumns t = PlanColumnsOf(book);
  const QueryResult docs = conn.query(
      QStringLiteral("select d.单号,coalesce(d.利率,0) from %1 d where exists (select 1 from %2 h where h.单号=d.单号 and h.%3=1 "
                     "and abs(coalesce(h.%4,0))<0.005 and h.%5=?) and exists (select 1 from %2 h where h.单号=d.单号 and "
                     "coalesce(h.%5,'')<>? and h.%6>?) order by d.单号")
          .arg(QString::fromUtf8(t.document), QString::fromUtf8(t.table), QString::fromUtf8(t.number), QString::fromUtf8(t.principal),
               QString::fromUtf8(t.status), QString::fromUtf8(t.due)),
      {QString::fromUtf8(t.settled), QString::fromUtf8(t.settled), DateText(today)});
  std::vector<OldPlan> out;
  for (const QVariantList& d : docs.rows) {
    OldPlan p{book, d[0].toString(), InterestAhead::ReadPlan(conn, book, d[0].toString()), {}};
    p.lowerings = InterestAhead::OldPlanLowerings(book, p.plan, d[1].toDouble(), today);
    // Plans with nothing to lower are dropped, so they add no lines and no writes.
    if (!p.lowerings.empty()) out.push_back(std::move(p));
  }
  return out;
}
}  // namespace

QStringList CorrectOldData(Connection& conn, bool lowerOldPlans, const std::function<void()>& beforeChange) {
  QStringList changed;
  const struct {
    const char* table;
    const char* owners;  // the documents a row must belong to
  } orphanTables[] = {{"PJ_Hdjh", "select 单号 from PJ_Dkjl"},
                      {"PJ_Cjzfjh", "select 单号 from PJ_Cjjl"},
                      {"PJ_DkFj", "select 单号 from PJ_Dkjl union select 单号 from PJ_Cjjl"}};
  QStringList deletes;
  for (const auto& o : orphanTables) {
    // Rows with a null 单号 are caught as well; they are listed under an empty document number
    // through coalesce.
    const QString cond = QStringLiteral(" where 单号 is null or 单号 not in (%1)").arg(QString::fromUtf8(o.owners));
    const QueryResult docs = conn.query(
        QStringLiteral("select coalesce(单号,''),count(*) from %1%2 group by 单号 order by 单号").arg(QString::fromUtf8(o.table), cond));
    if (docs.rows.empty()) continue;
    for (const QVariantList& r : docs.rows)
      changed << QStringLiteral("removed %1 row(s) of %2 without a document: %3").arg(r[1].toString(), QString::fromUtf8(o.table), r[0].toString());
    // The delete is only kept here and runs after every finding, so no read sees a half-cleaned
    // database.
    deletes << QStringLiteral("delete from %1%2").arg(QString::fromUtf8(o.table), cond);
  }
  // Each list is kept with its book's columns so that `lower` can write it later with the right
  // table names.
  std::vector<std::pair<PlanColumns, std::vector<Uncharged>>> uncharged;
  for (PlanBook book : {PlanBook::Loans, PlanBook::Financing}) {
    const PlanColumns t = PlanColumnsOf(book);
    uncharged.emplace_back(t, findUncharged(conn, t, QStringLiteral("1=1"), {}));
    for (const Uncharged& u : uncharged.back().second)
      changed << QStringLiteral("planned interest lowered to the paid on %1: %2").arg(QString::fromUtf8(t.table), u.line);
  }
  const std::vector<EarlyReturned> early = findEarlyReturned(conn);
  for (const EarlyReturned& e : early)
    changed << QStringLiteral("planned interest lowered for principal returned early on PJ_Cjzfjh: %1").arg(e.line);
  std::vector<OldPlan> oldPlans;
  if (lowerOldPlans)
    for (PlanBook book : {PlanBook::Loans, PlanBook::Financing})
      for (OldPlan& p : findOldPlans(conn, book, Clock::today())) oldPlans.push_back(std::move(p));
  for (const OldPlan& p : oldPlans)
    for (const InterestAhead::Lowering& l : p.lowerings)
      changed << QStringLiteral("interest ahead lowered to what is still lent on %1: %2 %3 %4 -> %5")
                     .arg(QString::fromUtf8(PlanColumnsOf(p.book).table), p.docNo)
                     .arg(p.plan[l.index].period)
                     .arg(money(l.before), money(l.after));
  // Every finding is complete by this point. When there are none, nothing runs, not even
  // `beforeChange`. Otherwise it runs once, before the deletes and lowerings that follow in a
  // fixed order.
  if (changed.isEmpty()) return changed;
  if (beforeChange) beforeChange();
  for (const QString& sql : deletes) conn.Execute(sql);
  for (const auto& [t, rows] : uncharged) lower(conn, t, rows);
  lowerEarlyReturned(conn, early);
  for (const OldPlan& p : oldPlans) InterestAhead::WriteLowerings(conn, p.book, p.docNo, p.plan, p.lowerings, false);
  return changed;
}
