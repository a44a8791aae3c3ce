// The local database file, the shared query variables and the SQL fragments of both storage modes.
#include <QDateEdit>
#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "TestSupport.h"
#include "shell/Main.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/services/BookStart.h"
#include "app/services/ErrorReport.h"
#include "app/services/GridHelpers.h"
#include "app/services/LoginState.h"
#include "app/services/PBclass.h"
#include "platform/Clock.h"

using DataAccessTest = ProgramTest;

namespace {
// Saves customers of these names as one document.
void saveCustomers(const QStringList& names) {
  // Every insert joins this one transaction; if an insert throws, Commit is skipped and, as
  // AFailedSaveLeavesNothingWritten shows, none of the names stay written.
  Transaction t;
  for (const QString& name : names) Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名) values (?)"), {name});
  t.Commit();
}
}  // namespace

TEST_F(DataAccessTest, ShippedFileIsEncryptedAndOpensOnlyWithTheKey) {
  QFile f(LocalDatabasePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A plain SQLite file begins with this header text, so an encrypted file must not.
  EXPECT_FALSE(f.read(16).startsWith("SQLite format 3")) << "the file must not be plain SQLite";
  // Opening with a key other than the one PBclass().mySys(1) returns must throw AppError rather
  // than give a usable connection.
  for (const QString& key : {QString(), QStringLiteral("kt83025716493")})
    EXPECT_THROW(MakeSqlCipherBackend(LocalDatabasePath(), key)->open(), AppError) << "key " << key.toStdString();
  Connection good(MakeSqlCipherBackend(LocalDatabasePath(), PBclass().mySys(1).toString()), SqlDialect{});
  // Reading the seeded super-administrator row proves the key from PBclass opens the file.
  EXPECT_EQ(good.scalar(QStringLiteral("select 登录账号 from PJ_Admin where 账号属性=3")).toString(), QStringLiteral("超级管理员"));
}

TEST_F(DataAccessTest, ShippedFileHoldsEveryTableAndTheSeedRows) {
  const QStringList tables = {"PJ_Sys", "PJ_Jq", "PJ_Admin", "PJ_Zxlb", "PJ_Zaxiang", "PJ_Kehu", "PJ_Kehu_Gs", "PJ_Gd",
                              "PJ_Yhzh", "PJ_Sjdrtem", "PJ_Dkjl", "PJ_Hdjh", "PJ_Hkjl", "PJ_Dxck", "PJ_DkFj", "PJ_Cjjl",
                              "PJ_Cjzfjh", "PJ_Cjzfjl", "PJ_Liushui", "PJ_Duanxin", "PJ_TjZjrb"};
  for (const QString& t : tables)
    EXPECT_EQ(Db(0).scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {t}).toInt(), 1) << t.toStdString();
  // PJ_Sqltemp is not shipped; CreateTableQuietly makes it when needed.
  EXPECT_EQ(Db(0).scalar(QStringLiteral("select count(*) from sqlite_master where name='PJ_Sqltemp'")).toInt(), 0);
  OpenMainQuery(QStringLiteral("select * from PJ_Admin where 登录账号=?"), {QStringLiteral("超级管理员")});
  ASSERT_FALSE(gMainRecordset.Eof());
  EXPECT_EQ(gMainRecordset.text("姓名"), QStringLiteral("管理员"));
  // The password is stored in its Base64Encode form, which is what frmPass compares against.
  EXPECT_EQ(gMainRecordset.text("登录密码"), PBclass().Base64Encode(QStringLiteral("6173")));
  EXPECT_EQ(gMainRecordset.integer("账号属性"), 3);
  // Twenty-six comma-separated permissions, as many as the category-5 items counted below.
  EXPECT_EQ(gMainRecordset.text("模块权限").split(',').size(), 26);
  CloseRecordset(gMainRecordset);
  OpenMainQuery(QStringLiteral("select 名称 from PJ_Zaxiang where 类别=5 order by 排序"));
  EXPECT_EQ(gMainRecordset.RecordCount(), 26);
  // In 排序 order the first item is 系统设置 and, after MoveLast, the last is 数据恢复.
  EXPECT_EQ(gMainRecordset.text(0), QStringLiteral("系统设置"));
  gMainRecordset.MoveLast();
  EXPECT_EQ(gMainRecordset.text(0), QStringLiteral("数据恢复"));
  CloseRecordset(gMainRecordset);
  OpenMainQuery(QStringLiteral("select * from PJ_Jq where 机器ID=1"));
  // The seeded machine row holds the text "No" here, not a date.
  EXPECT_EQ(gMainRecordset.text("建账日期"), QStringLiteral("No"));
  EXPECT_EQ(gMainRecordset.text("参数").split(',').size(), 94);
  CloseRecordset(gMainRecordset);
}

TEST_F(DataAccessTest, RecordsetAddsChangesAndDeletesByKeyWithChineseNamesAndQuotes) {
  // A single quote, a double quote, "%" and "_" exercise both parameter binding and LIKE escaping
  // in one name.
  const QString tricky = QStringLiteral("王'小\"明 100%_x");
  // No row has key 0, so this opens an empty but editable recordset for AddNew.
  OpenMainQuery(QStringLiteral("select * from PJ_Kehu where 编号=0"));
  ASSERT_TRUE(gMainRecordset.Eof());
  gMainRecordset.AddNew();
  gMainRecordset.setValue("姓名", tricky);
  gMainRecordset.setValue("生日", QStringLiteral("1980-02-29"));
  gMainRecordset.Update();
  // Update fills the new row's key back into the recordset.
  const qint64 first = gMainRecordset.integer("编号");
  EXPECT_GT(first, 0);
  gMainRecordset.AddNew();
  gMainRecordset.setValue("姓名", QStringLiteral("张三"));
  gMainRecordset.Update();
  const qint64 second = gMainRecordset.integer("编号");
  // The second insert gets the next key, first + 1.
  EXPECT_EQ(second, first + 1);
  CloseRecordset(gMainRecordset);
  // Found literally: "%" and "_" in the search text match only themselves.
  const SqlDialect& d = CurrentDialect();
  OpenMainQuery(QStringLiteral("select * from PJ_Kehu where 姓名 like ?") + d.likeEscape(), {d.likeContains(QStringLiteral("100%_"))});
  ASSERT_EQ(gMainRecordset.RecordCount(), 1);
  EXPECT_EQ(gMainRecordset.text("姓名"), tricky);
  EXPECT_EQ(gMainRecordset.text("生日"), QStringLiteral("1980-02-29"));
  CloseRecordset(gMainRecordset);
  OpenMainQuery(QStringLiteral("select * from PJ_Kehu where 姓名 like ?") + d.likeEscape(), {d.likeContains(QStringLiteral("%"))});
  // Escaped, "%" only matches the one name that contains it.
  EXPECT_EQ(gMainRecordset.RecordCount(), 1) << "a bare % must not match every row";
  CloseRecordset(gMainRecordset);
  // Changing a row writes that row only.
  auto key = BuildSelectByKeySql(QStringLiteral("PJ_Kehu"), second);
  OpenMainQuery(key.sql, key.params);
  gMainRecordset.setValue("手机", QStringLiteral("13800000000"));
  gMainRecordset.Update();
  CloseRecordset(gMainRecordset);
  // Only one row has the number, so Update changed the keyed row alone.
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Kehu where 手机='13800000000'")).toInt(), 1);
  EXPECT_EQ(Db().scalar(QStringLiteral("select 手机 from PJ_Kehu where 编号=?"), {second}).toString(), QStringLiteral("13800000000"));
  OpenMainQuery(QStringLiteral("select * from PJ_Kehu order by 编号"));
  // Ordered by key, the recordset stands on the first row, the tricky name, and deletes that row.
  gMainRecordset.Delete();
  EXPECT_EQ(gMainRecordset.integer("编号"), second) << "after a delete the recordset stands on the next row";
  CloseRecordset(gMainRecordset);
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Kehu")).toInt(), 1);
}

TEST_F(DataAccessTest, RecordsetRefusesWhatItCannotDo) {
  // An aggregate has no key column to write back by, so the recordset is read-only and AddNew
  // throws.
  OpenMainQuery(QStringLiteral("select count(*) as n from PJ_Kehu"));
  EXPECT_FALSE(gMainRecordset.editable());
  EXPECT_THROW(gMainRecordset.AddNew(), AppError);
  CloseRecordset(gMainRecordset);
  // A join of two tables is read-only too.
  OpenMainQuery(QStringLiteral("select a.姓名, a.编号 from PJ_Kehu a, PJ_Gd b where a.编号=b.编号"));
  EXPECT_FALSE(gMainRecordset.editable());
  CloseRecordset(gMainRecordset);
  OpenMainQuery(QStringLiteral("select * from PJ_Kehu"));
  ASSERT_TRUE(gMainRecordset.Eof());
  try {
    gMainRecordset.text("姓名");
    FAIL() << "reading a field at EOF must fail";
  } catch (const AppError& e) {
    // Reading a field with no current row throws with Err::NoCurrentRecord.
    EXPECT_EQ(e.number, Err::NoCurrentRecord);
  }
  // An unknown field name throws as well.
  EXPECT_THROW(gMainRecordset.value("没有这个字段"), AppError);
  CloseRecordset(gMainRecordset);
  // After a close the recordset reads as nothing.
  EXPECT_TRUE(gMainRecordset.isNothing());
}

TEST_F(DataAccessTest, ClosingARecordsetTwiceIsReportedNotACrash) {
  Recordset never;
  // A recordset that was never opened is not an error that escapes: CloseRecordset shows one
  // critical message.
  CloseRecordset(never);
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_TRUE(responder_.messages[0].text.startsWith(QStringLiteral("关闭数据合集程序出现异常！")));
  EXPECT_EQ(responder_.messages[0].style, Mb::Critical);
}

TEST_F(DataAccessTest, AFailedSaveLeavesNothingWritten) {
  const int before = Db().scalar(QStringLiteral("select count(*) from PJ_Liushui")).toInt();
  bool ok = Guarded(QString(), nullptr, [] {
    Transaction t;
    Db().Execute(QStringLiteral("insert into PJ_Liushui (单号, 金额, 摘要, 方向) values (?,?,?,?)"),
                 {QStringLiteral("D00100012024010100１"), 100.0, QStringLiteral("贷款本金支出"), QStringLiteral("支出")});
    OpenMainQuery(QStringLiteral("select * from PJ_Kehu where 编号=0"));
    gMainRecordset.AddNew();
    gMainRecordset.setValue("姓名", QStringLiteral("半截"));
    gMainRecordset.Update();
    // The unknown column throws after the first two writes succeeded, so Commit on the next line
    // never runs.
    Db().Execute(QStringLiteral("insert into PJ_Liushui (没有的列) values (1)"));
    t.Commit();
  });
  EXPECT_FALSE(ok);
  ASSERT_EQ(responder_.messages.size(), 1u) << "the failure is reported once, not asked as a connection question";
  EXPECT_TRUE(responder_.messages[0].text.startsWith(QStringLiteral("程序出现异常！")));
  // Neither the PJ_Liushui row nor the customer row survived the rollback.
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Liushui")).toInt(), before);
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Kehu")).toInt(), 0);
  EXPECT_FALSE(Db().inTransaction());
  // The connection stays usable: the next whole save commits normally.
  saveCustomers({QStringLiteral("整单")});
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Kehu")).toInt(), 1);
}

// Only the start asks whether to end the program; after it a failed open stops the step, which the
// handler's guard ends after one message, and no helper goes on with nothing open.
TEST_F(DataAccessTest, AMissingDatabaseAsksAtTheStartAndStopsTheStepAfterIt) {
  // Dropping the open connections makes the next query open the file again, which now fails.
  ResetConnections();
  QFile::remove(LocalDatabasePath());
  const QString missing = QStringLiteral("找不到数据库文件“%1”。").arg(LocalDatabasePath());
  // The details carry the error number and the system's words for the missing file.
  const QString details = DbFailure::details(Err::Database, LocalDatabasePath() + QStringLiteral("：No such file or directory"));
  {
    const DbStepScope starting(DbFailure::Step::Starts);
    // Answering No keeps the program running, with the recordset left empty and reads from it
    // throwing.
    responder_.answer(Mb::No);
    OpenMainQuery(QStringLiteral("select * from PJ_Admin"));
    ASSERT_EQ(responder_.messages.size(), 1u);
    const MessageRequest& q = responder_.messages[0];
    // The sentence alone: the error number stays in the details.
    EXPECT_EQ(q.text, QStringLiteral("连接数据库出现错误！\r\n") + missing + QStringLiteral("\r\n现在退出程序吗？"));
    EXPECT_EQ(q.details, details);
    EXPECT_EQ(q.style, Mb::YesNo + Mb::Question);
    EXPECT_EQ(ended_.calls, 0);
    EXPECT_TRUE(gMainRecordset.isNothing());
    EXPECT_THROW(gMainRecordset.Eof(), AppError);
    // Answering Yes ends the program: the open throws ProgramEnded and the end hook runs once.
    responder_.answer(Mb::Yes);
    EXPECT_THROW(OpenMainQuery(QStringLiteral("select * from PJ_Admin")), ProgramEnded);
    EXPECT_EQ(ended_.calls, 1);
  }
  // Three ways a later step reaches the database; each must stop before wentOn is set.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"a list", [] { OpenMainQuery(QStringLiteral("select * from PJ_Admin")); }},
      {"a second recordset", [] { OpenRecordset(gAuxRecordset, QStringLiteral("select * from PJ_Admin")); }},
      {"a helper that reports its own failures", [] { sqlCont(QStringLiteral("select 姓名 from PJ_Admin"), 0); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    responder_.clear();
    bool wentOn = false;
    EXPECT_FALSE(Guarded(QString(), nullptr, [&] {
      step();
      wentOn = true;
    }));
    EXPECT_FALSE(wentOn);
    // Exactly one message per step, even for sqlCont, which reports its own failures otherwise.
    ASSERT_EQ(responder_.messages.size(), 1u) << responder_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(responder_.messages[0].text, missing);
    EXPECT_EQ(responder_.messages[0].details, details);
    // The end hook count stays at the one call from the start, since no question is asked now.
    EXPECT_EQ(ended_.calls, 1);
  }
}

TEST_F(DataAccessTest, AFileWithTheWrongKeyAsksTheSameQuestionAtTheStart) {
  ResetConnections();
  // Setting a different gDbPassword makes the reopened file fail to decrypt.
  gDbPassword = QStringLiteral("wrong");
  const DbStepScope starting(DbFailure::Step::Starts);
  OpenMainQuery(QStringLiteral("select * from PJ_Admin"));
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_TRUE(responder_.messages[0].text.startsWith(QStringLiteral("连接数据库出现错误！")));
  EXPECT_TRUE(gMainRecordset.isNothing());
}

TEST_F(DataAccessTest, SqlDateWritesTheRangeOfBothModesWithItsBlanks) {
  gDatabaseType = 0;
  // Both bounds: the end date becomes an exclusive bound on the next day, so 2024-01-31 gives "<
  // '2024-02-01'".
  EXPECT_EQ(sqlDate("日期", "2024-01-01", "2024-01-31"), QStringLiteral("日期 >= '2024-01-01' and  日期  < '2024-02-01' "));
  // With only an end date the bound is "<=" that date itself.
  EXPECT_EQ(sqlDate("日期", "", "2024-01-31"), QStringLiteral("日期  <= '2024-01-31' "));
  EXPECT_EQ(sqlDate("日期", "2024-01-01", ""), QStringLiteral("日期 >= '2024-01-01' "));
  // The next day after 2023-12-31 crosses into 2024-01-01.
  EXPECT_EQ(sqlDate("日期", "2023-12-01", "2023-12-31"), QStringLiteral("日期 >= '2023-12-01' and  日期  < '2024-01-01' "));
  // Leap years: 2024-02-28 is followed by 2024-02-29, and 2024-02-29 by 2024-03-01.
  EXPECT_EQ(sqlDate("日期", "2024-02-01", "2024-02-28"), QStringLiteral("日期 >= '2024-02-01' and  日期  < '2024-02-29' "));
  EXPECT_EQ(sqlDate("日期", "2024-02-01", "2024-02-29"), QStringLiteral("日期 >= '2024-02-01' and  日期  < '2024-03-01' "));
  gDatabaseType = 1;
  // Storage mode 1 writes the same text as mode 0.
  EXPECT_EQ(sqlDate("日期", "2024-01-01", "2024-01-31"), QStringLiteral("日期 >= '2024-01-01' and  日期  < '2024-02-01' "));
  gDatabaseType = 0;
  // A text that is no date never reaches the SQL.
  EXPECT_EQ(sqlDate("日期", "2024-01-01' or 1=1 --", ""), QString());
  // The rejected text is reported under the function's name.
  EXPECT_TRUE(responder_.messages.back().text.startsWith(QStringLiteral("函数sqlDate程序出现异常！")));
}

TEST_F(DataAccessTest, SumColumnSqlPerModeAndItsValues) {
  gDatabaseType = 0;
  // Mode 0 wraps the sum in ifnull and mode 1 in isnull; with no rows the null sum becomes 0.
  EXPECT_EQ(SumColumnSql("金额", "合计"), QStringLiteral(" ifnull(round(sum(金额),2),0) as 合计 "));
  gDatabaseType = 1;
  EXPECT_EQ(SumColumnSql("金额", "合计"), QStringLiteral(" isnull(round(sum(金额),2),0) as 合计 "));
  gDatabaseType = 0;
  auto sum = [] {
    OpenMainQuery(QStringLiteral("select") + SumColumnSql("金额", "合计") + QStringLiteral("from PJ_Liushui"));
    double v = gMainRecordset.number("合计");
    CloseRecordset(gMainRecordset);
    return v;
  };
  EXPECT_EQ(sum(), 0.0);
  for (double v : {0.1, 0.1, 0.1}) Db().Execute(QStringLiteral("insert into PJ_Liushui (金额) values (?)"), {v});
  // Three 0.1 values sum to slightly more than 0.3 in floating point; round(...,2) brings the
  // result back to 0.3.
  EXPECT_DOUBLE_EQ(sum(), 0.3);
  Db().Execute(QStringLiteral("delete from PJ_Liushui"));
  Db().Execute(QStringLiteral("insert into PJ_Liushui (金额) values (?)"), {12345678.90});
  // A large amount with two decimals comes back unchanged.
  EXPECT_DOUBLE_EQ(sum(), 12345678.90);
}

TEST_F(DataAccessTest, BuildSelectByKeySqlForms) {
  const auto form = [](const auto& select) { return std::pair(select.sql, select.params); };
  // Key 0 selects the whole table with no parameters.
  EXPECT_EQ(form(BuildSelectByKeySql("PJ_Admin", 0)), std::pair(QStringLiteral("select * from PJ_Admin"), QVariantList()));
  EXPECT_EQ(form(BuildSelectByKeySql("PJ_Admin", 5)), std::pair(QStringLiteral("select * from PJ_Admin where 编号=?"), QVariantList{5}));
  // A text key and its column name give a bound parameter, so the quote in "D'1" needs no
  // escaping.
  EXPECT_EQ(form(BuildSelectByKeySql("PJ_Dkjl", QStringLiteral("D'1"), "单号", 1)),
            std::pair(QStringLiteral("select * from PJ_Dkjl where 单号=?"), QVariantList{QStringLiteral("D'1")}));
}

TEST_F(DataAccessTest, SqlContQuotesEachValueAndGivesZeroForNoRows) {
  // With no rows the list is '0', which keeps an in(...) valid.
  EXPECT_EQ(sqlCont("select 姓名 from PJ_Kehu", 0), QStringLiteral("'0'"));
  CloseRecordset(gMainRecordset);
  Db().Execute("insert into PJ_Kehu (姓名) values (?)", {QStringLiteral("a")});
  Db().Execute("insert into PJ_Kehu (姓名) values (?)", {QStringLiteral("O'b")});
  // Each value is quoted and an inner quote is doubled: O'b becomes 'O''b'.
  EXPECT_EQ(sqlCont("select 姓名 from PJ_Kehu order by 编号", 0), QStringLiteral("'a','O''b'"));
  EXPECT_TRUE(gMainRecordset.isOpen()) << "the caller closes the recordset";
  CloseRecordset(gMainRecordset);
  // The list works inside an in(...) of another query.
  OpenMainQuery(QStringLiteral("select count(*) from PJ_Kehu where 姓名 in (") + sqlCont("select 姓名 from PJ_Kehu", 0) + QStringLiteral(")"));
  // The list inside in(...) matches both names.
  EXPECT_EQ(gMainRecordset.integer(QStringLiteral("count(*)")), 2);
}

TEST_F(DataAccessTest, PeriodPresetsFollowTheClockAndTheBookStart) {
  QDateEdit from, to;
  auto run = [&](const QDate& today, const QString& book, int preset) {
    // The clock is fixed at 10:00 of the given day, and the to date always comes out as that day.
    setNow(QDateTime(today, QTime(10, 0)));
    gBookStartDate = book;
    cxSjkj(&from, &to, preset);
    EXPECT_EQ(to.date(), today);
    return from.date();
  };
  // 2024-03-10 is a Sunday, so preset 1 starts the week on Monday 2024-03-04.
  EXPECT_EQ(run(QDate(2024, 3, 10), "2020-01-01", 1), QDate(2024, 3, 4)) << "Sunday: the Monday six days before";
  EXPECT_EQ(run(QDate(2024, 3, 4), "2020-01-01", 1), QDate(2024, 3, 4)) << "Monday: today";
  // The later of the week start and the book start is used.
  EXPECT_EQ(run(QDate(2024, 3, 10), "2024-03-06", 1), QDate(2024, 3, 6)) << "a later book start wins";
  // Preset 2 starts the month; a book start in March of an earlier year is earlier, so 2024-03-01
  // stands.
  EXPECT_EQ(run(QDate(2024, 3, 10), "2023-03-15", 2), QDate(2024, 3, 1)) << "same month of another year is not this month";
  EXPECT_EQ(run(QDate(2024, 3, 10), "2024-03-05", 2), QDate(2024, 3, 5));
  // Preset 3 starts the year at 2024-01-01 unless the book start, as in 2024-02-05, is later.
  EXPECT_EQ(run(QDate(2024, 3, 10), "2023-05-05", 3), QDate(2024, 1, 1));
  EXPECT_EQ(run(QDate(2024, 3, 10), "2024-02-05", 3), QDate(2024, 2, 5));
  // Preset 4 is the book start itself, and preset 0 is today.
  EXPECT_EQ(run(QDate(2024, 3, 10), "2022-07-08", 4), QDate(2022, 7, 8));
  EXPECT_EQ(run(QDate(2024, 3, 10), "2022-07-08", 0), QDate(2024, 3, 10));
  from.setDate(QDate(2001, 1, 1));
  EXPECT_EQ(run(QDate(2024, 3, 10), "2022-07-08", 9), QDate(2001, 1, 1)) << "an unknown preset leaves the from date";
}

TEST_F(DataAccessTest, CreateTableQuietlyIgnoresAnExistingTable) {
  const QString cols = QStringLiteral("a1 varchar(255), b1 real default 0");
  CreateTableQuietly("PJ_Sqltemp", cols);
  // The second create finds the table already there and shows nothing.
  CreateTableQuietly("PJ_Sqltemp", cols);
  EXPECT_TRUE(responder_.messages.empty());
  Db().Execute("insert into PJ_Sqltemp (a1) values ('x')");
  // Rows inserted without b1 get its default of 0.
  EXPECT_EQ(Db().scalar("select b1 from PJ_Sqltemp").toDouble(), 0.0);
}

TEST_F(DataAccessTest, StartUpReadsTheSettingsRowFromTheLocalFile) {
  // Db(0) is the local file, where the settings row lives whatever mode is chosen.
  Db(0).Execute(QStringLiteral("update PJ_Sys set SqlIP='10.0.0.5', SqlName=?, SqlUser='sa', SqlPass='p;w', 数据库类型=1, 机器ID=7 where 编号=1"), {QStringLiteral("借贷")});
  gDatabaseType = 0;
  LoadDatabaseSettings();
  EXPECT_TRUE(responder_.messages.empty());
  EXPECT_EQ(gDatabaseType, 1);
  EXPECT_EQ(gMachineId, 7);
  EXPECT_EQ(gSqlName, QStringLiteral("借贷"));
  EXPECT_EQ(gDbPassword, QStringLiteral("kt83025716492"));
  // Business queries now go to the server, whose string carries the settings (a ";" in a value is braced).
  EXPECT_EQ(BuildConnectionString(1), QStringLiteral("DRIVER={FreeTDS};SERVER=10.0.0.5;UID=sa;PWD={p;w};DATABASE=借贷;TDS_Version=7.4;ClientCharset=UTF-8"));
  // After the load, CurrentDialect follows gDatabaseType 1 to the server dialect.
  EXPECT_TRUE(CurrentDialect().isServer());
}

TEST_F(DataAccessTest, StartUpWithoutTheSettingsRowReportsAndStaysLocal) {
  // Without the row, LoadDatabaseSettings reports once and changes neither global.
  Db(0).Execute(QStringLiteral("delete from PJ_Sys"));
  gMachineId = 0;
  gDatabaseType = 0;
  LoadDatabaseSettings();
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_TRUE(responder_.messages[0].text.startsWith(QStringLiteral("初置数据库程序出现异常！")));
  EXPECT_EQ(gDatabaseType, 0);
  EXPECT_EQ(gMachineId, 0);
}

TEST_F(DataAccessTest, StartUpRefusesAnUnknownStorageMode) {
  // Mode 2 is neither 0 nor 1, so it is reported and gDatabaseType stays 0.
  Db(0).Execute(QStringLiteral("update PJ_Sys set 数据库类型=2 where 编号=1"));
  LoadDatabaseSettings();
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_TRUE(responder_.messages[0].text.startsWith(QStringLiteral("初置数据库")));
  EXPECT_EQ(gDatabaseType, 0);
}

TEST_F(DataAccessTest, RecordsetsStayReadableAfterTheDatabaseCloses) {
  OpenMainQuery(QStringLiteral("select * from PJ_Zaxiang where 类别=5 order by 排序"));
  // Closing the database does not empty the recordset: its rows were already read.
  CloseDatabase();
  EXPECT_EQ(gMainRecordset.text("名称"), QStringLiteral("系统设置"));
  // And the next query opens the connection again.
  OpenRecordset(gAuxRecordset, QStringLiteral("select count(*) as n from PJ_Admin"));
  EXPECT_EQ(gAuxRecordset.integer("n"), 1);
  CloseRecordset(gAuxRecordset);
  CloseRecordset(gMainRecordset);
}

// CloseDatabase inside an open transaction must not end it; both inserts commit together.
TEST_F(DataAccessTest, ClosingTheDatabaseDuringASaveKeepsTheSave) {
  {
    Transaction t;
    Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名) values (?)"), {QStringLiteral("保存中")});
    CloseDatabase();  // a picker closing while its opener saves
    Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名) values (?)"), {QStringLiteral("同一单")});
    t.Commit();
  }
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Kehu")).toInt(), 2);
}

TEST_F(DataAccessTest, ACommitRefusedByALockRollsBackAndIsReported) {
  // A second connection reads inside a transaction and so keeps the file from being written past
  // the busy time-out, which is made short for the test.
  Db().query(QStringLiteral("PRAGMA busy_timeout = 100"));
  // A second connection to the same file stands for another program.
  Connection other(MakeSqlCipherBackend(LocalDatabasePath(), gDbPassword), SqlDialect{DialectKind::Sqlite});
  other.ensureOpen();
  auto countOf = [](Connection& c, const QString& name) {
    return c.scalar(QStringLiteral("select count(*) from PJ_Kehu where 姓名=?"), {name}).toInt();
  };
  // After BEGIN, the read on the next line holds the file, so the save's commit cannot write it.
  other.Execute(QStringLiteral("BEGIN"));
  countOf(other, QString());
  EXPECT_FALSE(Guarded(QString(), nullptr, [] { saveCustomers({QStringLiteral("锁住时"), QStringLiteral("锁住时")}); }));
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_EQ(responder_.messages[0].text, QStringLiteral("数据库文件正被其他程序使用，本次操作没有保存任何数据，请稍后重试。"));
  // The details start with the driver's code, 5 here, then the driver's description.
  EXPECT_TRUE(responder_.messages[0].details.startsWith(QStringLiteral("代码：5\r\n描述："))) << responder_.messages[0].details.toStdString();
  // The refused commit was rolled back, and no transaction is left open.
  EXPECT_FALSE(Db().inTransaction());
  // Committing the other connection releases the file for the saves below.
  other.Execute(QStringLiteral("COMMIT"));
  // The count and the database agree: nothing of the refused save is there or arrives later, and
  // the next multi-row save and a single statement both reach the file.
  EXPECT_EQ(countOf(Db(), QStringLiteral("锁住时")), 0);
  saveCustomers({QStringLiteral("之后整单"), QStringLiteral("之后整单")});
  Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名) values (?)"), {QStringLiteral("单条")});
  EXPECT_EQ(countOf(other, QStringLiteral("之后整单")), 2) << "visible to another connection: committed";
  EXPECT_EQ(countOf(other, QStringLiteral("单条")), 1);
  EXPECT_EQ(countOf(other, QStringLiteral("锁住时")), 0);
}

TEST_F(DataAccessTest, ASaveOnAFullDiskOrAReadOnlyFileIsToldInTheSystemsWordsAndWritesNothing) {
  struct Case {
    const char* name;
    QString pragma;  // how the file refuses the save
    QString sentence;
    int code;
    // Cases with a fault switch it on before the save and off before the checks.
    std::function<void(bool on)> fault = {};  // or how the system fails the file's reads and writes
    QString readSentence = {};                 // what a read (not a save) says under that fault
  };
  // The system calls SQLite reads and writes files with, failing with EIO while on.
  const auto failingIo = [](bool on) {
    // The "unix" VFS lets each named system call be swapped; passing nullptr restores the default.
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    const auto set = [vfs, on](const char* call, auto fail) { vfs->xSetSystemCall(vfs, call, on ? reinterpret_cast<sqlite3_syscall_ptr>(fail) : nullptr); };
    // Each replacement sets errno to EIO and returns -1, the failure value of these calls.
    for (const char* call : {"pread", "pread64"}) set(call, +[](int, void*, size_t, off_t) -> ssize_t { return errno = EIO, -1; });
    for (const char* call : {"pwrite", "pwrite64"}) set(call, +[](int, const void*, size_t, off_t) -> ssize_t { return errno = EIO, -1; });
    // A build without pread reads and writes after a seek.
    set("read", +[](int, void*, size_t) -> ssize_t { return errno = EIO, -1; });
    set("write", +[](int, const void*, size_t) -> ssize_t { return errno = EIO, -1; });
  };
  // Another program (a sqlcipher shell) holding the file in a transaction of its own, while on.
  std::optional<HeldDatabase> holder;
  const auto heldByAnother = [&holder](bool on) {
    // Off: releasing the holder lets the file be written again.
    if (!on) return holder.reset();
    holder.emplace(LocalDatabasePath(), gDbPassword);
    ASSERT_TRUE(holder->held());
  };
  const Case cases[] = {
      // SQLite's own answer to a full disk: the file may not grow by one page.
      {"full disk", QStringLiteral("PRAGMA max_page_count = %1"), QStringLiteral("磁盘空间不足，本次操作没有保存任何数据。"), 13},
      // A read-only file (root ignores permission bits, so the connection refuses writes instead).
      {"read-only", QStringLiteral("PRAGMA query_only = 1"), QStringLiteral("数据库文件是只读的，不能保存。"), 8},
      // The disk fails under the file: the driver's "disk I/O error" only in the details.
      {"a failing disk", QString(), QStringLiteral("读写数据库文件时出错，本次操作没有保存任何数据。"), 266, failingIo,
       QStringLiteral("读写数据库文件时出错。")},
      // Past the busy time-out, made short for the test.
      {"another program holding the file", QStringLiteral("PRAGMA busy_timeout = 100"),
       QStringLiteral("数据库文件正被其他程序使用，本次操作没有保存任何数据，请稍后重试。"), 5, heldByAnother,
       QStringLiteral("数据库文件正被其他程序使用，请稍后重试。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetConnections();
    responder_.clear();
    const qint64 pages = Db().scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    if (!c.pragma.isEmpty()) Db().query(QString(c.pragma).replace(QStringLiteral("%1"), QString::number(pages)));
    const int before = Db().scalar(QStringLiteral("select count(*) from PJ_Kehu")).toInt();
    if (c.fault) c.fault(true);
    const bool ok = Guarded(QStringLiteral("保存客户"), nullptr, [] {
      Transaction t;
      // An address long enough to need new pages.
      Db().Execute(QStringLiteral("insert into PJ_Kehu (姓名,家庭住址) values (?,?)"), {QStringLiteral("满盘"), QString(200000, QLatin1Char('x'))});
      t.Commit();
    });
    QString read;
    // Only the fault cases check that a plain read fails too, with its own sentence.
    if (!c.readSentence.isEmpty()) {
      try {
        Db().scalar(QStringLiteral("select count(*) from PJ_Kehu"));
      } catch (const AppError& e) {
        read = e.description;
      }
    }
    // The fault is switched off before the checks so the connection can read the file.
    if (c.fault) c.fault(false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read, c.readSentence);
    ASSERT_EQ(responder_.messages.size(), 1u);
    const MessageRequest& m = responder_.messages[0];
    EXPECT_EQ(m.text, c.sentence) << "the sentence alone, with no procedure name before it";
    EXPECT_TRUE(m.details.startsWith(QStringLiteral("代码：%1").arg(c.code))) << m.details.toStdString();
    EXPECT_TRUE(m.details.contains(QStringLiteral("描述："))) << "the driver's words are kept for whoever helps";
    ResetConnections();
    EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from PJ_Kehu")).toInt(), before);
  }
}

// The book start the program shows (and its status bar) follows the database: a save that rolls
// back leaves it; a committed one moves it once, to the earliest date the save wrote.
TEST_F(DataAccessTest, TheBookStartMovesInTheProgramOnlyOnceTheSaveHasCommitted) {
  loginAsSuperAdmin();
  const auto stored = [] {
    // The stored 建账日期 of the logged-in machine's row.
    return VariantText(Db().scalar(QStringLiteral("select 建账日期 from PJ_Jq where 机器ID=?"), {static_cast<int>(gMachineId)}));
  };
  Db().Execute(QStringLiteral("update PJ_Jq set 建账日期='2024-03-10' where 机器ID=?"), {static_cast<int>(gMachineId)});
  gBookStartDate = QStringLiteral("2024-03-10");
  int told = 0;
  // The listener counts how often the program is told that the book start moved.
  SetBookStartListener([&told] { ++told; });
  {
    Transaction t;
    MoveBookStartBack(QDate(2024, 2, 1), QDate(2024, 2, 1));
    // Inside the transaction neither the global nor the listener changes yet.
    EXPECT_EQ(gBookStartDate, QStringLiteral("2024-03-10")) << "moved before the commit";
  }  // rolled back
  EXPECT_EQ(stored(), QStringLiteral("2024-03-10"));
  EXPECT_EQ(gBookStartDate, QStringLiteral("2024-03-10"));
  EXPECT_EQ(told, 0);
  {
    Transaction t;
    MoveBookStartBack(QDate(2024, 2, 1), QDate(2024, 2, 5));
    // A later date in the same save does not move the book start forward again; the earliest date,
    // 2024-02-01, wins.
    MoveBookStartBack(QDate(2024, 2, 20), QDate(2024, 2, 20));  // a later date in the same save
    t.Commit();
  }
  EXPECT_EQ(stored(), QStringLiteral("2024-02-01"));
  EXPECT_EQ(gBookStartDate, QStringLiteral("2024-02-01"));
  // One commit tells the listener once, however many moves it held.
  EXPECT_EQ(told, 1);
  // The listener captures told by reference, so it is cleared before told goes out of scope.
  SetBookStartListener({});
}
