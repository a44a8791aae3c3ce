// Two workstations adding the same login name, lookup name or workstation number at once: the
// second one's save runs right after the first one's check (a hook), each on its own ODBC
// connection to one SQLite file. One row is added; the other save is refused, in the system's
// words. On SQL Server the check is a locked read.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "TestSupport.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/data/DatabaseBuilder.h"
#include "app/services/LoginState.h"
#include "parties/admin/ExcelImport.h"
#include "parties/admin/frmKhdgl.h"
#include "parties/frmAEDyg.h"
#include "parties/frmZxglb.h"

namespace {

// A save of one kind through its window, adding `value`.
using Save = std::function<void(const QString& value)>;

// Loads the account window so its boxes exist, then fills them. The login goes in the first box;
// the other boxes and the department get fixed values, so two calls differ only in the login. It
// saves through 增修(0).
void AddAccount(const QString& login) {
  frmAEDyg w(nullptr, nullptr);
  w.Form_Load();
  w.txtQx[0]->setText(login);
  w.txtQx[1]->setText(QStringLiteral("1"));
  w.txtQx[2]->setText(QStringLiteral("王五"));
  w.txtQx[3]->setText(QStringLiteral("WW"));
  w.CobQx[2]->setCurrentText(QStringLiteral("综合部"));
  w.增修(0);
}

// Selects the second option button before typing the name, so the save started by eCmdzx_Click(0)
// runs with that option chosen.
void AddLookupItem(const QString& name) {
  frmZxglb w;
  w.optGn[1]->click();
  w.Text1->setText(name);
  w.eCmdzx_Click(0);
}

// A sheet with a 名称 header row and one data row, mapped to column 1. ImportRefused is caught and
// dropped so a refusal does not end the test, because the SQL Server case only checks which reads
// were sent.
void ImportLookupItem(const QString& name) {
  ExcelSheet sheet;
  sheet.columns = 1;
  sheet.rows = {{ExcelCell{ExcelCell::Text, QStringLiteral("名称"), 0}}, {ExcelCell{ExcelCell::Text, name, 0}}};
  const ImportRequest request{TargetForKind(3, 0), 9, {{QStringLiteral("名称"), 1}}};
  try {
    ImportSheet(sheet, request);
  } catch (const ImportRefused&) {
  }
}

// The name goes in the second box and no number is typed, so the two saves in kKinds can use
// different names and still race for the number the save picks.
void AddWorkstation(const QString& name) {
  frmKhdgl w;
  w.optGn[frmKhdgl::Add]->click();
  w.txtCz[0]->setText(QStringLiteral("分公司"));
  w.txtCz[1]->setText(name);
  w.eCmdzx_Click(0);
}

// One uniqueness rule under test: the values the first and second saves add, a count of the rows
// holding the unique value, and the form's own refusal text, or null when only the system's
// messages count.
struct Kind {
  const char* what;
  Save save;
  const char* firstValue;
  const char* secondValue;
  // How many rows hold what must stay unique.
  std::function<int(Connection&)> holders;
  const char* formMessage;  // what the form says when it sees the other's row
};

// For workstations, holders counts the rows sharing the highest 机器ID. If both saves got one number
// the count would be 2; with the number given out once it stays 1.
const Kind kKinds[] = {
    {"login name", AddAccount, "wang", "wang",
     [](Connection& c) { return c.scalar(QStringLiteral("select count(*) from PJ_Admin where 登录账号=?"), {QStringLiteral("wang")}).toInt(); },
     "该账户已存在，请重新输入！"},
    {"lookup name", AddLookupItem, "销售部", "销售部",
     [](Connection& c) { return c.scalar(QStringLiteral("select count(*) from PJ_Zaxiang where 类别=9 and 名称=?"), {QStringLiteral("销售部")}).toInt(); },
     "不能重复！"},
    {"workstation number", AddWorkstation, "前台", "财务室",
     [](Connection& c) {
       return c.scalar(QStringLiteral("select count(*) from PJ_Jq where 机器ID=(select max(机器ID) from PJ_Jq)")).toInt();
     },
     nullptr},
};

class TwoWorkstations : public ProgramTest {
 protected:
  // Skips without the SQLite ODBC driver. The first connection (timeout 300) becomes override 1,
  // and the second is a separate ODBC connection to the same file, so the two saves lock against
  // each other the way two workstations would.
  void SetUp() override {
    ProgramTest::SetUp();
    VRN_SKIP_WITHOUT(MissingSqliteOdbcDriver());
    file_ = appDir() + QStringLiteral("data/server.db");
    first_ = OdbcStandIn(file_, 300);
    second_ = workstation();
    SetConnectionOverride(1, first_);
    gDatabaseType = 1;
    loginAsSuperAdmin();
  }
  // Clears the hook first so no later save runs a nested save, then drops the override and puts
  // gDatabaseType back to 0.
  void TearDown() override {
    SetUniquenessCheckedHook({});
    SetConnectionOverride(1, nullptr);
    gDatabaseType = 0;
    ProgramTest::TearDown();
  }
  // Each call opens a new connection to the file. The test also uses one to count rows outside
  // both saves' connections.
  ConnectionPtr workstation() {
    return std::make_shared<Connection>(MakeOdbcBackend(QStringLiteral("DRIVER=SQLite3;Timeout=300;Database=") + file_, false),
                                        SqlDialect{DialectKind::Sqlite});
  }
  QString file_;
  ConnectionPtr first_, second_;
};

TEST_F(TwoWorkstations, AddingTheSameNameOrNumberAtOnceKeepsOneRow) {
  const QString busy = QStringLiteral("其他工作站正在使用这些数据，本次操作没有保存任何数据，请稍后重试。");
  const QString duplicate = QStringLiteral("该记录已被其他工作站添加，请刷新后重试。");
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    responder_.clear();
    const int before = k.holders(*first_);
    bool secondRan = false;
    // The hook clears itself first, or the second save's own check would fire it again and
    // recurse. The override points at the second connection only around the nested save, and is
    // restored before the first save resumes.
    SetUniquenessCheckedHook([&] {
      SetUniquenessCheckedHook({});  // the second save's own check runs no one else
      SetConnectionOverride(1, second_);
      k.save(QString::fromUtf8(k.secondValue));
      SetConnectionOverride(1, first_);
      secondRan = true;
    });
    k.save(QString::fromUtf8(k.firstValue));
    ASSERT_TRUE(secondRan);
    EXPECT_FALSE(first_->inTransaction());
    EXPECT_FALSE(second_->inTransaction());
    auto fresh = workstation();
    // Example: before is 0 for a new login, so exactly 1 row must hold it afterwards. A nonzero
    // before, like an existing highest workstation number, must stay unchanged.
    EXPECT_EQ(k.holders(*fresh), before == 0 ? 1 : before) << "one row, never two";
    const QStringList said = responder_.texts();
    // Any one message is enough: the busy text, the duplicate text, or an exact match of the
    // form's own message.
    const bool refused = std::any_of(said.begin(), said.end(), [&](const QString& t) {
      return t.contains(busy) || t.contains(duplicate) || (k.formMessage && t == QString::fromUtf8(k.formMessage));
    });
    EXPECT_TRUE(refused) << said.join(QLatin1Char('|')).toStdString();
  }
}

// What the saves send a SQL Server: the reads that decide take their locks.
class RecordingBackend : public DbBackend {
 public:
  // The caller's list must outlive the backend, because every query and exec appends its SQL to
  // it.
  explicit RecordingBackend(QStringList* sent) : sent_(sent) {}
  void open() override { open_ = true; }
  bool isOpen() const override { return open_; }
  void close() override { open_ = false; }
  // Three null columns in one row, so any read the saves make finds no value and treats nothing as
  // already taken.
  QueryResult query(const QString& sql, const QVariantList&) override {
    *sent_ << sql;
    // One row of nothing: every read finds no value.
    return QueryResult{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {{QVariant(), QVariant(), QVariant()}}};
  }
  qint64 exec(const QString& sql, const QVariantList&) override {
    *sent_ << sql;
    // Reports one affected row so every write looks successful and the save carries on.
    return 1;
  }
  // Transactions do nothing here; only the SQL text is recorded.
  void begin() override {}
  void commit() override {}
  void rollback() override {}

 private:
  QStringList* sent_;
  bool open_ = false;
};

// Each listed locking read must appear among the sent statements. Their order and any other
// statements are not checked.
TEST_F(TwoWorkstations, TheServerReadsTheNameOrNumberWithUpdateAndHoldLocks) {
  QStringList sent;
  SetConnectionOverride(1, std::make_shared<Connection>(std::make_unique<RecordingBackend>(&sent), SqlDialect{DialectKind::SqlServer}));
  const struct {
    Save save;
    QString value;
    QStringList reads;
  } cases[] = {
      {AddAccount, QStringLiteral("wang"), {QStringLiteral("select 编号 from PJ_Admin with (updlock, holdlock) where 登录账号=?")}},
      {AddLookupItem, QStringLiteral("销售部"),
       {QStringLiteral("select 编号 from PJ_Zaxiang with (updlock, holdlock) where 类别=? and 名称=?"),
        QStringLiteral("select 代码 from PJ_Zaxiang with (updlock, holdlock) order by 编号")}},
      {AddWorkstation, QStringLiteral("前台"), {QStringLiteral("select max(机器ID) from PJ_Jq with (updlock, holdlock)")}},
      {ImportLookupItem, QStringLiteral("销售部"), {QStringLiteral("select 名称 from PJ_Zaxiang with (updlock, holdlock) where 类别=?")}},
  };
  for (const auto& c : cases) {
    sent.clear();
    c.save(c.value);
    for (const QString& read : c.reads) EXPECT_TRUE(sent.contains(read)) << read.toStdString() << "\n" << sent.join("\n").toStdString();
  }
}

}  // namespace
