// The settings window: loading, the switches that grey their boxes, saving with a completed list,
// commas refused or turned into full stops, and the SMS account check against a local gateway.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/services/Installation.h"
#include "app/services/LoginState.h"
#include "app/services/SettingsList.h"
#include "shell/frmMain.h"
#include "control/pbCommand.h"
#include "parties/admin/frmXtsz.h"
#include "platform/Gbk.h"
#include "platform/StatusPanel.h"

namespace {

// Expected text of list item 10 when a stored list is too short to have one. The window shows it
// in box 6, and it is written back unchanged because it holds full stops and no ASCII comma.
const QString kDunningDefault = QStringLiteral("尊敬的[客户名称]你于[约定日期]应还款金额[还贷金额]避免产生利息及违约金.请及时归还.如已还款无需理会.");
// Expected default for list item 11, shown in box 7. Like the dunning text, it is written back
// unchanged because it has no ASCII comma.
const QString kRemittanceDefault = QStringLiteral("尊敬的[客户名称].[短信签名]已于[汇款日期]给您汇去一笔汇款[借款金额]请注意查收.");

// Each test starts logged in, with the shared settings loaded from workstation row 1 and the SMS
// gateway pointed at a local HTTP server. Messages are caught by responder_, which also supplies
// the answers to questions.
class SettingsTest : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    // The settings as the login reads them from this workstation's row.
    ConvertSettingsList(storedList(), QStringLiteral("读"));
    gUnitName = Db().scalar(QStringLiteral("select 单位名称 from PJ_Jq where 机器ID=1")).toString();
  }
  // Returns the raw comma-joined 参数 text of row 1. Tests split it on ',' to check item positions,
  // so a stray comma in any value would move every later item.
  static QString storedList() { return Db().scalar(QStringLiteral("select 参数 from PJ_Jq where 机器ID=1")).toString(); }
  static void store(const QString& list) {
    Db().Execute(QStringLiteral("update PJ_Jq set 参数=? where 机器ID=1"), {list});
    ConvertSettingsList(list, QStringLiteral("读"));
  }
  // Clicks OK as a user would, so the window's own checks, the gateway query and the write all
  // run.
  static void save(frmXtsz& w) { QTest::mouseClick(w.eButOK, Qt::LeftButton); }

  LocalHttpServer server_;
  // Members are built in declaration order, so server_ exists before gateway_ takes a reference to
  // it.
  GatewayOnLoopback gateway_{server_};
};

}  // namespace

TEST_F(SettingsTest, LoadFillsEveryBoxAndTheSwitchesGreyTheirFields) {
  // Items 0, 1, 6, 7, 8, 10 and 11 fill boxes 1–7. Items 2, 3, 4, 5, 9 and 12 set Check3, Check1,
  // Check2, Check4, Check5 and Check6; for example, item 9 = "0" leaves Check5 off.
  store(QStringLiteral("9,李四,1,1,0,1,acc,pw,签名,0,催款,汇款,1,0,0"));
  frmXtsz w(nullptr);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("参数设置"));
  EXPECT_EQ(w.txt[0]->text(), gUnitName);
  const QStringList texts = {w.txt[1]->text(), w.txt[2]->text(), w.txt[3]->text(), w.txt[4]->text(),
                             w.txt[5]->text(), w.txt[6]->text(), w.txt[7]->text()};
  EXPECT_EQ(texts, (QStringList{"9", "李四", "acc", "pw", "签名", "催款", "汇款"}));
  EXPECT_TRUE(w.Check3->isChecked());
  EXPECT_TRUE(w.Check1->isChecked());
  EXPECT_FALSE(w.Check2->isChecked());
  EXPECT_TRUE(w.Check4->isChecked());
  EXPECT_FALSE(w.Check5->isChecked());
  EXPECT_TRUE(w.Check6->isChecked());
  EXPECT_EQ(w.Check4->toolTip(), QStringLiteral("启用该选项后，所有贷款、融资操作必须指定转入、转出银行账号。"));

  // Check3 on (item 2 = "1") greys box 2, and Check5 off (item 9 = "0") greys the SMS boxes 3–7
  // and every label in lbl.
  EXPECT_FALSE(w.txt[2]->isEnabled()) << "the handling staff member is the creditor";
  EXPECT_TRUE(w.txt[1]->isEnabled());
  for (int i = 3; i <= 7; ++i) EXPECT_FALSE(w.txt[i]->isEnabled()) << i;
  for (QLabel* l : w.lbl) EXPECT_FALSE(l->isEnabled());

  w.Check5->click();
  for (int i = 3; i <= 7; ++i) EXPECT_TRUE(w.txt[i]->isEnabled()) << i;
  for (QLabel* l : w.lbl) EXPECT_TRUE(l->isEnabled());
  // Turning Check3 off enables box 2 and keeps the name already loaded into it.
  w.Check3->click();
  EXPECT_TRUE(w.txt[2]->isEnabled());
  EXPECT_EQ(w.txt[2]->text(), QStringLiteral("李四"));
  // Check6 governs box 1, the days in advance; unticking it greys that box.
  w.Check6->click();
  EXPECT_FALSE(w.txt[1]->isEnabled());
}

TEST_F(SettingsTest, SaveStoresTheEditedItemsAndKeepsTheRest) {
  const QStringList before = storedList().split(',');
  // After login row 1 holds the full 94-item list. A save must keep that length and rewrite only
  // items 0–12.
  ASSERT_EQ(before.size(), 94);
  frmMain main;
  main.初始参数();
  frmXtsz w(&main);
  // Once the write succeeds the window calls onSaved, which reloads the main window's settings.
  // That reload is what updates the panel text and the SMS menu checked at the end.
  w.onSaved = [&] { main.初始参数(); };  // as the main window wires it
  w.txt[0]->setText(QStringLiteral("新的公司"));
  // Unticks Check3 only if it is ticked, so item 2 is saved as "0" and the name typed in box 2
  // becomes item 1.
  if (w.Check3->isChecked()) w.Check3->click();
  w.txt[2]->setText(QStringLiteral("王五"));
  w.Check1->setChecked(true);
  w.Check2->setChecked(true);
  w.Check4->setChecked(false);
  w.Check6->setChecked(true);
  w.txt[1]->setText(QStringLiteral("15"));
  // Switched off, the SMS fields are neither required nor checked with the gateway.
  w.Check5->setChecked(false);
  w.txt[3]->clear();
  // Surrounding blanks are kept as typed (item 8 below).
  w.txt[5]->setText(QStringLiteral(" 带空格 "));
  // ASCII commas in the two template boxes are turned into full stops rather than refused.
  // "…,请于…,谢谢" is stored as "…。请于…。谢谢" with ASCII full stops, leaving items 10 and 11 in place.
  w.txt[6]->setText(QStringLiteral("尊敬的[客户名称],请于[约定日期]还款,谢谢"));
  w.txt[7]->setText(QStringLiteral("[客户名称],已汇款[借款金额]"));
  save(w);

  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join("|").toStdString();
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  EXPECT_TRUE(server_.requests().empty());
  const QStringList after = storedList().split(',');
  ASSERT_EQ(after.size(), 94);
  // Worked result: box 1 "15" goes to item 0 and box 2 "王五" to item 1. Check3, Check1, Check2 and
  // Check4 give items 2–5 = 0, 1, 1, 0. The cleared box 3 gives an empty item 6, and the untouched
  // password keeps item 7. Check5 off gives item 9 = "0", and Check6 gives item 12 = "1".
  EXPECT_EQ(after.mid(0, 13), (QStringList{"15", "王五", "0", "1", "1", "0", "", before[7], " 带空格 ", "0",
                                           "尊敬的[客户名称].请于[约定日期]还款.谢谢", "[客户名称].已汇款[借款金额]", "1"}));
  // Items 13–93 are copied through untouched.
  EXPECT_EQ(after.mid(13), before.mid(13));
  EXPECT_EQ(Db().scalar(QStringLiteral("select 单位名称 from PJ_Jq where 机器ID=1")).toString(), QStringLiteral("新的公司"));
  EXPECT_EQ(gUnitName, QStringLiteral("新的公司"));
  // The shared settings were reloaded from the saved list, not only the table.
  EXPECT_EQ(gSystemSettings[1], QStringLiteral("王五"));
  EXPECT_EQ(gSettingCount, 94);
  EXPECT_TRUE(main.panel(1)->text().startsWith(QStringLiteral("软件使用单位：新的公司 "))) << main.panel(1)->text().toStdString();
  // With Check5 off, the reloaded main window hides the SMS centre menu.
  EXPECT_FALSE(main.action(QStringLiteral("mnu_dxgl"))->isVisible());
}

TEST_F(SettingsTest, AShortListIsCompletedWithTheDefaultsBeforeItIsWritten) {
  // Only five items are stored, so items 5–12 must come from the defaults.
  store(QStringLiteral("5,张三,0,1,0"));
  ASSERT_EQ(gSettingCount, 5);
  frmXtsz w(nullptr);
  EXPECT_EQ(w.txt[6]->text(), kDunningDefault);
  EXPECT_EQ(w.txt[7]->text(), kRemittanceDefault);
  EXPECT_EQ(w.txt[3]->text(), QStringLiteral("test"));
  // Check4 comes from default item 5 = "1" and Check6 from default item 12 = "0".
  EXPECT_TRUE(w.Check4->isChecked());
  EXPECT_FALSE(w.Check6->isChecked());
  save(w);
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join("|").toStdString();
  // The completed list is written in full: the five stored items, then the eight defaults, with
  // the two templates at items 10 and 11.
  EXPECT_EQ(storedList(), QStringLiteral("5,张三,0,1,0,1,test,470215938,Tervane软件,0,") + kDunningDefault + QLatin1Char(',') +
                              kRemittanceDefault + QStringLiteral(",0"));
  // The list is completed to 13 items only, not to the 94 a new workstation gets.
  EXPECT_EQ(gSettingCount, 13);
}

TEST_F(SettingsTest, ACommaWhereItWouldShiftTheListIsRefused) {
  const QString stored = storedList();
  struct Case {
    int box;
    QString caption;
  };
  // Each of boxes 1–5 is saved as a single list item, where a comma would split one value into
  // two. The caption names that box in the refusal.
  const Case cases[] = {{1, "提前天数"}, {2, "指定债权人"}, {3, "短信账号"}, {4, "短信密码"}, {5, "短信签名"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    responder_.clear();
    frmXtsz w(nullptr);
    w.Check6->setChecked(false);  // with the reminder on, "7,5" already fails as a number
    // With Check3 off, the creditor box takes part in the save, so case 2 reaches the comma check.
    w.Check3->setChecked(false);
    w.txt[c.box]->setText(QStringLiteral("甲,乙"));
    save(w);
    EXPECT_EQ(responder_.texts(), QStringList{c.caption + QStringLiteral("中不能含有英文逗号“,”，请删除或改用中文逗号“，”！")});
    EXPECT_EQ(responder_.messages[0].style, int(Mb::Critical));
    EXPECT_NE(w.result(), int(QDialog::Accepted));
    // A refused save writes neither the table nor the shared list. ConvertSettingsList with "写"
    // returns the shared list joined again, which must equal the stored text.
    EXPECT_EQ(storedList(), stored);
    EXPECT_EQ(ConvertSettingsList(QString(), QStringLiteral("写")), stored) << "the shared settings are untouched";
  }
  // The full-width comma is ordinary text.
  responder_.clear();
  frmXtsz w(nullptr);
  w.Check3->setChecked(false);
  w.txt[2]->setText(QStringLiteral("张三，李四"));
  save(w);
  EXPECT_TRUE(responder_.messages.empty());
  // The full-width comma stays inside item 1 and does not split it.
  EXPECT_EQ(storedList().split(',').value(1), QStringLiteral("张三，李四"));
}

TEST_F(SettingsTest, RequiredAndNumericChecksStopTheSave) {
  const QString stored = storedList();
  frmXtsz w(nullptr);
  w.Check6->setChecked(true);
  // With Check6 on, box 1 must be a number; "七天" is refused.
  w.txt[1]->setText(QStringLiteral("七天"));
  save(w);
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("提前天数输入不合法！")});
  // The refused number is replaced by "0" in the box.
  EXPECT_EQ(w.txt[1]->text(), QStringLiteral("0"));

  responder_.clear();
  w.txt[1]->setText(QStringLiteral("7"));
  w.Check5->setChecked(true);
  // With Check5 on, an empty signature is refused before any gateway request.
  w.txt[5]->clear();
  save(w);
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("短信签名不能为空！")});
  EXPECT_TRUE(server_.requests().empty()) << "the gateway is asked only when the fields are complete";
  EXPECT_EQ(storedList(), stored);
  EXPECT_NE(w.result(), int(QDialog::Accepted));
}

TEST_F(SettingsTest, AWrongSmsAccountSavesNothingAndKeepsWhatWasTyped) {
  frmMain main;
  main.初始参数();
  ASSERT_FALSE(main.action(QStringLiteral("mnu_dxgl"))->isVisible());
  const QString stored = storedList();
  // The reply contains 密码错误, so the save is refused outright and no question is asked.
  server_.answer(200, Gbk::encode(QStringLiteral("用户名或密码错误")));
  frmXtsz w(&main);
  w.onSaved = [&] { main.初始参数(); };  // as the main window wires it
  w.Check5->setChecked(true);
  w.txt[3]->setText(QStringLiteral("我的账号"));
  // The & and the space show that the password is form-encoded in the request (%26 and %20 below).
  w.txt[4]->setText(QStringLiteral("p&w 1"));
  w.txt[6]->setText(QStringLiteral("自己写的[客户名称]催款"));
  save(w);

  ASSERT_EQ(server_.requests().size(), 1u);
  // The body carries the fixed field ye=ye, then the account as percent-encoded bytes, then the
  // password.
  EXPECT_EQ(server_.requests()[0].body, QByteArray("ye=ye&user=%CE%D2%B5%C4%D5%CB%BA%C5&psw=p%26w%201"));
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("短信账号或密码错误，请联系") + Installation::kSupportText + QStringLiteral("开户充值！")});
  EXPECT_EQ(responder_.messages[0].style, int(Mb::Critical));
  // A refused save leaves everything typed in place for correction.
  EXPECT_EQ(w.txt[3]->text(), QStringLiteral("我的账号"));
  EXPECT_EQ(w.txt[6]->text(), QStringLiteral("自己写的[客户名称]催款"));
  EXPECT_EQ(storedList(), stored);
  EXPECT_NE(w.result(), int(QDialog::Accepted));
  EXPECT_FALSE(main.action(QStringLiteral("mnu_dxgl"))->isVisible());

  // A valid account: saved, and the main window now offers the SMS centre.
  responder_.clear();
  // Same window, second OK: this time the reply carries no 密码错误, so the save goes through.
  server_.answer(200, Gbk::encode(QStringLiteral("余额：100条")));
  save(w);
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join("|").toStdString();
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  const QStringList after = storedList().split(',');
  // Items 6–9: the account, the password, the unchanged signature and Check5 = "1".
  EXPECT_EQ(after.mid(6, 4), (QStringList{"我的账号", "p&w 1", gSystemSettings[8], "1"}));
  // onSaved reloaded the main window with item 9 now "1", so the SMS menu shows.
  EXPECT_TRUE(main.action(QStringLiteral("mnu_dxgl"))->isVisible());
}

// The account check reads the reply as sending does: "密码错误" in GBK or UTF-8 refuses the save, a
// reply that cannot be read leaves the choice to the user, an accepted one saves.
TEST_F(SettingsTest, TheAccountCheckRecognisesAWrongPasswordInEitherCharset) {
  // The refusal for a wrong password names the support contact from Installation.
  const QString wrong = QStringLiteral("短信账号或密码错误，请联系") + Installation::kSupportText + QStringLiteral("开户充值！");
  const struct {
    const char* what;
    QByteArray body, contentType;
    QString firstMessage;  // "" when the save goes through at once
  } cases[] = {
      {"GBK 密码错误", Gbk::encode(QStringLiteral("密码错误")), "text/html; charset=gb2312", wrong},
      {"UTF-8 密码错误 declared", QStringLiteral("密码错误").toUtf8(), "text/html; charset=utf-8", wrong},
      {"UTF-8 密码错误 undeclared", QStringLiteral("密码错误").toUtf8(), "", wrong},
      {"UTF-8 密码错误 declared gbk", QStringLiteral("密码错误").toUtf8(), "text/html; charset=gbk", wrong},
      {"GBK 密码错误 declared utf-8", Gbk::encode(QStringLiteral("密码错误")), "text/html; charset=utf-8", wrong},
      {"GBK 密码错误 declared ISO-8859-1", Gbk::encode(QStringLiteral("密码错误")), "text/html; charset=ISO-8859-1", wrong},
      // What happened, then one thing to do; the details hold the gateway's address and reply only.
      {"unreadable", QByteArray("\xFF\xFE"), "", QStringLiteral("短信账号查询失败：短信网关的回复无法识别。\r\n请检查网络和短信网关后再试。")},
      {"UTF-8 balance", QStringLiteral("余额：100条").toUtf8(), "text/plain", QString()},
      {"a number declared gbk", "100", "text/html; charset=gbk", QString()},
  };
  // Every case starts a fresh window from the stored list and checks that a refused case leaves it
  // unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString stored = storedList();
    server_.answer(200, c.body, c.contentType);
    responder_.clear();
    frmXtsz w(nullptr);
    w.Check5->setChecked(true);
    save(w);  // a question is answered No
    if (c.firstMessage.isEmpty()) {
      EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join("|").toStdString();
      EXPECT_EQ(w.result(), int(QDialog::Accepted));
      continue;
    }
    ASSERT_FALSE(responder_.messages.empty());
    EXPECT_EQ(responder_.messages[0].text, c.firstMessage);
    // The advice sentence ("请…") belongs in the main text only; the details must not contain it.
    EXPECT_FALSE(responder_.messages[0].details.contains(QStringLiteral("请"))) << responder_.messages[0].details.toStdString();
    EXPECT_NE(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(storedList(), stored);
  }
}

TEST_F(SettingsTest, AnUnreachableGatewayLetsTheUserDecide) {
  // Points the gateway at a port where connections are refused, so the query fails before any
  // reply arrives.
  gSmsGatewayServer = QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::refusingPort());
  const QString stored = storedList();
  frmXtsz w(nullptr);
  w.Check5->setChecked(true);
  save(w);  // the question is answered No
  // First comes the failure notice, then a Yes/No question about saving anyway; the default No
  // leaves the stored list as it was.
  ASSERT_EQ(responder_.messages.size(), 2u) << responder_.texts().join("|").toStdString();
  EXPECT_EQ(responder_.messages[0].text, QStringLiteral("短信账号查询失败：无法连接短信网关。\r\n请检查网络和短信网关后再试。"));
  EXPECT_FALSE(responder_.messages[0].details.contains(QStringLiteral("请"))) << responder_.messages[0].details.toStdString();
  EXPECT_EQ(responder_.messages[1].text, QStringLiteral("短信账号未能验证。仍然保存参数设置吗？"));
  EXPECT_EQ(storedList(), stored);

  responder_.clear();
  // Queued answers: Ok for the notice, then Yes for the question, so the same window saves and
  // item 9 becomes "1".
  responder_.answers = {Mb::Ok, Mb::Yes};
  save(w);
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  EXPECT_EQ(storedList().split(',').value(9), QStringLiteral("1"));
}

TEST_F(SettingsTest, WithoutARowForThisWorkstationNothingChanges) {
  const QString list = ConvertSettingsList(QString(), QStringLiteral("写"));
  const QString unit = gUnitName;
  // Renumbers row 1 to 9, so no row matches this workstation's number 1.
  Db().Execute(QStringLiteral("update PJ_Jq set 机器ID=9 where 机器ID=1"));
  {
    frmXtsz w(nullptr);
    w.txt[0]->setText(QStringLiteral("别的名字"));
    w.Check1->setChecked(!w.Check1->isChecked());
    save(w);
    // The refusal names the machine number it looked for.
    EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("没有找到本机（机器ID：1）的客户端记录，参数没有保存！")});
    EXPECT_NE(w.result(), int(QDialog::Accepted));
  }
  // Neither the shared settings, the shared unit name nor the moved row change.
  EXPECT_EQ(ConvertSettingsList(QString(), QStringLiteral("写")), list);
  EXPECT_EQ(gUnitName, unit);
  EXPECT_EQ(Db().scalar(QStringLiteral("select 单位名称 from PJ_Jq where 机器ID=9")).toString(), unit);
}
