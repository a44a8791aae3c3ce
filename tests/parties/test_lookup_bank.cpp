// Lookup lists (items by category: add, rename and delete by key, duplicates, codes and order,
// reserved names, departments in use) and the business's own bank accounts.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "TestSupport.h"
#include "app/data/DataAccess.h"
#include "app/services/LoginState.h"
#include "parties/frmYhzh.h"
#include "parties/frmZxglb.h"
#include "platform/Buttons.h"
#include "platform/Grid.h"

namespace {

// Each test starts logged in; SetUp adds two lists to PJ_Zxlb next to the department list
// (category 9).
class LookupTest : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    // A second shown list whose items carry an extra value.
    Db().Execute(QStringLiteral("insert into PJ_Zxlb (名称,类别,参数,参数名,显示) values (?,20,1,?,1)"), {QStringLiteral("费用类别"), QStringLiteral("补偿百分比")});
    // Category 21 is marked not shown (显示 0), so it stays out of List1. Items of category 21 still
    // exist for the tests that use it.
    Db().Execute(QStringLiteral("insert into PJ_Zxlb (名称,类别,参数,参数名,显示) values (?,21,0,'',0)"), {QStringLiteral("隐藏")});
  }
  // Item names of one category in 编号 order, which is insertion order here.
  static QStringList items(int category) {
    QStringList out;
    for (const auto& row : Db().query(QStringLiteral("select 名称 from PJ_Zaxiang where 类别=? order by 编号"), {category}).rows)
      out << VariantText(row.value(0));
    return out;
  }
  static QString value(const QString& sql, const QVariantList& params = {}) { return VariantText(Db().scalar(sql, params)); }
  // Column 0 holds the item name; Fg_Click with the current row loads that item into the boxes.
  static void clickItem(frmZxglb& w, const QString& name) {
    ASSERT_TRUE(SelectGridRow(w.Fg, 0, name)) << "not listed: " << name.toStdString();
    w.Fg_Click(w.Fg->row());
  }
  // Mode 1 is add. Text2 is the extra value, which only lists with an extra value require.
  static void add(frmZxglb& w, const QString& name, const QString& extra = QString()) {
    w.optGn[1]->click();
    w.Text1->setText(name);
    w.Text2->setText(extra);
    w.eCmdzx_Click(0);
  }
};

TEST_F(LookupTest, ShownListsAndTheirItemColumns) {
  frmZxglb w;
  // Only the department list and 费用类别 are shown.
  ASSERT_EQ(w.List1->count(), 2) << "hidden lists stay out";
  EXPECT_EQ(w.windowTitle(), QStringLiteral("部门"));
  // The first list, 部门, is selected on opening, and its first item is 综合部.
  EXPECT_EQ(w.Fg->textMatrix(w.Fg->fixedRows(), 0), QStringLiteral("综合部"));
  EXPECT_FALSE(w.Text1->isEnabled()) << "浏览 edits nothing";
  w.optGn[1]->click();
  EXPECT_TRUE(w.Text1->isEnabled());
  EXPECT_FALSE(w.Text2->isEnabled()) << "部门 has no extra value";

  w.List1->setCurrentRow(1);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("费用类别"));
  EXPECT_EQ(w.Label2->text(), QStringLiteral("补偿百分比"));
  EXPECT_EQ(w.Fg->textMatrix(0, 1), QStringLiteral("补偿百分比"));
  EXPECT_TRUE(w.Text2->isEnabled());
  // The last column holds the item's key and is hidden.
  EXPECT_TRUE(w.Fg->colHidden(w.Fg->cols() - 1)) << "the key column is not shown";
}

TEST_F(LookupTest, AddChecksDuplicatesPerCategoryAndNumbersCodesAndOrder) {
  frmZxglb w;
  const int highestCode = value(QStringLiteral("select max(代码) from PJ_Zaxiang")).toInt();
  add(w, QStringLiteral("销售部"));
  add(w, QStringLiteral("财务部"));
  EXPECT_EQ(items(9), (QStringList{"综合部", "销售部", "财务部"}));
  // Codes continue from the highest 代码 in the whole table: two adds give highestCode + 2. 排序
  // counts within the category: 综合部 1, 销售部 2, 财务部 3.
  EXPECT_EQ(value(QStringLiteral("select 代码 from PJ_Zaxiang where 名称=?"), {QStringLiteral("财务部")}).toInt(), highestCode + 2);
  EXPECT_EQ(value(QStringLiteral("select 排序 from PJ_Zaxiang where 名称=?"), {QStringLiteral("财务部")}), QStringLiteral("3"));

  add(w, QStringLiteral("销售部"));
  EXPECT_TRUE(responder_.saw(QStringLiteral("不能重复！")));
  add(w, QStringLiteral("销售部 "));
  // Names are compared as typed, so "销售部 " is a fourth item.
  EXPECT_EQ(items(9).size(), 4) << "a name with a trailing blank is another item";
  add(w, QStringLiteral("A,B"));
  EXPECT_TRUE(responder_.saw(QStringLiteral("名称中不能含有英文逗号“,”！"))) << "departments live in comma lists";
  add(w, QStringLiteral("   "));
  // A name of blanks only counts as empty.
  EXPECT_TRUE(responder_.saw(QStringLiteral("名称不能为空！")));

  // After a delete the next item still gets a position of its own.
  clickItem(w, QStringLiteral("销售部"));
  w.optGn[3]->click();
  responder_.answer(Mb::Yes);
  w.eCmdzx_Click(0);
  add(w, QStringLiteral("后勤部"));
  // Every item in category 9 has its own 排序 value, even after a delete.
  EXPECT_EQ(value(QStringLiteral("select count(distinct 排序) from PJ_Zaxiang where 类别=9")),
            value(QStringLiteral("select count(*) from PJ_Zaxiang where 类别=9")));

  w.List1->setCurrentRow(1);
  add(w, QStringLiteral("销售部"));
  // 费用类别 (category 20) requires its extra value, captioned by 参数名.
  EXPECT_TRUE(responder_.saw(QStringLiteral("补偿百分比不能为空！")));
  add(w, QStringLiteral("销售部"), QStringLiteral("15"));
  // Duplicates are checked per category, so 销售部 may exist in both 9 and 20.
  EXPECT_EQ(items(20), (QStringList{"销售部"})) << "the same name in another category";
  EXPECT_EQ(value(QStringLiteral("select 参数1 from PJ_Zaxiang where 类别=20")), QStringLiteral("15"));
}

TEST_F(LookupTest, RenameAndDeleteActOnTheClickedItemOnly) {
  // The doubled quote stores the name a'b in categories 20 and 21; 中药费 is bound as a parameter.
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称,类别,代码,排序,参数1) values ('a''b',20,50,1,'1'),('x',20,51,2,'2'),"
                              "(?,20,52,3,'5'),('a''b',21,53,1,'')"),
               {QStringLiteral("中药费")});
  frmZxglb w;
  w.List1->setCurrentRow(1);
  clickItem(w, QStringLiteral("a'b"));
  // Clicking loads the item's 参数1 into Text2.
  EXPECT_EQ(w.Text2->text(), QStringLiteral("1"));
  w.optGn[2]->click();
  w.Text1->setText(QStringLiteral("x"));
  w.eCmdzx_Click(0);
  EXPECT_TRUE(responder_.saw(QStringLiteral("不能重复！"))) << "a rename may not create a duplicate either";
  clickItem(w, QStringLiteral("a'b"));
  w.Text1->setText(QStringLiteral("a'c"));
  w.Text2->setText(QStringLiteral("9"));
  w.eCmdzx_Click(0);
  EXPECT_EQ(items(20), (QStringList{"a'c", "x", "中药费"}));
  EXPECT_EQ(value(QStringLiteral("select 参数1 from PJ_Zaxiang where 名称='a''c'")), QStringLiteral("9"));
  // The rename keys on the clicked item, so a'b in category 21 stays.
  EXPECT_EQ(items(21), (QStringList{"a'b"})) << "the other category's item is untouched";

  clickItem(w, QStringLiteral("中药费"));
  w.Text1->setText(QStringLiteral("草药费"));
  w.eCmdzx_Click(0);
  // A reserved name cannot be renamed, but the same item with its own name and a new value is
  // saved.
  EXPECT_TRUE(responder_.saw(QStringLiteral("“ 中药费”为系统保留值，只允许修改其补偿百分比的值！")));
  w.Text1->setText(QStringLiteral("中药费"));
  w.Text2->setText(QStringLiteral("8"));
  w.eCmdzx_Click(0);
  EXPECT_EQ(value(QStringLiteral("select 参数1 from PJ_Zaxiang where 名称=?"), {QStringLiteral("中药费")}), QStringLiteral("8"));

  clickItem(w, QStringLiteral("x"));
  w.optGn[3]->click();
  // With no answer queued, the question is answered No and the item stays.
  w.eCmdzx_Click(0);  // No
  EXPECT_TRUE(responder_.saw(QStringLiteral("确认要删除“x”吗？")));
  EXPECT_EQ(items(20).size(), 3);
  responder_.answer(Mb::Yes);
  w.eCmdzx_Click(0);
  EXPECT_EQ(items(20), (QStringList{"a'c", "中药费"}));

  // An item clicked in one list is not an item of the next one.
  clickItem(w, QStringLiteral("a'c"));
  // Switching lists drops the clicked item, so delete mode now has nothing to act on.
  w.List1->setCurrentRow(0);
  responder_.clear();
  w.eCmdzx_Click(0);
  EXPECT_EQ(responder_.texts(), (QStringList{"请先在列表中选择要删除的项目！"}));
  EXPECT_EQ(items(9), (QStringList{"综合部"}));
  EXPECT_EQ(items(20).size(), 2);
}

TEST_F(LookupTest, DepartmentsInUseAreKeptAndRenamesReachTheAccounts) {
  // 销售 and 销售二部 are departments, with 销售 a prefix of the other.
  Db().Execute(QStringLiteral("insert into PJ_Zaxiang (名称,类别,代码,排序) values (?,9,60,2),(?,9,61,3)"), {QStringLiteral("销售"), QStringLiteral("销售二部")});
  Db().Execute(QStringLiteral("insert into PJ_Admin (登录账号,登录密码,姓名,助记符,科室,账号属性,科室权限) "
                              "values ('zs','x',?,'ZS',?,0,?)"),
               {QStringLiteral("张三"), QStringLiteral("综合部"), QStringLiteral("销售二部,综合部")});
  gDeptRights = QStringLiteral("综合部,销售二部");
  frmZxglb w;
  clickItem(w, QStringLiteral("销售二部"));
  w.optGn[3]->click();
  responder_.answer(Mb::Yes);
  w.eCmdzx_Click(0);
  // 销售二部 appears as an item of zs's 科室权限, so it is kept.
  EXPECT_TRUE(responder_.saw(QStringLiteral("部门“销售二部”正在被帐号使用，不能删除！")));
  EXPECT_EQ(items(9).size(), 3);

  clickItem(w, QStringLiteral("销售"));
  responder_.answer(Mb::Yes);
  // 销售 appears only inside 销售二部, not as an item of any list, so it is deleted.
  w.eCmdzx_Click(0);
  EXPECT_EQ(items(9), (QStringList{"综合部", "销售二部"})) << "an unused department goes";

  clickItem(w, QStringLiteral("综合部"));
  w.optGn[2]->click();
  w.Text1->setText(QStringLiteral("总部"));
  w.eCmdzx_Click(0);
  // The rename reaches 科室 and the matching item in 科室权限. The other items keep their order, and
  // 销售二部 is untouched.
  EXPECT_EQ(value(QStringLiteral("select 科室 from PJ_Admin where 登录账号='zs'")), QStringLiteral("总部"));
  EXPECT_EQ(value(QStringLiteral("select 科室权限 from PJ_Admin where 登录账号='zs'")), QStringLiteral("销售二部,总部"));
  EXPECT_EQ(value(QStringLiteral("select 科室 from PJ_Admin where 编号=1")), QStringLiteral("总部"));
  // The logged-in user's in-memory scope is updated the same way.
  EXPECT_EQ(gDeptRights, QStringLiteral("总部,销售二部")) << "the logged-in user keeps his scope";
}

// ---- bank accounts

class BankTest : public LoggedInTest {
 protected:
  // Each test starts logged in with one counterparty account (类别 1), which this window must
  // neither list nor touch.
  void SetUp() override {
    LoggedInTest::SetUp();
    Db().Execute(QStringLiteral("insert into PJ_Yhzh (开户行,开户名,账号,类别) values (?,?,'999',1)"), {QStringLiteral("对方银行"), QStringLiteral("对方")});
  }
  // Each account as "开户行|开户名|账号|类别" in 编号 order.
  static QStringList rows() {
    QStringList out;
    for (const auto& r : Db().query(QStringLiteral("select 开户行,开户名,账号,类别 from PJ_Yhzh order by 编号")).rows)
      out << QStringLiteral("%1|%2|%3|%4").arg(VariantText(r.value(0)), VariantText(r.value(1)), VariantText(r.value(2)),
                                               VariantText(r.value(3)));
    return out;
  }
  static void fill(frmYhzh& w, const QString& bank, const QString& name, const QString& number) {
    w.txtCz[0]->setText(bank);
    w.txtCz[1]->setText(name);
    w.txtCz[2]->setText(number);
  }
};

TEST_F(BankTest, AddModifyAndDeleteOwnAccounts) {
  frmYhzh w;
  EXPECT_EQ(w.Fg->dataRowCount(), 0) << "counterparty accounts are not ours";
  EXPECT_FALSE(w.txtCz[0]->isEnabled());

  w.optGn[1]->click();
  EXPECT_TRUE(w.txtCz[0]->isEnabled());
  fill(w, QString(), QStringLiteral("公司"), QString());
  w.eCmdzx->at(0)->PerformClick();
  EXPECT_TRUE(responder_.saw(QStringLiteral("开户行不能为空！")));
  fill(w, QStringLiteral("工商银行"), QString(), QString());
  w.eCmdzx->at(0)->PerformClick();
  EXPECT_TRUE(responder_.saw(QStringLiteral("开户名不能为空！")));
  EXPECT_EQ(rows().size(), 1);

  // The quote is stored as typed. The account number may be empty, and new accounts get 类别 0.
  fill(w, QStringLiteral("工商银行'城东"), QStringLiteral("示范公司"), QString());
  w.eCmdzx->at(0)->PerformClick();
  fill(w, QStringLiteral("农业银行"), QStringLiteral("示范公司"), QStringLiteral("6222"));
  w.eCmdzx->at(0)->PerformClick();
  EXPECT_EQ(rows(), (QStringList{"对方银行|对方|999|1", "工商银行'城东|示范公司||0", "农业银行|示范公司|6222|0"}));
  ASSERT_EQ(w.Fg->dataRowCount(), 2);

  // 修改 saves to the row that was clicked.
  w.optGn[2]->click();
  w.Fg->setRow(w.Fg->fixedRows());
  w.Fg_Click();
  EXPECT_EQ(w.txtCz[0]->text(), QStringLiteral("工商银行'城东"));
  // The save goes to the account loaded by the click, 工商银行'城东, not to the row the cursor moved to.
  w.Fg->setRow(w.Fg->fixedRows() + 1);  // moving the cursor does not change the loaded account
  w.txtCz[2]->setText(QStringLiteral("6212"));
  w.eCmdzx->at(0)->PerformClick();
  EXPECT_EQ(rows(), (QStringList{"对方银行|对方|999|1", "工商银行'城东|示范公司|6212|0", "农业银行|示范公司|6222|0"}));

  w.optGn[3]->click();
  // Row 0 is the header; a delete there does nothing and asks nothing.
  w.Fg->setRow(0);  // the header row
  responder_.clear();
  w.eCmdzx->at(0)->PerformClick();
  EXPECT_TRUE(responder_.messages.empty());
  EXPECT_EQ(rows().size(), 3);
  // A double-click on a data row asks first, naming bank, holder and number; the default No keeps
  // it.
  emit w.Fg->cellDoubleClicked(w.Fg->fixedRows() + 1, 1);  // No
  EXPECT_TRUE(responder_.saw(QStringLiteral("确认要删除账号“农业银行 示范公司 6222”吗？")));
  EXPECT_EQ(rows().size(), 3);
  responder_.answer(Mb::Yes);
  emit w.Fg->cellDoubleClicked(w.Fg->fixedRows() + 1, 1);
  EXPECT_EQ(rows(), (QStringList{"对方银行|对方|999|1", "工商银行'城东|示范公司|6212|0"}));
}

TEST_F(BankTest, ModifyWithoutAClickedRowChangesNothing) {
  Db().Execute(QStringLiteral("insert into PJ_Yhzh (开户行,开户名,账号) values (?,?,'1')"), {QStringLiteral("建设银行"), QStringLiteral("示范公司")});
  frmYhzh w;
  w.optGn[2]->click();
  w.eCmdzx_Click(0);  // the current row was loaded by the option click
  // Pressing 确定 in modify mode keeps the account the option click loaded, which is the only own
  // account.
  EXPECT_EQ(w.clickedId(), Db().scalar(QStringLiteral("select 编号 from PJ_Yhzh where 类别=0")).toLongLong());

  frmYhzh empty;
  Db().Execute(QStringLiteral("delete from PJ_Yhzh where 类别=0"));
  // The list is refreshed after the delete, so it is empty before modify mode is chosen.
  empty.刷新列表();
  empty.optGn[2]->click();
  fill(empty, QStringLiteral("x"), QStringLiteral("y"), QString());
  empty.eCmdzx_Click(0);
  // With nothing loaded, modify asks for a row and writes nothing.
  EXPECT_TRUE(responder_.saw(QStringLiteral("请先在列表中选择要修改的账号！")));
  EXPECT_EQ(rows(), (QStringList{"对方银行|对方|999|1"}));
}

}  // namespace
