/*
 * Keeps a process-wide table from request keys to calculation functions, filled by
 * CalcRegistration objects, and runs one JSON request through it. RunCalculation parses the
 * request and looks up the function named by "计算". Parse failures, unknown keys and CalcInputError
 * become exit status 2 with a message; otherwise the indented JSON answer goes to `out` with
 * status 0. RunPlanReturns serves whole-plan requests: it reads the plan rows and the document's
 * 利息, applies each "归还" entry in order through the caller's settle function, and answers the
 * settled rows with the lowered interest.
 */
#include "tools/CalcTool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMap>

#include "platform/Clock.h"
#include "platform/Money.h"

namespace {
// The map is a function-local static, so it is constructed on first use even when another file's
// static registration object runs before this file's statics are initialized.
QMap<QString, CalcFunction>& registry() {
  static QMap<QString, CalcFunction> r;
  return r;
}
}  // namespace

// QMap::insert overwrites, so a second registration under the same key replaces the first.
CalcRegistration::CalcRegistration(const char* key, CalcFunction fn) { registry().insert(QString::fromUtf8(key), fn); }

CalcFunction FindCalculation(const QString& key) { return registry().value(key, nullptr); }

// QMap keeps its keys sorted, so the list comes out in key order.
QStringList CalculationNames() { return registry().keys(); }

int RunCalculation(const QByteArray& request, QByteArray* out, QString* err) {
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(request, &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
    *err = QStringLiteral("输入不是一个 JSON 对象：") + pe.errorString();
    return 2;
  }
  const QJsonObject in = doc.object();
  const QString key = in.value(QStringLiteral("计算")).toString();
  CalcFunction fn = FindCalculation(key);
  if (!fn) {
    *err = QStringLiteral("不认识的计算：\"%1\"（可用：%2）").arg(key, CalculationNames().join(QStringLiteral("、")));
    return 2;
  }
  // Only CalcInputError is turned into status 2; any other exception from the calculation reaches
  // the caller.
  try {
    *out = QJsonDocument(fn(in)).toJson(QJsonDocument::Indented);
    return 0;
  } catch (const CalcInputError& e) {
    *err = QString::fromStdString(e.what());
    return 2;
  }
}

namespace {
QString col(const char* name) { return QString::fromUtf8(name); }

// An absent or null value counts as 0. Strings, booleans and negative numbers throw with the key
// in the message: {"本金": null} gives 0, while {"本金": -1} or {"本金": "5"} throws.
double planNumber(const QJsonObject& o, const QString& k) {
  const QJsonValue v = o.value(k);
  if (v.isUndefined() || v.isNull()) return 0;
  if (!v.isDouble() || v.toDouble() < 0) throw CalcInputError(QStringLiteral("计划的“%1”输入不合法！").arg(k));
  return v.toDouble();
}
}  // namespace

QJsonObject RunPlanReturns(const QJsonObject& in, PlanBook book, const QString& docKey, const PlanSettle& settle) {
  const PlanColumns t = PlanColumnsOf(book);
  const QJsonArray rows = in.value(QStringLiteral("计划")).toArray();
  if (rows.isEmpty()) throw CalcInputError(QStringLiteral("缺少计划！"));
  // plan and stored stay index-aligned. plan[k] is the parsed row that settle changes, and
  // stored[k] is the original object, so columns not read here come back unchanged in the answer.
  std::vector<InterestAhead::Row> plan;
  std::vector<QJsonObject> stored;
  for (const QJsonValue& v : rows) {
    const QJsonObject o = v.toObject();
    InterestAhead::Row r;
    r.period = o.value(col(t.number)).toInt();
    r.base = planNumber(o, col(t.base));
    r.principal = planNumber(o, col(t.principal));
    r.interest = planNumber(o, col(t.interest));
    r.paidPrincipal = planNumber(o, col(t.paidPrincipal));
    r.paidInterest = planNumber(o, col(t.paidInterest));
    // Only the financing book has the 提前支取减息 column; for loans the field keeps its default.
    if (book == PlanBook::Financing) r.lowered = planNumber(o, col("提前支取减息"));
    r.status = o.value(col(t.status)).toString();
    r.start = ParseDateText(o.value(col(t.start)).toString());
    r.due = ParseDateText(o.value(col(t.due)).toString());
    r.paidOn = o.value(col(t.paidOn)).toString();
    // Only the due date must parse; an unparseable start or paid date is kept as given without an
    // error.
    if (!r.due.isValid()) throw CalcInputError(QStringLiteral("计划第%1期的“%2”不是有效的日期！").arg(r.period).arg(col(t.due)));
    plan.push_back(r);
    stored.push_back(o);
  }
  // A missing object under docKey reads as empty, so 利息 starts from 0.
  const QJsonObject doc = in.value(docKey).toObject();
  double interest = planNumber(doc, col("利息"));
  // The returns run in array order, and each one sees the rows as the earlier returns left them.
  for (const QJsonValue& v : in.value(QStringLiteral("归还")).toArray()) {
    const QJsonObject o = v.toObject();
    PlanReturn r;
    r.period = o.value(QStringLiteral("期次")).toInt();
    r.date = ParseDateText(o.value(QStringLiteral("日期")).toString());
    if (!r.date.isValid()) throw CalcInputError(QStringLiteral("归还的“日期”不是有效的日期！"));
    // Whether the key is present decides a whole return; an explicit null 本金 counts as present and
    // gives a partial return of principal 0.
    r.whole = !o.contains(QStringLiteral("本金"));
    if (!r.whole) r.principal = planNumber(o, col("本金"));
    size_t k = 0;
    while (k < plan.size() && plan[k].period != r.period) ++k;
    if (k == plan.size()) throw CalcInputError(QStringLiteral("计划中没有第%1期！").arg(r.period));
    // The running interest is rounded after each return, so a fall of 333.333 from 1000 leaves
    // 666.67 before the next return is applied.
    interest = Money::round(interest - settle(plan, k, r), 2);
    plan[k].paidOn = DateText(r.date);
    // The paid date goes into the stored object too, because the answer below is built from stored
    // rather than from the parsed row.
    stored[k][col(t.paidOn)] = plan[k].paidOn;
  }
  QJsonArray after;
  for (size_t i = 0; i < plan.size(); ++i) {
    QJsonObject o = stored[i];
    const InterestAhead::Row& r = plan[i];
    // Only the settled columns are copied back; base, principal and the dates come back as the
    // request gave them.
    o[col(t.interest)] = r.interest;
    o[col(t.paidPrincipal)] = r.paidPrincipal;
    o[col(t.paidInterest)] = r.paidInterest;
    o[col(t.status)] = r.status;
    if (book == PlanBook::Financing) o[QStringLiteral("提前支取减息")] = r.lowered;
    after.append(o);
  }
  return {{QStringLiteral("保存后计划"), after}, {QStringLiteral("利息"), interest}};
}
