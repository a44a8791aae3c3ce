#pragma once
// Plans that take each period's interest ahead (等额本金 - 先付, 分期付息-先息), loans and financing
// alike. Each row after the prepaid one carries the interest of the period that begins on its due
// date, on the principal of the rows after it; the period its own dates span was paid by the row
// before. So principal returned before a row's due date earns no interest of its own and lowers the
// earlier open rows whose interest it was part of. The rules are functions of the plan's rows; the
// saves, the calculation tool and the upgrade apply them.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "app/data/PlanTables.h"

class Connection;

namespace InterestAhead {

// One plan row (PJ_Hdjh or PJ_Cjzfjh) as stored.
struct Row {
  int period = 0;
  double base = 0;  // 贷款本金 / 拆借本金
  double principal = 0, interest = 0, paidPrincipal = 0, paidInterest = 0;
  double lowered = 0;  // 提前支取减息 (financing)
  QString status;
  QDate start, due;
  QVariant id;  // 编号 when read from the database
};

// Whether a stored plan (rows in 期次 order) takes interest ahead, judged by its shape whatever its
// name: row 1 has no principal, was created paid with its interest, and is due on or before row 2's start.
bool TakesInterestAhead(const std::vector<Row>& plan);

// Whether a plan's stored name is one of the plans that take interest ahead (等额本金 - 先付,
// 分期付息-先息): the calculation tool's one-row requests have the name and no plan.
bool KindTakesInterestAhead(const QString& planName);

double OpenPrincipal(const Row& r);
double OpenInterest(const Row& r);

// The early settlement of `row` of such a plan on `date`, before its due date: its open principal
// with no interest; a row without open principal is refused with `refusal`.
struct EarlySettlement {
  double principal = 0;
  double openInterest = 0;  // what stays due on the due date
  QString refusal;
};
EarlySettlement ProposeEarly(PlanBook book, const Row& row);
// "该期利息于约定归还日期X到期，提前还贷不收取利息。" or the financing sentence.
QString InterestNotDueRefusal(PlanBook book, const QDate& due);
// The row's status after `principal` and `interest` are paid on it: settled only when both its open
// principal and its open interest are covered (within half a cent).
QString StatusAfter(PlanBook book, const Row& row, double principal, double interest);

// What a change does to one row: its interest from `before` to `after`.
struct Lowering {
  size_t index = 0;  // in the plan
  double before = 0, after = 0;
};
// Principal `amount` of plan[k] returned on `date`: each open row j < k due on `date` or later is
// charged on the principal of the rows after it still open, so its interest falls in proportion, to
// the cent, never below what was paid on it, never raised.
std::vector<Lowering> LoweringsForReturn(const std::vector<Row>& plan, size_t k, double amount, const QDate& date);
// The return applied to the rows in memory: plan[k] paid, the earlier rows lowered (lowered rows grow
// their `lowered`; one brought down to what was paid with its principal paid is settled). Returns the
// total the plan's interest fell by.
double ApplyReturn(PlanBook book, std::vector<Row>& plan, size_t k, double principal, double interest, const QDate& date);

// The upgrade's lowering of a plan stored before rows were charged on what is lent after their own
// principal: for a plan of the prepaid shape (at least three rows; row 1 without principal, created
// paid with its interest; the others carry principal), each open row after the prepaid one due after
// `today` and still charged a whole unit on the balance before its principal (`unitRate`: 利率/100)
// comes down to interest × (base − principal) ÷ base × (principal after it still open ÷ all of it).
std::vector<Lowering> OldPlanLowerings(const std::vector<Row>& plan, double unitRate, const QDate& today);

// ---- stored plans

// The document's plan rows in 期次 order.
std::vector<Row> ReadPlan(Connection& conn, PlanBook book, const QString& docNo);
// Whether the plan row `planId` belongs to a plan that takes interest ahead.
bool RowTakesInterestAhead(Connection& conn, PlanBook book, qint64 planId);
// In the caller's transaction: principal returned early on row `period` of the document lowers the
// earlier rows as LoweringsForReturn says, the document's 利息 falls by the same (a financing row's
// 提前支取减息 grows by it), and a row brought down to what was paid becomes settled. The row itself
// must already carry the payment. Returns "单号 期次 before -> after" per row changed.
QStringList LowerEarlierRows(Connection& conn, PlanBook book, const QString& docNo, int period, double principal, const QDate& date);
// Writes `lowerings` of the document's rows (read by ReadPlan) with the document's 利息; `forReturn`:
// they are for principal returned early, which a financing row keeps in 提前支取减息.
void WriteLowerings(Connection& conn, PlanBook book, const QString& docNo, const std::vector<Row>& plan,
                    const std::vector<Lowering>& lowerings, bool forReturn);

}  // namespace InterestAhead
