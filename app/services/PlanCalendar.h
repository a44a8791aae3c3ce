#pragma once
// The calendar of instalment plans, one for loans and financing alike. Every due date is counted
// from the plan's first date itself, never from the row before: a month end clipped to a shorter
// month comes back in the longer ones (2024-01-31, 02-29, 03-31, 04-30), so a plan ends on the
// day of the term that was agreed.
#include <QDate>
#include <QString>

namespace PlanCalendar {

// `from` plus `units` months (the day kept, clipped to a shorter month's end) or days.
QDate Add(const QDate& from, bool monthly, int units);

// The count of units a plan dialog opens on: the largest n with `start` plus n units not after
// `end` (not after the day after it when both ends bear interest), at least 1 and at most 999.
int TermCount(const QDate& start, const QDate& end, bool monthly, bool bothEnds);

// The term 起息日期 `start` to 止息日期 `end` holds, as 期限 shows it: the count of whole units from
// `start` (anchored months, or days) that ends exactly on `end`, or on the day after it when
// `dayAfter` (both ends bear interest and no plan has set 止息日期 to its last due date); 0 where no
// whole count fits.
int HeldTerm(const QDate& start, const QDate& end, bool monthly, bool dayAfter);
// The 止息日期 a term of `count` units from `start` gives: the inverse of HeldTerm, so that choosing
// the term 期限 shows leaves 止息日期 where it is.
QDate TermEnd(const QDate& start, int count, bool monthly, bool dayAfter);

// The plan dialogs' OK: a plan that starts on another day than 起息日期 `start`, or ends on another
// day than 止息日期 `end` (the day after it counts as it with both ends), is built only when the
// clerk answers Yes; No, the default, returns to the dialog. `firstLabel` is the dialog's date
// caption ("首次归还日期"), `plan` what it builds ("还款计划"); `last` the plan's last due date.
bool ConfirmSpan(const QString& firstLabel, const QString& plan, const QDate& first, const QDate& start, const QDate& last,
                 const QDate& end, bool bothEnds);

}  // namespace PlanCalendar
