// The calculation tool's "贷款计划": the same plan as the window, keyed by the tables' columns.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <vector>

#include "tools/CalcTool.h"

namespace {

using Changes = std::initializer_list<std::pair<QString, QJsonValue>>;
// `o` with `changes` made; an undefined value removes its key.
QJsonObject changed(QJsonObject o, Changes changes) {
  // Pairs apply in list order, so a later pair for the same key wins. Only an undefined value
  // removes its key: `QJsonValue()` is a JSON null, so it is inserted as null.
  for (const auto& [k, v] : changes) {
    if (v.isUndefined()) o.remove(k);
    else o.insert(k, v);
  }
  // `o` was taken by value, so the caller's object is left unchanged and the edited copy is
  // returned.
  return o;
}
// A request of what two registrations share: 12000 from 2024-01-10, the handler 李四.
QJsonObject registration(const QString& calculation, const QString& customer, Changes changes) {
  // The shared fields go in first and `changes` is applied over them, so a caller can override or
  // remove any default, such as the date or the handler.
  return changed({{QStringLiteral("计算"), calculation}, {QStringLiteral("本金"), 12000}, {QStringLiteral("首尾计息"), 0},
                  {QStringLiteral("登记日期"), QStringLiteral("2024-01-10")}, {QStringLiteral("起息日期"), QStringLiteral("2024-01-10")},
                  {QStringLiteral("客户名称"), customer}, {QStringLiteral("业务经办"), QStringLiteral("李四")}},
                 changes);
}
// The request is built in three layers: registration defaults, then the loan plan's rate, overdue
// rate, end date and plan, then the caller's `changes`. For example, `request({{"本金", -1}})` keeps
// everything else valid.
QJsonObject request(Changes changes) {
  return changed(registration(QStringLiteral("贷款计划"), QStringLiteral("张三"),
                              {{QStringLiteral("利率"), 1}, {QStringLiteral("利率类别"), QStringLiteral("月")}, {QStringLiteral("逾期利率"), 1.5},
                               {QStringLiteral("止息日期"), QStringLiteral("2024-04-10")}, {QStringLiteral("还款计划"), QStringLiteral("一次性归还本息")}}),
                 changes);
}

// The outcome of one calculation: the status code, the parsed output object and the error text.
struct Answer {
  int status;
  QJsonObject out;
  QString err;
};
// Serialises `in`, calls `RunCalculation` and parses whatever it wrote. Empty or non-object output
// gives a null document whose `object()` is empty, which the refusal tests check with `isEmpty()`.
Answer run(const QJsonObject& in) {
  QByteArray out;
  QString err;
  // The tests below expect status 0 with an answer, and status 2 with only `err` set when input is
  // refused.
  const int status = RunCalculation(QJsonDocument(in).toJson(), &out, &err);
  return {status, QJsonDocument::fromJson(out).object(), err};
}

}  // namespace

// Worked numbers: 12000 at 1 % a month for 3 months is 120 a month, so 360. Equal principal of
// 4000 a month charges 120 + 80 + 40 = 240. Plans that take interest ahead prepay the first 120,
// or all 360 when paid at once, and carry one extra row.
TEST(CalcLoanPlan, AnswersEveryPlanType) {
  struct Case {
    const char* plan;
    int rows;
    double prepaid;
    double interest;
  };
  // Three months from the first date 2024-01-10: every plan ends on 04-10 and counts its 91 days as
  // the document's 计息天数; 等额本金 - 先付 charges what 等额本金 - 后付 does.
  const Case cases[] = {{"一次性归还本息", 1, 0, 360}, {"一次性先付利息", 2, 360, 360}, {"等额本金 - 先付", 4, 120, 240}, {"等额本金 - 后付", 3, 0, 240},
                        {"等额本息", 3, 0, 0},          {"分期付息-先息", 4, 120, 360}, {"分期付息-后息", 3, 0, 360}};
  // Every plan gets the same request: 3 monthly periods, with the first return on the start date
  // itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    // Only the plan and its period fields change, so registration and rate come from `request`'s
    // defaults.
    const Answer a = run(request({{QStringLiteral("还款计划"), QString::fromUtf8(c.plan)},
                                  {QStringLiteral("分期数"), 3},
                                  {QStringLiteral("周期"), QStringLiteral("月")},
                                  {QStringLiteral("首次归还日期"), QStringLiteral("2024-01-10")}}));
    // The error text is printed on failure so a refusal shows why.
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    EXPECT_EQ(a.out.value(QStringLiteral("还款计划")).toString(), QString::fromUtf8(c.plan));
    const QJsonArray rows = a.out.value(QStringLiteral("计划行")).toArray();
    // The counts include the extra prepaid row that interest-ahead plans carry, for example 4 rows
    // for 等额本金 - 先付.
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_DOUBLE_EQ(a.out.value(QStringLiteral("已还利息")).toDouble(), c.prepaid);
    EXPECT_EQ(a.out.value(QStringLiteral("止息日期")).toString(), QStringLiteral("2024-04-10"));
    // Totals are rebuilt from the rows to check them against the document fields below.
    double principal = 0, interest = 0;
    int days = 0;
    for (const QJsonValue& v : rows) {
      const QJsonObject r = v.toObject();
      principal += r.value(QStringLiteral("应还本金")).toDouble();
      interest += r.value(QStringLiteral("应还利息")).toDouble();
      days += r.value(QStringLiteral("计息天数")).toInt();
      // Every row keeps the registration date as its business date, whatever its due date.
      EXPECT_EQ(r.value(QStringLiteral("业务日期")).toString(), QStringLiteral("2024-01-10"));
    }
    // Whatever the plan, the rows' principal adds back to the full 12000, within rounding.
    EXPECT_NEAR(principal, 12000, 1e-6);
    // The document's interest must equal the sum of the rows, not an independently rounded figure.
    EXPECT_NEAR(a.out.value(QStringLiteral("利息")).toDouble(), interest, 1e-6);
    // A zero in the table means "not checked": 等额本息's interest is only checked against the
    // document.
    if (c.interest > 0) EXPECT_NEAR(interest, c.interest, 1e-6);
    // Days add up to 91 whatever the row count: Jan 10 to Feb 10 is 31 days, to Mar 10 is 29 (2024
    // is a leap year), and to Apr 10 is 31.
    EXPECT_EQ(a.out.value(QStringLiteral("计息天数")).toInt(), days);
    EXPECT_EQ(days, 91);
    EXPECT_EQ(a.out.value(QStringLiteral("利率类别")).toString(), QStringLiteral("月"));
  }
}

// Each case changes one field of an otherwise valid request, so the only refusal is the one
// listed.
TEST(CalcLoanPlan, BadInputGetsTheWindowsMessageAndNoAnswer) {
  struct Case {
    const char* what;
    QJsonObject in;
    const char* message;
  };
  // "no borrower" and "no overdue rate" send JSON null, while "no handler" sends an empty string.
  // 2024-02-30 is not a calendar date. The period count is bounded at 1 to 999, and "年" is
  // rejected as a period unit.
  const Case cases[] = {
      {"no borrower", request({{QStringLiteral("客户名称"), QJsonValue()}}), "请先选择借款客户！"},
      {"amount as Chinese text", request({{QStringLiteral("本金"), QStringLiteral("5万")}}), "借款金额输入不合法！"},
      {"negative amount", request({{QStringLiteral("本金"), -1}}), "借款金额必须大于0！"},
      {"no overdue rate", request({{QStringLiteral("逾期利率"), QJsonValue()}}), "逾期利率输入不合法！"},
      {"no handler", request({{QStringLiteral("业务经办"), QString()}}), "业务经办不能为空！"},
      {"end before start", request({{QStringLiteral("止息日期"), QStringLiteral("2024-01-09")}}), "止息日期必须晚于起息日期！"},
      {"monthly, under a month", request({{QStringLiteral("止息日期"), QStringLiteral("2024-01-31")}}),
       "按月计息的期限不足一个月，请调整止息日期！"},
      {"an unknown plan", request({{QStringLiteral("还款计划"), QStringLiteral("展期")}}), "不认识的还款计划：\"展期\""},
      {"a unit that is neither day nor month",
       request({{QStringLiteral("还款计划"), QStringLiteral("等额本息")}, {QStringLiteral("分期数"), 2}, {QStringLiteral("周期"), QStringLiteral("年")}}),
       "还贷周期输入不合法！"},
      {"1000 periods",
       request({{QStringLiteral("还款计划"), QStringLiteral("等额本息")}, {QStringLiteral("分期数"), 1000}, {QStringLiteral("周期"), QStringLiteral("日")},
                {QStringLiteral("首次归还日期"), QStringLiteral("2024-01-10")}}),
       "分期数必须在1到999之间！"},
      {"a bad date", request({{QStringLiteral("起息日期"), QStringLiteral("2024-02-30")}}), "起息日期输入不合法！"},
  };
  // Each refusal must give status 2, no output object and exactly the listed sentence.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = run(c.in);
    EXPECT_EQ(a.status, 2);
    EXPECT_TRUE(a.out.isEmpty());
    EXPECT_EQ(a.err, QString::fromUtf8(c.message));
  }
}

// Both plan requests take an amount as the amount box does: whole cents up to 999999999.99; more
// decimals are refused rather than rounded into another amount.
TEST(CalcLoanPlan, AmountsOfBothPlanRequestsAreWholeCents) {
  // A financing request on the same registration: 1 % a day, no early-withdrawal rate and no
  // commission, paid at once from Jan 10 to Feb 9.
  const QJsonObject financing = registration(
      QStringLiteral("拆借计划"), QStringLiteral("王投资"),
      {{QStringLiteral("利率"), 0.01}, {QStringLiteral("利率类别"), QStringLiteral("日")}, {QStringLiteral("提前支取利率"), 0}, {QStringLiteral("提成比例"), 0},
       {QStringLiteral("止息日期"), QStringLiteral("2024-02-09")}, {QStringLiteral("支付计划"), QStringLiteral("一次性支付本息")}});
  // The two books name their principal column differently, so each request carries the column
  // whose sum is checked.
  const struct {
    const char* kind;
    QJsonObject base;
    const char* principalColumn;
  } requests[] = {{"贷款计划", request({}), "应还本金"}, {"拆借计划", financing, "应付本金"}};
  // Amounts with a third decimal are refused whether sent as numbers or strings, and so is a
  // string with two points. A string such as "100.10" is accepted and parsed.
  const struct {
    QJsonValue amount;
    double saved;  // < 0: refused with "借款金额输入不合法！"
  } cases[] = {{0.001, -1}, {0.004, -1}, {100.999, -1}, {QStringLiteral("100.999"), -1}, {QStringLiteral("12.345.6"), -1}, {QStringLiteral("0.001"), -1},
               {999999999.99, 999999999.99}, {QStringLiteral("100.10"), 100.10}, {12345.6, 12345.6}};
  // Every amount is tried against both books, 18 runs in all.
  for (const auto& r : requests) {
    for (const auto& c : cases) {
      // The amount is wrapped in an array only so `QJsonDocument` can print it, as a string or a
      // number, in the trace.
      SCOPED_TRACE(std::string(r.kind) + " " + QJsonDocument(QJsonArray{c.amount}).toJson(QJsonDocument::Compact).toStdString());
      // Only 本金 is replaced, so any refusal comes from the amount alone.
      QJsonObject in = r.base;
      in.insert(QStringLiteral("本金"), c.amount);
      const Answer a = run(in);
      // Refused amounts get the amount sentence and nothing else is checked.
      if (c.saved < 0) {
        EXPECT_EQ(a.status, 2);
        EXPECT_EQ(a.err, QStringLiteral("借款金额输入不合法！"));
        continue;
      }
      ASSERT_EQ(a.status, 0) << a.err.toStdString();
      double principal = 0;
      // The rows' principal must add up to exactly the accepted amount, for example 999999999.99,
      // with no cent lost or gained.
      for (const QJsonValue& v : a.out.value(QStringLiteral("计划行")).toArray())
        principal += v.toObject().value(QString::fromUtf8(r.principalColumn)).toDouble();
      EXPECT_DOUBLE_EQ(principal, c.saved);
    }
  }
}

// Plans that take interest ahead, returned early through the tool: one table for both books, each
// plan given row by row (as stored), the returns applied in order as the early windows save them.
namespace {
// One stored plan row. `base` is what is lent during the row, and `interest` is charged on what
// stays lent after its `principal`.
struct AheadRow {
  double base, principal, interest;
  bool prepaid;  // created paid (row 1), or paid on its due date before the returns
  QString start, due;
  QString paidOn = {};  // 归还日期 / 支付日期: the row was paid through a payment
};
// 120000 at 1 %/月 from 2024-01-31 over 3 months.
const std::vector<AheadRow> kAheadPrincipal = {
    {120000, 0, 1200, true, "2023-12-31", "2024-01-31"}, {120000, 40000, 800, false, "2024-01-31", "2024-02-29"},
    {80000, 40000, 400, false, "2024-02-29", "2024-03-31"}, {40000, 40000, 0, false, "2024-03-31", "2024-04-30"}};
// Interest ahead: 1 % of 120000 is 1200 for every row until row 4 returns all the principal. In
// `kAheadPrincipal` above, each row is charged on what is left after its own 40000, giving 800,
// 400 and 0.
const std::vector<AheadRow> kAheadInterest = {
    {120000, 0, 1200, true, "2023-12-31", "2024-01-31"}, {120000, 0, 1200, false, "2024-01-31", "2024-02-29"},
    {120000, 0, 1200, false, "2024-02-29", "2024-03-31"}, {120000, 120000, 0, false, "2024-03-31", "2024-04-30"}};

// 100000 over 12 months in the shape above: each row charged on what is lent after its principal.
std::vector<AheadRow> twelveMonths() {
  // Row 1 carries no principal and the 1000 taken ahead on 100000; the loop then adds 12 rows, 13
  // in all.
  std::vector<AheadRow> rows{{100000, 0, 1000, true, "2024-01-01", "2024-02-01"}};
  double left = 100000;
  for (int k = 1; k <= 12; ++k) {
    // Eleven rows of 8333.33 leave 8333.37, so the last row takes that remainder and the principal
    // sums to exactly 100000.
    const double principal = k == 12 ? left : 8333.33;
    const QDate from = QDate(2024, 1, 1).addMonths(k), to = QDate(2024, 1, 1).addMonths(k + 1);
    // Rounding to cents keeps float drift out of later rows. For k = 1, 100000 − 8333.33 =
    // 91666.67, charged round(91666.67) / 100 = 916.67.
    const double after = std::round((left - principal) * 100) / 100;
    // 1 % of what is lent after the row's principal, to the cent.
    rows.push_back({left, principal, std::round(after) / 100, false, from.toString(Qt::ISODate), to.toString(Qt::ISODate)});
    left = after;
  }
  return rows;
}

// The column names come from `PlanColumnsOf`, so the same rows form either a loan or a financing
// request. Rows are numbered from 1, and a prepaid row starts with its interest paid and the
// book's settled label.
QJsonObject aheadRequest(bool loans, const std::vector<AheadRow>& plan, const QByteArray& returns) {
  const PlanColumns t = PlanColumnsOf(loans ? PlanBook::Loans : PlanBook::Financing);
  auto col = [](const char* c) { return QString::fromUtf8(c); };
  QJsonArray rows;
  double interest = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    const AheadRow& r = plan[i];
    interest += r.interest;
    rows.append(QJsonObject{{col(t.number), static_cast<int>(i + 1)},
                            {col(t.base), r.base},
                            {col(t.principal), r.principal},
                            {col(t.interest), r.interest},
                            {col(t.paidPrincipal), 0},
                            {col(t.paidInterest), r.prepaid ? r.interest : 0},
                            {col(t.status), r.prepaid ? col(t.settled) : col(loans ? "未还" : "未付")},
                            {col(t.start), r.start},
                            {col(t.due), r.due},
                            {col(t.paidOn), r.paidOn}});
  }
  // The document's principal is row 2's base, the full amount in these plans, since row 1 returns
  // none. Its interest is the rows' total to the cent.
  const QJsonObject doc{{QStringLiteral("本金"), plan[1].base},   {QStringLiteral("利率"), 1},
                        {QStringLiteral("利率类别"), QStringLiteral("月")}, {QStringLiteral("逾期日利率"), 0},
                        {QStringLiteral("提前支取利率"), 0.5},     {QStringLiteral("利息"), std::round(interest * 100) / 100}};
  // The calculation name and the key holding the document both depend on the book. The returns
  // text that fails to parse gives an empty array.
  return {{QStringLiteral("计算"), loans ? QStringLiteral("提前还贷") : QStringLiteral("提前支付")},
          {loans ? QStringLiteral("贷款") : QStringLiteral("拆借"), doc},
          {QStringLiteral("计划"), rows},
          {QStringLiteral("归还"), QJsonDocument::fromJson(returns).array()}};
}
}  // namespace

// Each case lists the expected interest and settled flag of every saved row, or the refusal
// sentence the early-return window shows.
TEST(CalcEarlyReturnOfAPlan, InterestPaidAheadIsNeitherChargedAgainNorRefunded) {
  struct Case {
    const char* what;
    std::vector<AheadRow> plan;
    QByteArray returns;
    std::vector<double> interest;  // 应还利息 / 应付利息 of each row after the returns
    std::vector<bool> settled;
    double document;               // the document's 利息 after
    const char* refusal = "";      // the loan sentence; the financing one is its twin
    bool loansToo = true;          // 提前还贷 takes no part of a row's principal
    bool financingToo = true;
  };
  // Row 2 counts as paid on its due date before any return is applied.
  const std::vector<AheadRow> secondPaid = [] {
    std::vector<AheadRow> p = kAheadInterest;
    p[1].prepaid = true;
    return p;
  }();
  // Row 1 paid through 回款确认 (in arrears), not created paid: no interest was taken ahead.
  const std::vector<AheadRow> rowOnePaid = [] {
    std::vector<AheadRow> p = kAheadInterest;
    // Row 1 starts on 2024-01-01 and carries a payment date, so its interest was paid in arrears
    // rather than taken ahead.
    p[0] = {120000, 0, 1200, true, "2024-01-01", "2024-01-31", "2024-01-31"};
    return p;
  }();
  const std::vector<AheadRow> twelve = twelveMonths();
  // The rows of `twelve` after principal returned early on 02-20: each charged 1 % of what is still
  // lent after it, to the cent, however the principal came back.
  const std::vector<double> lastBack = {1000, 833.33, 750, 666.67, 583.33, 500, 416.67, 333.33, 250, 166.67, 83.33, 0, 0};
  // Only row 1, which was prepaid, and row 13, whose principal came back, end settled.
  const std::vector<bool> lastSettled = {true, false, false, false, false, false, false, false, false, false, false, false, true};
  QByteArray everyRow = "[";
  // Builds returns for rows 2 to 13, all on 2024-02-20, as a 12-element JSON array.
  for (int k = 2; k <= 13; ++k) everyRow += QByteArray(k > 2 ? "," : "") + "{\"期次\":" + QByteArray::number(k) + ",\"日期\":\"2024-02-20\"}";
  everyRow += "]";
  // Fields are positional: after `document` come `refusal`, `loansToo` and `financingToo`. So `"",
  // false` runs a case on financing only, and `"", true, false` on loans only.
  const Case cases[] = {
      {"a row's principal alone: its interest stays due", kAheadPrincipal, R"([{"期次":2,"日期":"2024-02-15"}])",
       {1200, 800, 400, 0}, {true, false, false, false}, 2400},
      {"everything back costs the interest paid ahead",
       kAheadPrincipal, R"([{"期次":2,"日期":"2024-02-15"},{"期次":3,"日期":"2024-02-15"},{"期次":4,"日期":"2024-02-15"}])",
       {1200, 0, 0, 0}, {true, true, true, true}, 1200},
      {"row 3 back lowers row 2 by its share", kAheadPrincipal, R"([{"期次":3,"日期":"2024-02-15"}])",
       {1200, 400, 400, 0}, {true, false, false, false}, 2000},
      {"on a due date, the later rows returned first",
       kAheadPrincipal, R"([{"期次":4,"日期":"2024-02-29"},{"期次":3,"日期":"2024-02-29"},{"期次":2,"日期":"2024-02-29"}])",
       {1200, 0, 0, 0}, {true, true, true, true}, 1200},
      {"interest ahead: the principal back before the interest rows", kAheadInterest, R"([{"期次":4,"日期":"2024-02-15"}])",
       {1200, 0, 0, 0}, {true, true, true, true}, 1200},
      {"interest ahead: back after a row was paid", secondPaid, R"([{"期次":4,"日期":"2024-03-10"}])",
       {1200, 1200, 0, 0}, {true, true, true, true}, 2400},
      {"interest ahead: half back", kAheadInterest, R"([{"期次":4,"日期":"2024-02-15","本金":60000}])",
       {1200, 600, 600, 0}, {true, false, false, false}, 2400, "", false},
      {"twelve months back before row 2 is due leave no cent open", twelve, everyRow,
       {1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::vector<bool>(13, true), 1000},
      {"row 1 paid through a payment: the plan is in arrears", rowOnePaid, R"([{"期次":2,"日期":"2024-02-15"}])",
       {1200, 599.40, 1200, 0}, {true, true, false, false}, 2999.40, "", true, false},
      {"the last row back at once", twelve, R"([{"期次":13,"日期":"2024-02-20"}])", lastBack, lastSettled, 5583.33},
      {"the last row back in two returns", twelve, R"([{"期次":13,"日期":"2024-02-20","本金":3000},{"期次":13,"日期":"2024-02-20"}])",
       lastBack, lastSettled, 5583.33, "", false},
      {"the last row back in three returns", twelve,
       R"([{"期次":13,"日期":"2024-02-20","本金":1000},{"期次":13,"日期":"2024-02-20","本金":2000},{"期次":13,"日期":"2024-02-20"}])",
       lastBack, lastSettled, 5583.33, "", false},
      // Row 4's 750.00 on 75000.01 comes to 583.33 on 58333.31, not 666.67 and then 583.34.
      {"two rows back one after the other", twelve, R"([{"期次":13,"日期":"2024-02-20"},{"期次":12,"日期":"2024-02-20"}])",
       {1000, 750, 666.67, 583.33, 500, 416.67, 333.33, 250, 166.67, 83.33, 0, 0, 0},
       {true, false, false, false, false, false, false, false, false, false, false, true, true}, 4750},
      {"three rows back one after the other", twelve,
       R"([{"期次":13,"日期":"2024-02-20"},{"期次":12,"日期":"2024-02-20"},{"期次":11,"日期":"2024-02-20"}])",
       {1000, 666.67, 583.33, 500, 416.67, 333.33, 250, 166.67, 83.33, 0, 0, 0, 0},
       {true, false, false, false, false, false, false, false, false, false, true, true, true}, 4000},
      {"an interest row is not settled early", kAheadInterest, R"([{"期次":2,"日期":"2024-02-15"}])", {}, {}, 0,
       "该期利息于约定归还日期2024-02-29到期，提前还贷不收取利息。"},
      {"a row whose principal came back is not settled again",
       kAheadPrincipal, R"([{"期次":2,"日期":"2024-02-15"},{"期次":2,"日期":"2024-02-20"}])", {}, {}, 0,
       "该期利息于约定归还日期2024-02-29到期，提前还贷不收取利息。"},
      {"more than the row's principal", kAheadPrincipal, R"([{"期次":3,"日期":"2024-02-15","本金":40000.01}])", {}, {}, 0,
       "归还本金不能大于未还本金！", false},
  };
  // Each case runs once per book unless its flag excludes that book.
  for (const Case& c : cases) {
    for (bool loans : {true, false}) {
      if (loans ? !c.loansToo : !c.financingToo) continue;
      SCOPED_TRACE(std::string(c.what) + (loans ? " (loans)" : " (financing)"));
      // Columns are looked up per book because the saved rows use that book's names.
      const PlanColumns t = PlanColumnsOf(loans ? PlanBook::Loans : PlanBook::Financing);
      const Answer a = run(aheadRequest(loans, c.plan, c.returns));
      // A non-empty `refusal` means the request must fail.
      if (*c.refusal) {
        QString sentence = QString::fromUtf8(c.refusal);
        // The financing sentence is derived from the loan one. `replace` returns the string
        // itself, so the three substitutions chain, and each leaves sentences without its phrase
        // unchanged.
        if (!loans)
          sentence.replace(QStringLiteral("约定归还日期"), QStringLiteral("约定支付日期"))
              .replace(QStringLiteral("提前还贷不收取"), QStringLiteral("提前支取不支付"))
              .replace(QStringLiteral("归还本金不能大于未还本金"), QStringLiteral("支付本金不能大于未付本金"));
        EXPECT_EQ(a.status, 2);
        EXPECT_TRUE(a.out.isEmpty());
        EXPECT_EQ(a.err, sentence);
        continue;
      }
      ASSERT_EQ(a.status, 0) << a.err.toStdString();
      // The saved plan has the same row count as the input; returns change rows in place rather
      // than adding or dropping them.
      const QJsonArray rows = a.out.value(QStringLiteral("保存后计划")).toArray();
      ASSERT_EQ(rows.size(), static_cast<int>(c.interest.size()));
      for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject r = rows[i].toObject();
        // Interest is compared exactly, so a one-cent rounding difference such as 583.34 fails.
        EXPECT_DOUBLE_EQ(r.value(QString::fromUtf8(t.interest)).toDouble(), c.interest[static_cast<size_t>(i)]) << "row " << i + 1;
        // A row counts as settled only when its status equals the book's settled label.
        EXPECT_EQ(r.value(QString::fromUtf8(t.status)).toString() == QString::fromUtf8(t.settled), c.settled[static_cast<size_t>(i)])
            << "row " << i + 1;
      }
      // The document's interest must also reflect the returns, for example 1200 when everything
      // comes back.
      EXPECT_DOUBLE_EQ(a.out.value(QStringLiteral("利息")).toDouble(), c.document);
    }
  }
}
