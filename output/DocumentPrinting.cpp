/*
 * Prepares the report engine's datasets and variables for one printed document, chosen by a kind
 * number and a record key, and returns the name of the template to run. Each kind binds its main
 * record through BindReportQuery, reads the amounts it needs from gMainRecordset, then binds the
 * related loan, customer or financing rows and the plan row into numbered slots. Each later bind
 * replaces gMainRecordset, so a record's fields must be read before the next bind. PrepareDocument
 * neither prepares nor runs the engine; its caller does both around it. An empty name means the
 * kind prints nothing.
 */
#include "output/DocumentPrinting.h"

#include "app/data/AppError.h"
#include "app/data/DataAccess.h"
#include "app/data/InterestAhead.h"
#include "app/services/ChineseAmount.h"
#include "app/services/LoginState.h"
#include "app/services/SettingsList.h"
#include "output/MyFastReport.h"
#include "platform/Grid.h"
#include "platform/Money.h"

namespace {
// Always throws, so a caller can put it after a zero-row bind with no return after it. The message
// names the kind of record and the key that was looked for.
[[noreturn]] void notFound(const QString& what, const QString& key) {
  throw AppError(Err::NoCurrentRecord, QStringLiteral("找不到要打印的%1：%2").arg(what, key));
}

// Keys of kinds 3, 4, 7 and 8 are numeric 编号 values. Spaces around the key are trimmed, and text
// such as "12a" or an empty key throws TypeMismatch instead of binding as 0.
qint64 recordNumber(const QString& key) {
  bool ok = false;
  const qint64 n = key.trimmed().toLongLong(&ok);
  if (!ok) throw AppError(Err::TypeMismatch, QStringLiteral("记录编号不是整数：") + key);
  return n;
}

// Rounds to cents first so the capitals match the figures printed beside them; 1234.567 reads as
// 1234.57.
QString capitals(double amount) { return AmountToChineseUppercase(Money::round(amount, 2)); }
// An amount as two variables: `name` in figures and `name`大写 in capitals.
void addAmount(const QString& name, double amount) {
  gReport.MAddV(name, FormatNumber(Money::round(amount, 2), QStringLiteral("Currency")));
  gReport.MAddV(name + QStringLiteral("大写"), capitals(amount));
}

// What callers of bindLoan still need from the loan record after the customer query has replaced
// gMainRecordset: the handler for CreditorName, the principal for the capitals, and whether the
// borrower is a person.
struct LoanBits {
  QString handler;
  double principal = 0;
  bool person = true;
};
// Binds the loan and its borrower (a person or a company) in two slots from `loanSlot` on.
LoanBits bindLoan(int loanSlot, const QString& docNo) {
  // The loan's fields are read right after this bind and before the customer bind below, which
  // reuses gMainRecordset.
  if (BindReportQuery(loanSlot, QStringLiteral("贷款信息"), QStringLiteral("select * from PJ_Dkjl where 单号=?"), {docNo}) == 0)
    notFound(QStringLiteral("贷款"), docNo);
  const bool person = gMainRecordset.text(QStringLiteral("客户性质")) == QStringLiteral("个人");
  const qint64 customer = gMainRecordset.integer(QStringLiteral("客户ID"));
  LoanBits bits{gMainRecordset.text(QStringLiteral("业务经办")), gMainRecordset.number(QStringLiteral("本金")), person};
  // Persons and companies are kept in different tables. The slot is bound even when no customer
  // row matches, which leaves it as an empty dataset.
  BindReportQuery(loanSlot + 1, QStringLiteral("客户信息"),
                  person ? QStringLiteral("select * from PJ_Kehu where 编号=?") : QStringLiteral("select * from PJ_Kehu_Gs where 编号=?"),
                  {customer});
  return bits;
}
// How the document's plan rows print their 开始日期. In a plan that takes interest ahead each row
// carries the interest of the period that begins on its due date (the period its stored dates span
// was paid by the row before), so it prints that date, and the last row, which carries none, prints
// no start. The bound rows need 编号 and the due date; what is stored stays. Other plans print as stored.
ReportRowEdit periodStarts(PlanBook book, const QString& docNo) {
  // The plan is read on its own, apart from the bound query, so the whole plan is seen even when
  // only one of its rows is bound, as in kinds 3, 4, 7 and 8.
  const std::vector<InterestAhead::Row> plan = InterestAhead::ReadPlan(Db(), book, docNo);
  // An empty function makes BindReportQuery bind the rows unchanged.
  if (!InterestAhead::TakesInterestAhead(plan)) return {};
  const qint64 last = plan.back().id.toLongLong();
  const QString due = QString::fromUtf8(PlanColumnsOf(book).due), start = QString::fromUtf8(PlanColumnsOf(book).start);
  // Captures by value because the function runs later, inside BindReportQuery, after this frame
  // has returned. Every query it edits must select 编号, the due column and the start column, as the
  // three plan queries below do.
  return [=](const QStringList& columns, QVariantList& row) {
    const int at = columns.indexOf(start);
    row[at] = row[columns.indexOf(QStringLiteral("编号"))].toLongLong() == last ? QVariant() : row[columns.indexOf(due)];
  };
}
}  // namespace

// The same kinds PrepareDocument handles; for any other kind it returns an empty template name.
bool IsPrintKind(int kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 8; }

QString CreditorName(const QString& loanHandler) {
  double slot2 = 0;
  // When setting 2 parses to exactly 1, the loan's handler is the creditor. Otherwise, including
  // empty or unparsable text, the text of setting 1 is used.
  if (Money::parse(gSystemSettings[2].trimmed(), &slot2) && slot2 == 1) return loanHandler;
  return gSystemSettings[1];
}

QString PrepareDocument(int kind, const QString& key) {
  QString templ;
  switch (kind) {
    case 2: {
      // The loan and its borrower take slots 1 and 2. The whole plan goes in slot 3, ordered by
      // period and then 编号, so a period with several rows keeps its entry order.
      const LoanBits loan = bindLoan(1, key);
      BindReportQuery(3, QStringLiteral("还贷计划"),
                      QStringLiteral("select 还贷期次,计息天数,贷款本金,应还本金,应还利息,开始日期,约定归还日期,备注,编号 from PJ_Hdjh "
                                     "where 单号=? order by 还贷期次,编号"),
                      {key}, periodStarts(PlanBook::Loans, key));
      gReport.MAddV(QStringLiteral("大写"), capitals(loan.principal));
      gReport.MAddV(QStringLiteral("年龄"), QString());
      gReport.MAddV(QStringLiteral("债权人"), CreditorName(loan.handler));
      gReport.MAddV(QStringLiteral("抬头"), gUnitName);
      templ = loan.person ? QStringLiteral("JJ.FR3") : QStringLiteral("JJ2.FR3");
      break;
    }
    case 3:
    case 4: {
      // The receipt is slot 1. Its amounts, 单号 and 计划ID are read before bindLoan replaces
      // gMainRecordset.
      if (BindReportQuery(1, QStringLiteral("回款记录"), QStringLiteral("select * from PJ_Hkjl where 编号=?"), {recordNumber(key)}) == 0)
        notFound(QStringLiteral("回款记录"), key);
      // 大写 shows principal plus interest, while 实收 also adds the fee. For 1000 principal, 50
      // interest and a 5 fee, 大写 reads 1050 and 实收 reads 1055.
      const double amount = gMainRecordset.number(QStringLiteral("本金")) + gMainRecordset.number(QStringLiteral("利息"));
      const double received = amount + gMainRecordset.number(QStringLiteral("手续费"));
      const QString docNo = gMainRecordset.text(QStringLiteral("单号"));
      const qint64 planId = gMainRecordset.integer(QStringLiteral("计划ID"));
      bindLoan(2, docNo);
      // Only the plan row this receipt paid is bound, but periodStarts still reads the loan's
      // whole plan to find its last row.
      BindReportQuery(4, QStringLiteral("还贷计划"),
                      QStringLiteral("select 贷款本金,应还本金,应还利息,已还本金,已还利息,归还状态,逾期手续费,开始日期,约定归还日期,归还日期,备注,编号 "
                                     "from PJ_Hdjh where 编号=?"),
                      {planId}, periodStarts(PlanBook::Loans, docNo));
      gReport.MAddV(QStringLiteral("大写"), capitals(amount));
      addAmount(QStringLiteral("实收"), received);
      gReport.MAddV(QStringLiteral("抬头"), gUnitName);
      templ = QStringLiteral("JJ3.FR3");
      break;
    }
    case 5: {
      if (BindReportQuery(1, QStringLiteral("融资信息"), QStringLiteral("select * from PJ_Cjjl where 单号=?"), {key}) == 0)
        notFound(QStringLiteral("拆借记录"), key);
      const double principal = gMainRecordset.number(QStringLiteral("本金"));
      const qint64 investor = gMainRecordset.integer(QStringLiteral("客户ID"));
      // An investor's details come from PJ_Gd rather than the loan customers' tables.
      BindReportQuery(2, QStringLiteral("客户信息"), QStringLiteral("select * from PJ_Gd where 编号=?"), {investor});
      gReport.MAddV(QStringLiteral("大写"), capitals(principal));
      gReport.MAddV(QStringLiteral("抬头"), gUnitName);
      templ = QStringLiteral("JJ5.FR3");
      break;
    }
    case 7:
    case 8: {
      if (BindReportQuery(1, QStringLiteral("支付记录"), QStringLiteral("select * from PJ_Cjzfjl where 编号=?"), {recordNumber(key)}) == 0)
        notFound(QStringLiteral("支付记录"), key);
      const double amount = gMainRecordset.number(QStringLiteral("本金")) + gMainRecordset.number(QStringLiteral("利息"));
      // The amount paid is the amount due less the early-withdrawal deduction. For 2000 principal,
      // 80 interest and 30 deducted, 大写 reads 2080 and 实付 reads 2050.
      const double paid = amount - gMainRecordset.number(QStringLiteral("提前支取扣款"));
      const QString docNo = gMainRecordset.text(QStringLiteral("单号"));
      const qint64 planId = gMainRecordset.integer(QStringLiteral("计划ID"));
      // Slot 2 reuses gMainRecordset, so the payment's fields are all read above this line.
      if (BindReportQuery(2, QStringLiteral("融资信息"), QStringLiteral("select * from PJ_Cjjl where 单号=?"), {docNo}) == 0)
        notFound(QStringLiteral("拆借记录"), docNo);
      const qint64 investor = gMainRecordset.integer(QStringLiteral("客户ID"));
      BindReportQuery(3, QStringLiteral("客户信息"), QStringLiteral("select * from PJ_Gd where 编号=?"), {investor});
      BindReportQuery(4, QStringLiteral("支付计划"),
                      QStringLiteral("select 拆借本金,应付本金,应付利息,已付本金,已付利息,结算状态,开始日期,约定支付日期,支付日期,备注,编号 "
                                     "from PJ_Cjzfjh where 编号=?"),
                      {planId}, periodStarts(PlanBook::Financing, docNo));
      gReport.MAddV(QStringLiteral("大写"), capitals(amount));
      addAmount(QStringLiteral("实付"), paid);
      gReport.MAddV(QStringLiteral("抬头"), gUnitName);
      templ = QStringLiteral("JJ7.FR3");
      break;
    }
    default:
      return QString();
  }
  // Each case leaves gMainRecordset on its last bind. It is closed once here, after every variable
  // that reads it is set. The default case returns before this line.
  CloseRecordset(gMainRecordset);
  return templ;
}
