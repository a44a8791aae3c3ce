#pragma once
// The calculation tool's parts: each calculation registers itself under its "计算" key, so that the
// loan and the financing calculations live in files of their own.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

#include "app/data/InterestAhead.h"

// Invalid input: the message the window would show. The tool prints it on standard error, exit 2.
struct CalcInputError : std::runtime_error {
  explicit CalcInputError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

using CalcFunction = QJsonObject (*)(const QJsonObject& input);

// A file-scope object of this type adds its calculation to the tool.
struct CalcRegistration {
  CalcRegistration(const char* key, CalcFunction fn);
};

// The calculation registered under `key`, or nullptr.
CalcFunction FindCalculation(const QString& key);
// The keys of every calculation, in one order.
QStringList CalculationNames();
// Runs one request (the whole JSON text of standard input). Returns the exit status; `out` gets the
// answer, `err` the message of invalid input.
int RunCalculation(const QByteArray& request, QByteArray* out, QString* err);

// One early return of a whole-plan request ("归还": {"期次", "日期", "本金"}).
struct PlanReturn {
  int period = 0;
  QDate date;
  bool whole = true;  // 本金 omitted: the row's whole open principal
  double principal = 0;
};
// Settles plan[k] for `r` as the early window's save would (throws CalcInputError with the window's
// sentence when it refuses), lowering rows as the save does; returns what the document's 利息 fell by.
using PlanSettle = std::function<double(std::vector<InterestAhead::Row>& plan, size_t k, const PlanReturn& r)>;
// The whole-plan form of "提前还贷" and "提前支付": "计划" (rows by the plan table's column names) and
// the document's "利息" under `docKey`, the returns of "归还" applied in order. Answers "保存后计划"
// (every row after the saves) and the document's "利息".
QJsonObject RunPlanReturns(const QJsonObject& in, PlanBook book, const QString& docKey, const PlanSettle& settle);
// Whether the request is a whole-plan one.
inline bool IsPlanRequest(const QJsonObject& in) { return in.contains(QStringLiteral("计划")); }
