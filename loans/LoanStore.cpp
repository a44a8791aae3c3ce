/*
 * Stores loan documents and their attachments: the checks before a save, the save itself, the plan
 * rows, the borrower freeze, and copying users' files into the attachment folder. SaveLoanDocument
 * runs one transaction in a fixed order. It claims or numbers the loan, rechecks the parties and
 * the freeze, and writes the loan row from the plan's totals. It then replaces or keeps the plan
 * rows, writes the prepaid-interest record and ledger entries against the stored rows, and writes
 * the attachment rows. File work happens around the transaction: CopyAttachment notes each new
 * copy as pending before writing it, SettleSavedAttachments gets the copies and dropped paths
 * after commit, and DiscardCopies removes unsaved copies that no row names.
 */
#include "loans/LoanStore.h"
#include "loans/AttachmentCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/services/DocumentClaim.h"
#include "app/services/BookStart.h"
#include "app/services/DocumentNumbers.h"
#include "app/services/Ledger.h"
#include "app/services/LoginState.h"
#include "platform/Clock.h"
#include "platform/Money.h"
#include "platform/SafeFiles.h"
#include "platform/WaitCursor.h"

namespace LoanStore {

namespace {
// This is the settlement status of an open loan. Freeze checks look for it, and a new loan row is
// written with it.
const QString kOpen = QStringLiteral("未还");
// This remark marks the repayment record written for interest taken at registration.
// RepaymentRecordCount leaves such records out, and an edit finds its record by this remark.
const QString kPrepaidRemark = QStringLiteral("提前扣除利息");

bool anyListHolds(const QString& column, qint32 id, const QString& ownDocNo) {
  // Every save asks this of tens of thousands of open loans. The index by status holds the lists in
  // order: the run of "0" (none) is stepped over by reading the lists on either side of it, and of
  // those only the ones holding the number's digits come back for the list parser to decide.
  const SqlDialect& d = CurrentDialect();
  // In the template, %1 is the list column, %2 is > or <, and %3 is the dialect's escape clause.
  // The two halves of the union read the lists sorting above and below "0", so rows whose list is
  // just "0" are never read.
  const QString side = QStringLiteral("select %1 from PJ_Dkjl where 结算状态=? and %1%2? and %1 like ?%3and 单号<>?");
  const QString none = QStringLiteral("0");
  // The pattern matches any list containing the id's digits. For example, id 12 also matches
  // "112,5", and the parser below then rejects that row.
  const QString digits = d.likeContains(QString::number(id));
  const QueryResult r = Db().query(side.arg(column, QStringLiteral(">"), d.likeEscape()) + QStringLiteral(" union all ") +
                                       side.arg(column, QStringLiteral("<"), d.likeEscape()),
                                   {kOpen, none, digits, ownDocNo, kOpen, none, digits, ownDocNo});
  for (const QVariantList& row : r.rows)
    if (ParseIdList(VariantText(row.value(0))).contains(id)) return true;
  return false;
}

// These are the tables that D-prefixed numbers are drawn against, both when NewLoanNumber peeks
// and when the save takes a number.
const QStringList kNumberTables = {QStringLiteral("PJ_Dkjl"), QStringLiteral("PJ_Hdjh"), QStringLiteral("PJ_DkFj")};
const QString kPrincipalSummary = QStringLiteral("贷款本金支出");
const QString kInterestSummary = QStringLiteral("贷款利息收入");
}  // namespace

// A person is matched only against loans whose 客户性质 is 个人, and a company against all other loans.
// The document being saved is left out by its own 单号.
Freeze BorrowerFreeze(bool person, qint32 customerId, const QString& ownDocNo) {
  const QString kindTest = person ? QStringLiteral("客户性质=?") : QStringLiteral("客户性质<>?");
  const QVariant open = Db().scalar(
      QStringLiteral("select count(*) from PJ_Dkjl where 结算状态=? and ") + kindTest + QStringLiteral(" and 客户ID=? and 单号<>?"),
      {kOpen, QStringLiteral("个人"), customerId, ownDocNo});
  if (open.toLongLong() > 0) return Freeze::OpenLoan;
  // Next comes guarantor duty: a person is looked for in the open loans' 保证人 lists, a company in
  // their 担保企业 lists.
  if (anyListHolds(person ? QStringLiteral("保证人") : QStringLiteral("担保企业"), customerId, ownDocNo)) return Freeze::Guarantor;
  return Freeze::None;
}

QString FreezeMessage(Freeze f) {
  switch (f) {
    case Freeze::OpenLoan: return QStringLiteral("该用户有未完结借款，临时被冻结。");
    case Freeze::Guarantor: return QStringLiteral("该用户目前在担保期间，临时被冻结。");
    default: return {};
  }
}

// Only a party of the borrower's own kind can match. A person borrower matches guarantor lists
// (company false), and a company borrower matches company lists (company true). A borrowerId of 0
// never matches.
bool IsOwnGuarantor(bool person, qint32 borrowerId, bool company, qint32 partyId) {
  return borrowerId != 0 && person != company && partyId == borrowerId;
}

QString OwnGuarantorMessage() { return QStringLiteral("借款人不能作为本笔借款的保证人！"); }

// For example, " 5,abc,0,5, 9" gives [5, 9]. Unparsable parts and zeros are skipped, and a repeat
// keeps its first place.
QList<qint32> ParseIdList(const QString& text) {
  QList<qint32> ids;
  for (const QString& part : text.split(QLatin1Char(','))) {
    bool ok = false;
    const qint32 id = part.trimmed().toInt(&ok);
    if (ok && id != 0 && !ids.contains(id)) ids << id;
  }
  return ids;
}

// An empty list is stored as "0". ParseIdList reads "0" back as empty, and anyListHolds steps over
// it.
QString IdListText(const QList<qint32>& ids) {
  if (ids.isEmpty()) return QStringLiteral("0");
  QStringList parts;
  for (qint32 id : ids) parts << QString::number(id);
  return parts.join(QLatin1Char(','));
}

// This only shows the next number; the save takes a number inside its transaction.
QString NewLoanNumber() { return PeekDocumentNumber(QStringLiteral("D"), kNumberTables); }

// The "备注 is null" branch is needed because null<>? is not true in SQL, and without it records
// that have no remark would not be counted.
qint64 RepaymentRecordCount(const QString& docNo) {
  return Db().scalar(QStringLiteral("select count(*) from PJ_Hkjl where 单号=? and (备注 is null or 备注<>?)"), {docNo, kPrepaidRemark})
      .toLongLong();
}

bool HasRepayments(const QString& docNo) {
  if (RepaymentRecordCount(docNo) > 0) return true;
  // A row created paid has its interest paid and no repayment date; anything else paid came later.
  const qint64 rows =
      Db().scalar(QStringLiteral("select count(*) from PJ_Hdjh where 单号=? and (已还本金<>0 or 归还状态=? or "
                                 "(已还利息<>0 and 归还日期 is not null and 归还日期<>''))"),
                  {docNo, QStringLiteral("归还部分")})
          .toLongLong();
  return rows > 0;
}

// Every stored row of the document is removed before the new rows go in, so a shorter plan leaves
// no old periods behind.
void ReplacePlan(const QString& docNo, const LoanCalc::Plan& plan, const QString& handler, const QString& customer) {
  Transaction tx;
  Db().Execute(QStringLiteral("delete from PJ_Hdjh where 单号=?"), {docNo});
  const QString sql = QStringLiteral(
      "insert into PJ_Hdjh (单号,还贷期次,贷款本金,应还本金,应还利息,已还本金,已还利息,归还状态,开始日期,约定归还日期,"
      "业务日期,经办人,计息天数,客户名称) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const LoanCalc::PlanRow& r : plan.rows) {
    Db().Execute(sql, {docNo, r.period, r.principalBase, r.principalDue, r.interestDue, r.paidPrincipal, r.paidInterest, r.status,
                       DateText(r.start), DateText(r.due), DateText(r.businessDate), handler, r.days, customer});
  }
  tx.Commit();
}

// Rows come back by period and then by id, so the first row returned is the earliest period.
QList<StoredRow> PlanRows(const QString& docNo) {
  QList<StoredRow> rows;
  const QueryResult r = Db().query(
      QStringLiteral("select 编号,还贷期次,应还本金,应还利息,计息天数,归还状态 from PJ_Hdjh where 单号=? order by 还贷期次,编号"), {docNo});
  for (const QVariantList& v : r.rows) {
    StoredRow s;
    s.id = static_cast<qint64>(VariantNumber(v[0]));
    s.period = static_cast<int>(VariantNumber(v[1]));
    s.principalDue = VariantNumber(v[2]);
    s.interestDue = VariantNumber(v[3]);
    s.days = static_cast<int>(VariantNumber(v[4]));
    s.status = VariantText(v[5]);
    rows << s;
  }
  return rows;
}

// Rows marked 已还 with no repayment date are those created paid at registration. Their 应还利息 is
// summed, for example 150.00 for a single such row.
double StoredPrepaid(const QString& docNo) {
  const QVariant sum = Db().scalar(QStringLiteral("select sum(应还利息) from PJ_Hdjh where 单号=? and 归还状态=? and "
                                                  "(归还日期 is null or 归还日期='')"),
                                   {docNo, QStringLiteral("已还")});
  return Money::round(VariantNumber(sum), 2);
}

namespace {
// The plan the save writes or keeps: the window's new plan, or (an edit keeping it) the stored rows.
struct PlanTotals {
  int rows = 0;
  double principal = 0, interest = 0;
  int days = 0;
};
// A new loan or a rebuilt plan totals the window's rows. An edit that keeps its plan totals the
// rows as stored now.
PlanTotals totalsOf(const LoanDocument& doc) {
  PlanTotals t;
  if (doc.newPlan || !doc.editing) {
    for (const LoanCalc::PlanRow& r : doc.plan.rows) {
      ++t.rows;
      t.principal += r.principalDue;
      t.interest += r.interestDue;
      t.days += r.days;
    }
    return t;
  }
  for (const StoredRow& r : PlanRows(doc.record.docNo)) {
    ++t.rows;
    t.principal += r.principalDue;
    t.interest += r.interestDue;
    t.days += r.days;
  }
  return t;
}

// An edit opens the stored row and fails if it was deleted. A new loan opens a 编号=0 query just to
// get a recordset of the table to add a row to.
void writeLoanRow(const LoanRecord& rec, const PlanTotals& plan, bool editing, bool needsReview) {
  Recordset rs;
  if (editing)
    OpenRecordset(rs, QStringLiteral("select * from PJ_Dkjl where 单号=?"), {rec.docNo});
  else
    OpenRecordset(rs, QStringLiteral("select * from PJ_Dkjl where 编号=0"));
  if (editing && rs.Eof()) throw AppError(Err::NoCurrentRecord, QStringLiteral("借贷单据") + rec.docNo + QStringLiteral("已不存在。"));
  if (!editing) rs.AddNew();
  rs.setValue(QStringLiteral("单号"), rec.docNo);
  rs.setValue(QStringLiteral("登记日期"), DateText(rec.registered));
  rs.setValue(QStringLiteral("利率类别"), rec.rateType);
  rs.setValue(QStringLiteral("利率"), rec.rate);
  rs.setValue(QStringLiteral("逾期利率"), rec.overdueRate);
  // Interest and days come from the plan totals, not from the working values, so a kept plan's
  // stored rows decide them.
  rs.setValue(QStringLiteral("利息"), Money::round(plan.interest, 2));
  rs.setValue(QStringLiteral("利率系数"), rec.working.factor);
  rs.setValue(QStringLiteral("计息天数"), plan.days);
  rs.setValue(QStringLiteral("本金"), Money::round(rec.amount, 2));
  rs.setValue(QStringLiteral("日利率"), rec.working.dailyRate);
  rs.setValue(QStringLiteral("逾期日利率"), rec.working.overdueDailyRate);
  rs.setValue(QStringLiteral("贷款用途"), rec.purpose.trimmed());
  rs.setValue(QStringLiteral("所属行业"), rec.industry.trimmed());
  rs.setValue(QStringLiteral("客户性质"), rec.customerKind);
  rs.setValue(QStringLiteral("客户名称"), rec.customerName.trimmed());
  rs.setValue(QStringLiteral("抵押资产"), rec.collateral.trimmed());
  rs.setValue(QStringLiteral("首尾计息"), rec.bothEnds ? 1 : 0);
  rs.setValue(QStringLiteral("业务经办"), rec.handler.trimmed());
  rs.setValue(QStringLiteral("约定还款日期"), DateText(rec.end));
  rs.setValue(QStringLiteral("起息日期"), DateText(rec.start));
  rs.setValue(QStringLiteral("止息日期"), DateText(rec.end));
  rs.setValue(QStringLiteral("客户ID"), rec.customerId);
  rs.setValue(QStringLiteral("备注"), rec.remark.trimmed());
  rs.setValue(QStringLiteral("保证人"), IdListText(rec.guarantors));
  rs.setValue(QStringLiteral("担保企业"), IdListText(rec.companies));
  rs.setValue(QStringLiteral("操作员"), gUserName);
  rs.setValue(QStringLiteral("部门"), rec.dept);
  rs.setValue(QStringLiteral("机器ID"), static_cast<int>(gMachineId));
  rs.setValue(QStringLiteral("科室ID"), gUserDeptId);
  rs.setValue(QStringLiteral("还款计划"), rec.planName);
  // Without repayments (an edit has none) what was repaid is what was taken at registration.
  rs.setValue(QStringLiteral("已还利息"), Money::round(rec.prepaid, 2));
  // Only a new loan sets its status fields and version 0. An edit leaves them as stored.
  if (!editing) {
    rs.setValue(QStringLiteral("结算状态"), kOpen);
    rs.setValue(QStringLiteral("放弃标记"), QStringLiteral("正常"));
    rs.setValue(QStringLiteral("业务状态"), needsReview ? QStringLiteral("未审核") : QStringLiteral("已审核"));
    rs.setValue(QStringLiteral("版本"), 0);
  }
  rs.Update();
  rs.Close();
}

// The plan row created paid (the prepaid interest's) and the first row, as stored now.
struct PrepaidTarget {
  qint64 rowId = 0;
  int period = 0;
};
// The period and default row id come from the first row by period. The first row marked 已还 then
// takes over the row id. For example, rows 1, 2(已还) and 3 give period 1 with row 2's id. No rows
// give zeros.
PrepaidTarget prepaidTarget(const QString& docNo) {
  const QList<StoredRow> rows = PlanRows(docNo);
  PrepaidTarget t;
  if (rows.isEmpty()) return t;
  t.period = rows.front().period;
  t.rowId = rows.front().id;
  for (const StoredRow& r : rows)
    if (r.status == QStringLiteral("已还")) {
      t.rowId = r.id;
      break;
    }
  return t;
}

// The record carries no principal and no fee, is marked 已还 with kPrepaidRemark, and is linked to
// the target row id.
void insertPrepaidRecord(const QString& docNo, const PrepaidTarget& t, double prepaid) {
  Db().Execute(QStringLiteral("insert into PJ_Hkjl (单号,期次,本金,利息,手续费,还款状态,备注,操作员,计划ID,机器ID,科室ID) "
                              "values (?,?,0,?,0,?,?,?,?,?,?)"),
               {docNo, t.period, prepaid, QStringLiteral("已还"), kPrepaidRemark, gUserName, t.rowId, static_cast<int>(gMachineId),
                gUserDeptId});
}

// An edit's registration records, where they are: the principal row, then the prepaid record and
// its journal row updated, added (a new movement) or dropped.
void updateRegistrationInPlace(const LoanDocument& doc, const PrepaidTarget& t, double prepaid) {
  const LoanRecord& rec = doc.record;
  const QString handler = rec.handler.trimmed();
  if (const auto row = FindLedgerRow(rec.docNo, kPrincipalSummary)) {
    // Only the principal row's amount, handler and link change here. Its accounts are rewritten
    // only when the window chose accounts.
    UpdateLedgerRow(*row, -Money::round(rec.amount, 2), handler, 0);
    if (doc.accountsChosen) UpdateLedgerAccounts(row->id);
  } else {
    double principal = Money::round(rec.amount, 2);
    WriteLedgerEntry(rec.docNo, principal, kPrincipalSummary, QStringLiteral("支出"), handler, 0);
  }
  // This takes the lowest-numbered prepaid record if there are several. Over no rows, min is null,
  // which the next line reads as no record.
  const QVariant recordId =
      Db().scalar(QStringLiteral("select min(编号) from PJ_Hkjl where 单号=? and 备注=?"), {rec.docNo, kPrepaidRemark});
  const bool hadRecord = recordId.isValid() && !recordId.isNull();
  const auto incomeRow = FindLedgerRow(rec.docNo, kInterestSummary);
  // With interest taken at registration, the record and its income row are updated or created.
  // Without it, both are dropped.
  if (prepaid > 0) {
    if (hadRecord)
      Db().Execute(QStringLiteral("update PJ_Hkjl set 期次=?, 利息=?, 计划ID=? where 编号=?"), {t.period, prepaid, t.rowId, recordId});
    else
      insertPrepaidRecord(rec.docNo, t, prepaid);
    if (incomeRow) {
      UpdateLedgerRow(*incomeRow, prepaid, handler, static_cast<qint32>(t.rowId));
      if (doc.accountsChosen) UpdateLedgerAccounts(incomeRow->id);
    } else {
      double income = prepaid;
      WriteLedgerEntry(rec.docNo, income, kInterestSummary, QStringLiteral("收入"), handler, static_cast<qint32>(t.rowId));
    }
    return;
  }
  if (hadRecord) Db().Execute(QStringLiteral("delete from PJ_Hkjl where 编号=?"), {recordId});
  if (incomeRow) DeleteLedgerRow(incomeRow->id);
}

bool partyExists(const QString& table, qint32 id) {
  return !Db().query(QStringLiteral("select 编号 from ") + CurrentDialect().lockedTable(table) + QStringLiteral(" where 编号=?"), {id})
              .rows.empty();
}

// A party whose name the window did not supply is shown by its id number.
QString shownName(const QMap<qint32, QString>& names, qint32 id) { return names.value(id, QString::number(id)); }

bool isPerson(const LoanRecord& rec) { return rec.customerKind == QStringLiteral("个人"); }

// The first party of the window deleted since, "" when all are there (a borrower not picked yet is
// the window's own check).
QString goneParty(const LoanDocument& doc) {
  const LoanRecord& rec = doc.record;
  // The borrower is looked for in PJ_Kehu when 客户性质 is 个人, and in PJ_Kehu_Gs otherwise. The
  // guarantors and then the companies follow, and the first missing one is reported.
  if (rec.customerId != 0 && !partyExists(isPerson(rec) ? QStringLiteral("PJ_Kehu") : QStringLiteral("PJ_Kehu_Gs"), rec.customerId))
    return QStringLiteral("借款客户已被删除，请重新选择！");
  for (qint32 id : rec.guarantors)
    if (!partyExists(QStringLiteral("PJ_Kehu"), id))
      return QStringLiteral("保证人“%1”已被删除，请重新选择！").arg(shownName(doc.guarantorNames, id));
  for (qint32 id : rec.companies)
    if (!partyExists(QStringLiteral("PJ_Kehu_Gs"), id))
      return QStringLiteral("担保企业“%1”已被删除，请重新选择！").arg(shownName(doc.companyNames, id));
  return {};
}

// The parties as they are now, inside the save's transaction: each read holds its row on SQL Server,
// so a delete of the party waits for this save (and this save for it), and two saves for one
// borrower run one after the other, the second seeing the first's loan in its freeze check.
void checkParties(const LoanDocument& doc, const QString& docNo) {
  const LoanRecord& rec = doc.record;
  const bool person = isPerson(rec);
  if (const QString gone = goneParty(doc); !gone.isEmpty()) throw SaveRefused(gone);
  // A new loan always gets the freeze check. An edit gets it only when the stored kind or id
  // differs, or when the stored row is gone.
  bool borrowerChanged = !doc.editing;
  if (doc.editing) {
    const QueryResult stored = Db().query(QStringLiteral("select 客户性质,客户ID from PJ_Dkjl where 单号=?"), {docNo});
    borrowerChanged = stored.rows.empty() || VariantText(stored.rows.front().value(0)) != rec.customerKind ||
                      static_cast<qint32>(VariantNumber(stored.rows.front().value(1))) != rec.customerId;
  }
  if (!borrowerChanged) return;
  const Freeze f = BorrowerFreeze(person, rec.customerId, docNo);
  if (f != Freeze::None) throw SaveRefused(FreezeMessage(f));
}

}  // namespace

// Stored rows whose id is not in the list are deleted, and list entries with id 0 are inserted.
// The paths returned are the deleted rows' files that this workstation may remove.
QStringList SaveAttachmentRows(const QString& docNo, const QList<Attachment>& list) {
  QStringList dropped;
  QSet<qint64> kept;
  for (const Attachment& a : list)
    if (a.id) kept.insert(a.id);
  const QueryResult stored = Db().query(QStringLiteral("select 编号,路径,机器ID from PJ_DkFj where 单号=? order by 编号"), {docNo});
  for (const QVariantList& r : stored.rows) {
    const qint64 id = static_cast<qint64>(VariantNumber(r[0]));
    if (kept.contains(id)) continue;
    Db().Execute(QStringLiteral("delete from PJ_DkFj where 编号=?"), {id});
    // On SQL Server another workstation's row names a file in its own folder, not in ours.
    if (gDatabaseType == 0 || static_cast<qint64>(VariantNumber(r[2])) == gMachineId) dropped << VariantText(r[1]);
  }
  for (const Attachment& a : list)
    if (!a.id)
      Db().Execute(QStringLiteral("insert into PJ_DkFj (单号,附件名称,文件类型,路径,机器ID,科室ID) values (?,?,?,?,?,?)"),
                   {docNo, a.name, a.type, a.path, static_cast<int>(gMachineId), gUserDeptId});
  return dropped;
}

QString OutdatedRefusal(const LoanDocument& doc) {
  // A loan saved or deleted since has another plan or none; the user is told what happened.
  if (doc.editing && DocumentVersion(QStringLiteral("PJ_Dkjl"), doc.record.docNo) != doc.version) return DocumentChangedMessage();
  return goneParty(doc);
}

// The checks run in order, and the first refusal is returned: outdated document or deleted party,
// borrower as own guarantor, no plan rows, existing repayments, then plan principal not equal to
// the amount. An empty result means the save may go ahead.
QString SaveRefusal(const LoanDocument& doc) {
  if (const QString outdated = OutdatedRefusal(doc); !outdated.isEmpty()) return outdated;
  const LoanRecord& rec = doc.record;
  for (qint32 id : rec.guarantors)
    if (IsOwnGuarantor(isPerson(rec), rec.customerId, false, id)) return OwnGuarantorMessage();
  for (qint32 id : rec.companies)
    if (IsOwnGuarantor(isPerson(rec), rec.customerId, true, id)) return OwnGuarantorMessage();
  const PlanTotals plan = totalsOf(doc);
  if (plan.rows == 0) return QStringLiteral("还没有添加还款计划！");
  if (doc.editing && HasRepayments(doc.record.docNo)) return QStringLiteral("该单据已有还款记录，不能修改！");
  // Both sides are compared at the cent. For example, rows summing to 99999.995 round to 100000.00
  // and match an amount of 100000.
  if (std::fabs(Money::round(plan.principal, 2) - Money::round(doc.record.amount, 2)) >= 0.005)
    return QStringLiteral("还款计划与借款金额不符，请重新生成还款计划！");
  return {};
}

QString SaveLoanDocument(const LoanDocument& doc) {
  LoanRecord rec = doc.record;
  const QString handler = rec.handler.trimmed();
  QStringList droppedFiles;
  WaitCursor busy;
  {
    Transaction tx;
    if (doc.editing) {
      ClaimDocument(QStringLiteral("PJ_Dkjl"), rec.docNo, doc.version);
      if (HasRepayments(rec.docNo)) throw SaveRefused(QStringLiteral("该单据已有还款记录，不能修改！"));
    } else {
      // A new loan's number is taken inside the transaction, so a failed save rolls back with it.
      rec.docNo = TakeDocumentNumber(QStringLiteral("D"), kNumberTables);
    }
    checkParties(doc, rec.docNo);
    // A kept plan keeps the interest its rows took at registration, whatever its name says.
    if (doc.editing && !doc.newPlan) rec.prepaid = StoredPrepaid(rec.docNo);
    const double prepaid = Money::round(rec.prepaid, 2);
    const PlanTotals totals = totalsOf(doc);
    // The loan row is written before the plan rows, using totals read before ReplacePlan changes
    // them.
    writeLoanRow(rec, totals, doc.editing, doc.needsReview);

    if (doc.newPlan || !doc.editing)
      ReplacePlan(rec.docNo, doc.plan, handler, rec.customerName);
    else
      Db().Execute(QStringLiteral("update PJ_Hdjh set 客户名称=?, 经办人=? where 单号=?"), {rec.customerName, handler, rec.docNo});
    // This is read after the plan rows are written, so the prepaid record and the income row point
    // at the ids of the rows now stored.
    const PrepaidTarget target = prepaidTarget(rec.docNo);

    if (doc.editing) {
      updateRegistrationInPlace(doc, target, prepaid);
    } else {
      if (prepaid > 0) insertPrepaidRecord(rec.docNo, target, prepaid);
      double principal = Money::round(rec.amount, 2);
      // A new loan always gets its principal entry. The prepaid record and the income entry are
      // written only when interest was taken at registration.
      WriteLedgerEntry(rec.docNo, principal, kPrincipalSummary, QStringLiteral("支出"), handler, 0);
      if (prepaid > 0) {
        double income = prepaid;
        WriteLedgerEntry(rec.docNo, income, kInterestSummary, QStringLiteral("收入"), handler, static_cast<qint32>(target.rowId));
      }
    }
    droppedFiles = SaveAttachmentRows(rec.docNo, doc.attachments);
    MoveBookStartBack(rec.registered, rec.start);
    tx.Commit();
  }
  // Files are settled only after the commit, and a save that throws never gets here.
  SettleSavedAttachments(doc.attachments, droppedFiles);
  return rec.docNo;
}

QString AttachmentFolder() {
  // The folder is created on every call if it is missing, so callers can write into it straight
  // away.
  const QString folder = gAppDir + QStringLiteral("template/");
  QDir().mkpath(folder);
  return folder;
}

QString StripPath(const QString& path) {
  // The last backslash or slash, whichever comes later, cuts the path. For example,
  // "C:\docs/a.pdf" gives "a.pdf", and a path with no separator is returned whole.
  const int cut = static_cast<int>(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))));
  return cut < 0 ? path : path.mid(cut + 1);
}

namespace {
// The user's file into the new copy's descriptor, which is closed here. False with errno set by the
// failed write (EIO for a read of the user's file that failed).
bool writeCopy(QFile& source, int fd) {
  bool whole = true;
  // The file is read in 64 KiB chunks until a read returns nothing or a write fails.
  for (QByteArray chunk; whole && !(chunk = source.read(1 << 16)).isEmpty();) whole = WriteWhole(fd, chunk);
  if (whole && source.error() != QFileDevice::NoError) {
    whole = false;
    errno = EIO;
  }
  // EINVAL from fsync, given for files that cannot be synced, is not counted as a failure.
  if (whole && ::fsync(fd) != 0 && errno != EINVAL) whole = false;
  const int e = errno;
  // errno is kept across close. If close fails after a good write, that failure is reported with
  // close's own errno.
  if (::close(fd) != 0 && whole) return false;
  errno = e;
  return whole;
}

// "附件复制失败：" + the user's file, and the cause where it is one the user can act on.
QString copyFailure(const QString& path, int error, const QString& folder, QString* details) {
  // The system's text for the error goes to `details`, while the returned message names only the
  // user's file and a cause the user can act on.
  if (details) *details = QString::fromLocal8Bit(std::strerror(error));
  const QString cause = WriteFailureCause(error, folder);
  return QStringLiteral("附件复制失败：") + path + (cause.isEmpty() ? QString() : QStringLiteral("\r\n") + cause);
}
}  // namespace

QString CopyAttachment(const QString& path, Attachment* copied, QString* details) {
  // An empty path is not an error: nothing is copied, and `copied` is left as it was.
  if (path.isEmpty()) return {};
  const QString failed = QStringLiteral("附件复制失败：");
  const QString name = StripPath(path);
  const QString ext = QFileInfo(name).suffix().toLower();
  const QString folder = AttachmentFolder();
  const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
  QFile source(path);
  struct stat st {};
  // A source that cannot be opened or examined gets the short message without a cause.
  if (!source.open(QIODevice::ReadOnly) || ::fstat(source.handle(), &st) != 0) return failed + path;
  for (int n = 0;; ++n) {
    // Names take the form stamp.ext, then stamp_1.ext, stamp_2.ext and so on. The extension is
    // lower-cased, and a file without one gets no dot.
    const QString copyName = stamp + (n ? QStringLiteral("_%1").arg(n) : QString()) + (ext.isEmpty() ? QString() : QStringLiteral(".") + ext);
    const QString target = folder + copyName;
    // Whatever stands at a name (a file, a link, a FIFO) is never written through: the next name.
    if (NameTaken(target)) continue;
    // Noted first: a program killed after the copy still leaves a name the next start can act on.
    if (const QString why = NotePendingCopy(copyName, details); !why.isEmpty()) return failed + why;
    // The copy gets the source's permission bits.
    const int fd = CreateNewFile(target, st.st_mode & 0777);
    if (fd < 0) {
      const int e = errno;
      ForgetPendingCopies({copyName});
      // If the name was taken between the check and the create, the pending note is dropped and
      // the next name is tried.
      if (e == EEXIST) continue;
      return copyFailure(path, e, folder, details);
    }
    if (!writeCopy(source, fd)) {
      const int e = errno;
      // A partial copy is removed and its pending note dropped before the failure is returned.
      RemoveName(target);
      ForgetPendingCopies({copyName});
      return copyFailure(path, e, folder, details);
    }
    *copied = Attachment{0, name, ext, target};
    return {};
  }
}

QString AddAttachmentCopy(const QString& path, QList<Attachment>* list, QString* details) {
  Attachment copied;
  const QString failure = CopyAttachment(path, &copied, details);
  // An empty path succeeds without a copy, so nothing is appended.
  if (failure.isEmpty() && !path.isEmpty()) *list << copied;
  return failure;
}

QList<Attachment> StoredAttachments(const QString& docNo) {
  QList<Attachment> list;
  for (const QVariantList& r : Db().query(QStringLiteral("select 编号,附件名称,文件类型,路径 from PJ_DkFj where 单号=? order by 编号"), {docNo}).rows)
    list << Attachment{static_cast<qint64>(VariantNumber(r[0])), VariantText(r[1]), VariantText(r[2]), VariantText(r[3])};
  return list;
}

QString AttachmentPath(qint64 id) { return VariantText(Db().scalar(QStringLiteral("select 路径 from PJ_DkFj where 编号=?"), {id})); }

void DiscardCopies(const QList<Attachment>& attachments) {
  QStringList gone;
  for (const Attachment& a : attachments) {
    // Attachments already stored (non-zero id) and entries without a path are left alone.
    if (a.id || a.path.isEmpty()) continue;
    const QString name = StripPath(a.path);
    // Without the database to ask, the copy stays listed for the next start to decide.
    bool named = true;
    try {
      named = NamedByAnyRow(name);
    } catch (const AppError&) {
      continue;
    }
    // Only a copy no row names is removed. Either way its pending note is dropped below.
    if (!named) RemoveName(a.path);
    gone << name;
  }
  ForgetPendingCopies(gone);
}

}  // namespace LoanStore
