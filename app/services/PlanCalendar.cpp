/*
 * Converts between a plan's start and end dates and a count of monthly or daily terms, and asks
 * the user to confirm when a generated plan's span differs from the entered dates. All term
 * arithmetic goes through Add, so month ends follow QDate::addMonths, which clamps to the last day
 * of a shorter month.
 */
#include "app/services/PlanCalendar.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace PlanCalendar {

QDate Add(const QDate& from, bool monthly, int units) { return monthly ? from.addMonths(units) : from.addDays(units); }

int TermCount(const QDate& start, const QDate& end, bool monthly, bool bothEnds) {
  constexpr int kMost = 999;
  // Invalid dates give one term, the smallest count ever returned.
  if (!start.isValid() || !end.isValid()) return 1;
  // With both ends counted the form ends the term a day early; the plan runs to the day after.
  const QDate last = bothEnds ? end.addDays(1) : end;
  int n = monthly ? (last.year() - start.year()) * 12 + last.month() - start.month() : static_cast<int>(start.daysTo(last));
  n = std::min(n, kMost + 1);
  while (n > 0 && Add(start, monthly, n) > last) --n;
  return std::clamp(n, 1, kMost);
}

int HeldTerm(const QDate& start, const QDate& end, bool monthly, bool dayAfter) {
  if (!start.isValid() || !end.isValid()) return 0;
  const QDate last = dayAfter ? end.addDays(1) : end;
  const qint64 n = monthly ? qint64(last.year() - start.year()) * 12 + last.month() - start.month() : start.daysTo(last);
  // A count only when that many terms land exactly on the end; 0 otherwise, including an end on or
  // before the start.
  return n > 0 && Add(start, monthly, int(n)) == last ? int(n) : 0;
}

QDate TermEnd(const QDate& start, int count, bool monthly, bool dayAfter) {
  const QDate last = Add(start, monthly, count);
  return dayAfter ? last.addDays(-1) : last;
}

bool ConfirmSpan(const QString& firstLabel, const QString& plan, const QDate& first, const QDate& start, const QDate& last,
                 const QDate& end, bool bothEnds) {
  QString question;
  if (first != start)
    question = firstLabel + DateText(first) + QStringLiteral("与起息日期") + DateText(start) + QStringLiteral("不同，按此生成的") +
               plan + QStringLiteral("从") + DateText(first) + QStringLiteral("起计息、至") + DateText(last) +
               QStringLiteral("止，确认按此生成") + plan + QStringLiteral("吗？");
  else if (last != end && !(bothEnds && last == end.addDays(1)))
    question = QStringLiteral("按此生成的") + plan + QStringLiteral("至") + DateText(last) + QStringLiteral("止，与止息日期") +
               DateText(end) + QStringLiteral("不同，确认按此生成") + plan + QStringLiteral("吗？");
  // The dialog defaults to No, so pressing Enter refuses.
  return question.isEmpty() || MsgBox(question, Mb::YesNo + Mb::Question + Mb::DefaultButton2) == Mb::Yes;
}

}  // namespace PlanCalendar
