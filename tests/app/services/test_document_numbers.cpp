// Document numbers and lookup codes.
#include "TestSupport.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/services/DocumentClaim.h"
#include "app/services/DocumentNumbers.h"
#include "app/services/LoginState.h"

namespace {
// Fixes every input a number is built from: workstation 3, user 12 and a clock at 2026-12-08
// 09:30, so the expected numbers below read D + 003 + 0012 + 20261208 + a three-digit sequence, 19
// characters in all.
class DocumentNumberTest : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    gMachineId = 3;
    gCurrentUserId = 12;
    setNow(QDateTime(QDate(2026, 12, 8), QTime(9, 30)));
  }
  // Loans are inserted with only 单号, so 版本 and 备注 take their table defaults; the claim test relies
  // on that for its starting version 0.
  void addLoan(const QString& no) { Db().Execute(QStringLiteral("insert into PJ_Dkjl (单号) values (?)"), {no}); }
  void deleteLoan(const QString& no) { Db().Execute(QStringLiteral("delete from PJ_Dkjl where 单号=?"), {no}); }
};
}  // namespace

// Asking twice without saving gives the same number: the next number comes from the rows already
// in the table, so two callers that ask before either saves get the same one.
TEST_F(DocumentNumberTest, FirstAndSecondLoanOfTheDay) {
  const QString first = NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D"));
  EXPECT_EQ(first, QStringLiteral("D003001220261208001"));
  EXPECT_EQ(first.size(), 19);
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), first) << "nothing is reserved";
  addLoan(first);
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D003001220261208002"));
  // Passing 单号 as the number column gives the same result as leaving the argument out.
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D"), QStringLiteral("单号")), QStringLiteral("D003001220261208002"));
  EXPECT_TRUE(responder_.messages.empty());
}

TEST_F(DocumentNumberTest, OtherUsersWorkstationsDaysAndPrefixesDoNotCount) {
  // Each row differs from the current key in one part only (user, workstation, day, prefix), and
  // none of them counts, so the sequence still starts at 001.
  addLoan(QStringLiteral("D003001320261208001"));  // user 13
  addLoan(QStringLiteral("D004001220261208001"));  // workstation 4
  addLoan(QStringLiteral("D003001220261207005"));  // the day before
  addLoan(QStringLiteral("C003001220261208007"));  // a financing prefix in the loan table
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D003001220261208001"));
  Db().Execute(QStringLiteral("insert into PJ_Cjjl (单号) values ('C003001220261208001')"));
  // Each table is searched on its own: the C row in PJ_Cjjl makes 002 there, while the C row in
  // PJ_Dkjl above did not move the loan sequence.
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Cjjl"), QStringLiteral("C")), QStringLiteral("C003001220261208002"));
}

TEST_F(DocumentNumberTest, ADeletedNumberInTheMiddleNeverComesBack) {
  addLoan(QStringLiteral("D003001220261208001"));
  addLoan(QStringLiteral("D003001220261208002"));
  addLoan(QStringLiteral("D003001220261208003"));
  deleteLoan(QStringLiteral("D003001220261208001"));
  // Count + 1 would give 003, a number still in use.
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D003001220261208004"));
  // With 002 gone as well the highest number in use is still 003, so 004 again: gaps are never
  // filled.
  deleteLoan(QStringLiteral("D003001220261208002"));
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D003001220261208004"));
  addLoan(QStringLiteral("D003001220261208004"));
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D003001220261208005"));
}

TEST_F(DocumentNumberTest, LongNumbersPastTheFieldWidths) {
  addLoan(QStringLiteral("D003001220261208999"));
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D0030012202612081000"));
  addLoan(QStringLiteral("D0030012202612081000"));
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D")), QStringLiteral("D0030012202612081001"));
  // A user id wider than its four places is written whole, not cut: D + 003 + 12345 + 20261208 +
  // 001 makes 20 characters, and rows of user 12 don't count, so it starts at 001.
  gCurrentUserId = 12345;
  const QString n = NewDocumentNumber(QStringLiteral("PJ_Dkjl"), QStringLiteral("D"));
  EXPECT_EQ(n, QStringLiteral("D00312345202612080" "01"));
  EXPECT_EQ(n.size(), 20);
}

// An unknown table makes the lookup fail; the failure is shown to the user and the caller gets an
// empty string to test for, with no exception leaving the call.
TEST_F(DocumentNumberTest, AFailureIsReportedAndGivesAnEmptyNumber) {
  EXPECT_EQ(NewDocumentNumber(QStringLiteral("PJ_Nichts"), QStringLiteral("D")), QString());
  ASSERT_FALSE(responder_.messages.empty());
  EXPECT_TRUE(responder_.messages.back().text.contains(QStringLiteral("程序出现异常！")));
  // Bits outside 0x70 are masked off, so only that part of the style has to equal Mb::Critical.
  EXPECT_EQ(responder_.messages.back().style & 0x70, Mb::Critical);
}

TEST_F(DocumentNumberTest, NextCodeNumberFollowsTheHighestCode) {
  // The shipped lookup items carry codes 1 to 27.
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang")), 28);
  // Naming 代码 as the code column gives the same 28 as leaving it out.
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang"), QStringLiteral("代码")), 28);
  Db().Execute(QStringLiteral("delete from PJ_Zaxiang"));
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang")), 1) << "an empty list starts at 1";
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称, 类别, 代码) values (?, 9, 7)"), {QStringLiteral("甲")});
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang")), 8);
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称, 类别, 代码) values (?, 9, 8), (?, 9, 9)"), {QStringLiteral("乙"), QStringLiteral("丙")});
  Db().Execute(QStringLiteral("delete from PJ_Zaxiang where 代码=8"));
  // Codes 7 and 9 remain after 8 is deleted: the row count plus one would give 3, the highest code
  // plus one gives 10.
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang")), 10);
  EXPECT_TRUE(responder_.messages.empty());
}

// A null code can't be read as a number: the error is reported once and 0 comes back, a value no
// real next code takes since an empty list starts at 1.
TEST_F(DocumentNumberTest, ACodeThatIsNotANumberIsReportedAndGivesZero) {
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称, 类别, 代码) values (?, 9, null)"), {QStringLiteral("空")});
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang")), 0);
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_TRUE(responder_.messages[0].text.startsWith(QStringLiteral("程序出现异常！")));
  Db().Execute(QStringLiteral("delete from PJ_Zaxiang where 代码 is null"));
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称, 类别, 代码) values (?, 9, 32767)"), {QStringLiteral("大")});
  // 32767 plus one is 32768, one past the largest signed 16-bit value, so the next code is refused
  // the same way and a second message is added.
  EXPECT_EQ(NextCodeNumber(QStringLiteral("PJ_Zaxiang")), 0) << "past a 16-bit code";
  EXPECT_EQ(responder_.messages.size(), 2u);
}

// A claim succeeds once per version read: a second window that read the same version is refused
// and its transaction writes nothing; a missing document is refused too.
TEST_F(DocumentNumberTest, ClaimsTakeTheVersionTheWindowRead) {
  addLoan(QStringLiteral("D003001220261208001"));
  Db().Execute(QStringLiteral("insert into PJ_Cjjl (单号) values ('C003001220261208001')"));
  for (const QString table : {QStringLiteral("PJ_Dkjl"), QStringLiteral("PJ_Cjjl")}) {
    SCOPED_TRACE(table.toStdString());
    const QString no = table == QStringLiteral("PJ_Dkjl") ? QStringLiteral("D003001220261208001") : QStringLiteral("C003001220261208001");
    // DocumentVersion is the value a window keeps from when it read the document; ClaimDocument
    // must be given that same value inside the saving transaction.
    const qint64 seen = DocumentVersion(table, no);
    EXPECT_EQ(seen, 0) << "a new document starts at 0";
    {
      Transaction t;
      ClaimDocument(table, no, seen);
      t.Commit();
    }
    // A successful claim raises the stored version from 0 to 1, which makes every other holder of
    // 0 stale.
    EXPECT_EQ(DocumentVersion(table, no), 1);
    {
      Transaction t;
      // The stale claim throws; the update after it still runs in the same transaction, but
      // leaving the block without Commit discards it, as the read below checks.
      EXPECT_THROW(ClaimDocument(table, no, seen), DocumentChanged);
      Db().Execute(QStringLiteral("update ") + table + QStringLiteral(" set 备注='stale' where 单号=?"), {no});
      // not committed: the stale window's transaction rolls back
    }
    Recordset rs;
    OpenRecordset(rs, QStringLiteral("select 版本, 备注 from ") + table + QStringLiteral(" where 单号=?"), {no});
    EXPECT_EQ(rs.value(0).toLongLong(), 1);
    EXPECT_NE(rs.text(1), QStringLiteral("stale"));
    // -1 marks a missing document, and claiming one throws DocumentChanged like a stale version.
    EXPECT_EQ(DocumentVersion(table, QStringLiteral("X")), -1);
    EXPECT_THROW(ClaimDocument(table, QStringLiteral("X"), 0), DocumentChanged);
  }
  try {
    // The message is set by the exception itself, so every catcher shows the same sentence.
    throw DocumentChanged();
  } catch (const DocumentChanged& e) {
    EXPECT_EQ(e.message, QStringLiteral("该单据已被其他用户修改，请关闭窗口后重新打开！"));
  }
}
