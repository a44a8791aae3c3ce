#pragma once
// Plans that take each period's interest ahead (等额本金 - 先付, 分期付息-先息, 一次性先付利息), loans
// and financing alike. Each row after the prepaid one carries the interest of the period that begins
// on its due date, on the principal of the rows after it; the period its own dates span was paid by
// the row before. So principal returned before a row's due date earns no interest of its own and
// lowers the earlier open rows whose interest it was part of. The rules are functions of the plan's
// rows; the saves, the calculation tool and the upgrade apply them.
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
  QString paidOn;  // 归还日期 / 支付日期 as stored: empty on a row no payment touched
  QVariant id;     // 编号 when read from the database
};

// Whether a row was never paid through a payment: its date of payment (归还日期 / 支付日期) is NULL or
// '', as every registration writes it; only payments fill it.
bool NeverPaidThroughPayment(const QVariant& paidOn);

// Whether a stored plan (rows in 期次 order) takes interest ahead, judged by what was recorded
// whatever its name: at least two rows, and row 1 without principal, settled with its interest at
// registration (never through a payment).
bool TakesInterestAhead(const std::vector<Row>& plan);

// Whether a plan's stored name is one of the plans that take interest ahead (等额本金 - 先付,
// 分期付息-先息, 一次性先付利息): the calculation tool's one-row requests have the name and no plan.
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
// charged what the plan's builder charges for one unit (`rate`: the plan's 利率, per month or per day
// as its rows run) on the principal of the rows after it still open, to the cent, when that is lower
// than now and never below what was paid on it. Computed afresh from the principal, so several
// returns give what one return of the same principal gives.
std::vector<Lowering> LoweringsForReturn(const std::vector<Row>& plan, size_t k, double amount, const QDate& date, double rate);
// The return applied to the rows in memory: plan[k] paid, the earlier rows lowered (lowered rows grow
// their `lowered`; one brought down to what was paid with its principal paid is settled). Returns the
// total the plan's interest fell by.
double ApplyReturn(PlanBook book, std::vector<Row>& plan, size_t k, double principal, double interest, const QDate& date, double rate);

// The upgrade's lowering of a plan the builders before stored, charging each row a whole unit on the
// balance before its own principal. Such a plan takes interest ahead, has its other rows carrying
// principal, and at least one of its open rows after the prepaid one still charged exactly that (to
// the cent for loans, in whole units for financing) where what is lent after the row, rounded the
// same way, gives another figure; any other plan (one built since) gets nothing. Its open rows due
// after `today` come down as LoweringsForReturn brings them down.
std::vector<Lowering> OldPlanLowerings(PlanBook book, const std::vector<Row>& plan, double rate, const QDate& today);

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
