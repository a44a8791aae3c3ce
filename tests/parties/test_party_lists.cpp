// The individual-customer, corporate-customer and investor lists as their users keep them: adding,
// modifying the loaded record after a search, the required fields, deleting with the business
// guards, the literal mnemonic search, the mnemonic and key rules of the boxes, export and print.
#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>

#include "PartyFixture.h"
#include "app/services/LoginState.h"
#include "output/frmPrint.h"
#include "parties/PartyData.h"
#include "parties/admin/frmDrExcel.h"
#include "parties/frmKhgr.h"
#include "parties/frmKhgs.h"
#include "parties/frmTzr.h"
#include "platform/DateBox.h"

namespace {

class KhgrTest : public PartyFixture {
 protected:
  // Every required box filled, as a user types a new person.
  static void fillPerson(frmKhgr& w, const QString& name) {
    // Each pair is a box index in txtZX and the text typed into it. These are the indexes the
    // required-field test names, so this fill satisfies every required check. Box 10 (开户名) gets
    // the name itself, and box 1 is left out because the mnemonic box fills itself from the name.
    type(w, {{0, name}, {3, "13912345678"}, {5, "320102199001011234"}, {6, "南京市玄武区中山路1号"}, {8, "工商银行"}, {10, name},
             {13, "6222020000000001"}});
  }
};

// Add on the individual list stores each box in its column and shows the new row as current.
// Afterwards the frame closes again, unlike the company and investor lists further down.
TEST_F(KhgrTest, AddStoresTheBoxesWithStampAndMnemonicAndShowsTheNewRow) {
  // The seeded row exists before the window loads, so the grid starts with exactly one key and the
  // new person's key must come after it.
  const qint32 first = person(QStringLiteral("李四"), QStringLiteral("LS"));
  Loaded<frmKhgr> w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("个人客户"));
  EXPECT_FALSE(w.Frame3->isEnabled()) << "opens in 浏览 with the frame disabled";
  EXPECT_EQ(listed(w), QList<qint32>{first});

  // Choosing 新增 enables the frame. While it stays disabled, nothing can be typed.
  option(w, PartyListBase::optAdd);
  EXPECT_TRUE(w.Frame3->isEnabled());
  fillPerson(w, QStringLiteral("张三"));
  // The initials of 张三 give ZS. Only the first box was typed and the mnemonic box was never
  // touched.
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("ZS")) << "the mnemonic follows the name";
  type(w, {{4, "025-8888"}, {9, "良好"}, {11, "20万"}, {12, "住房一套"}});
  w.Combo1->setCurrentText(QStringLiteral("个体户"));
  w.Combo2->setCurrentText(QStringLiteral("女"));
  // The birthday is stored as ISO text, which is why the expected 生日 value below is 1990-01-01.
  w.dtpCs->setDateValue(QDate(1990, 1, 1));
  // A ticked Check1 is stored as 有 in 不良贷款记录. The unticked case below is stored as 无.
  w.Check1->setChecked(true);
  confirm(w);

  // An empty message list means no required-field refusal. On failure the joined texts show which
  // message appeared.
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join('|').toStdString();
  ASSERT_EQ(count(QStringLiteral("PJ_Kehu")), 2);
  // The newest key is read as the maximum 编号, which holds because keys only grow in this test
  // table.
  const qint32 id = Db().scalar(QStringLiteral("select max(编号) from PJ_Kehu")).toInt();
  // These columns are compared in one list, so a single failure shows every stored value at once.
  // 建档人 is expected to be 管理员 without this test setting it.
  const QStringList cols = {"姓名", "助记符", "性别", "生日", "手机", "座机", "身份证号", "家庭住址", "职业", "开户行",
                            "开户名", "银行帐号", "健康状况", "不良贷款记录", "年收入", "资产描述", "建档人"};
  QStringList stored;
  for (const QString& c : cols) stored << column(QStringLiteral("PJ_Kehu"), c, id);
  EXPECT_EQ(stored, (QStringList{"张三", "ZS", "女", "1990-01-01", "13912345678", "025-8888", "320102199001011234",
                                 "南京市玄武区中山路1号", "个体户", "工商银行", "张三", "6222020000000001", "良好", "有",
                                 "20万", "住房一套", "管理员"}));

  // Both rows are listed in key order, and the new one is current.
  EXPECT_EQ(listed(w), (QList<qint32>{first, id}));
  EXPECT_EQ(w.Fg->textMatrix(w.Fg->row(), 0), QString::number(id)) << "the new row is current";
  // After a save, 新增 stays selected while the frame is disabled again. A second 新增 below is needed
  // to type the next person.
  EXPECT_TRUE(w.optGn[PartyListBase::optAdd]->isChecked());
  EXPECT_FALSE(w.Frame3->isEnabled());

  // The next new person starts empty: no name, no birthday carried over, first combo items.
  option(w, PartyListBase::optAdd);
  // Every box, the date, both combos and the check box are reset rather than carried over from the
  // saved person.
  EXPECT_TRUE(w.txtZX.at(0)->text().isEmpty());
  EXPECT_TRUE(w.dtpCs->isEmpty());
  EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("管理人员"));
  EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("男"));
  EXPECT_FALSE(w.Check1->isChecked());
  fillPerson(w, QStringLiteral("王五"));
  confirm(w);
  const qint32 third = Db().scalar(QStringLiteral("select max(编号) from PJ_Kehu")).toInt();
  // A birthday never set is stored as NULL, not as an empty string.
  EXPECT_TRUE(Db().scalar(QStringLiteral("select 生日 from PJ_Kehu where 编号=?"), {third}).isNull());
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("不良贷款记录"), third), QStringLiteral("无"));
}

// Modify saves to the record loaded by the row click (CurrentId), even when a later search leaves
// a different row current in the grid.
TEST_F(KhgrTest, ModifyAfterASearchReloadSavesTheLoadedRecordOnly) {
  const qint32 zs = person(QStringLiteral("张三"), QStringLiteral("ZS"));
  const qint32 ls = person(QStringLiteral("李四"), QStringLiteral("LS"));
  Loaded<frmKhgr> w;
  option(w, PartyListBase::optModify);
  // clickRow loads the record into the boxes and sets CurrentId, which confirm later writes back.
  clickRow(w, zs);
  EXPECT_EQ(w.CurrentId, zs);
  EXPECT_EQ(w.txtZX.at(0)->text(), QStringLiteral("张三"));
  fillPerson(w, QStringLiteral("张三丰"));
  // A mnemonic typed by hand replaces the initials and is stored as typed (ZSF). The investor list
  // below refuses such edits.
  w.txtZX.at(1)->setText(QStringLiteral("ZSF"));

  // The search leaves 李四 as the grid's only and current row.
  w.txtCzxx->setText(QStringLiteral("ls"));
  // The lowercase ls matches the stored LS, so the search ignores letter case.
  ASSERT_EQ(listed(w), QList<qint32>{ls});
  confirm(w);

  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join('|').toStdString();
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名"), zs), QStringLiteral("张三丰"));
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("助记符"), zs), QStringLiteral("ZSF"));
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名"), ls), QStringLiteral("李四"));
  // The other person's empty 身份证号 shows that none of the typed values reached the row that was
  // current at confirm time.
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("身份证号"), ls), QString());
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), 2);
  // After a modify the frame stays open with the saved texts, the search is cleared, and the saved
  // record becomes the current row again.
  EXPECT_TRUE(w.Frame3->isEnabled()) << "the frame stays enabled after a modify";
  EXPECT_EQ(w.txtZX.at(0)->text(), QStringLiteral("张三丰"));
  EXPECT_TRUE(w.txtCzxx->text().isEmpty()) << "the full list is back";
  EXPECT_EQ(w.Fg->textMatrix(w.Fg->row(), 0), QString::number(zs));
}

TEST_F(KhgrTest, ModifyWithNothingLoadedWritesNothing) {
  person(QStringLiteral("张三"), QStringLiteral("ZS"));
  Loaded<frmKhgr> w;
  // A search with no match leaves nothing to click, so CurrentId stays unset before 修改 is chosen.
  w.txtCzxx->setText(QStringLiteral("QQ"));  // no match: nothing to load
  option(w, PartyListBase::optModify);
  fillPerson(w, QStringLiteral("赵六"));
  confirm(w);
  // Key 1 is the only seeded row in the empty table, and it still holds its old name after
  // confirm.
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名"), 1), QStringLiteral("张三"));
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), 1);
}

TEST_F(KhgrTest, EachEmptyRequiredFieldIsNamedMarkedAndNothingIsSaved) {
  Loaded<frmKhgr> w;
  // The helper receives the fill, the box index and caption expected in each refusal in order, and
  // the table that must stay unchanged. The captions end with the full-width colon of the labels.
  expectRequired(w, [&] { fillPerson(w, QStringLiteral("张三")); },
                 {{0, "姓名："}, {3, "手机："}, {5, "身份证号："}, {6, "家庭住址："}, {8, "开户行："}, {10, "开户名："}, {13, "账号："}},
                 QStringLiteral("PJ_Kehu"));
}

TEST_F(KhgrTest, MobileBoxKeepsDigitsAndDotsOnly) {
  Loaded<frmKhgr> w;
  option(w, PartyListBase::optAdd);
  // From 139a-12.5 x8 the letters, the dash and the blank are dropped, and digits and dots stay,
  // giving 13912.58.
  QTest::keyClicks(w.txtZX.at(3), QStringLiteral("139a-12.5 x8"));
  EXPECT_EQ(w.txtZX.at(3)->text(), QStringLiteral("13912.58"));
  QTest::keyClicks(w.txtZX.at(4), QStringLiteral("025-a"));
  EXPECT_EQ(w.txtZX.at(4)->text(), QStringLiteral("025-a")) << "the landline has no filter";
}

TEST_F(KhgrTest, EnterIsSwallowedAndMovesAlongTheChain) {
  // A plain shown window is used instead of Loaded, because key focus only moves in an active
  // window.
  frmKhgr w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  option(w, PartyListBase::optAdd);
  w.txtZX.at(8)->setFocus();
  // Enter in 开户行 (8) skips box 9 and lands on 开户名 (10), so the chain follows its own order, not
  // the box indexes.
  QTest::keyClick(w.txtZX.at(8), Qt::Key_Return);
  EXPECT_TRUE(w.txtZX.at(10)->hasFocus()) << "开户行 to 开户名";
  w.txtZX.at(9)->setFocus();
  QTest::keyClick(w.txtZX.at(9), Qt::Key_Return);
  EXPECT_TRUE(w.Check1->hasFocus()) << "健康状况 to the check box";
  // Enter in box 12 must neither close the window nor act as a default button that confirms, so no
  // row is written.
  QTest::keyClick(w.txtZX.at(12), Qt::Key_Return);
  EXPECT_TRUE(w.isVisible()) << "Enter does not close the window";
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), 0) << "nor confirm";
  w.close();
}

TEST_F(KhgrTest, LoadShowsStoredValuesKeepsUnlistedTextsAndEmptiesNulls) {
  // insertRow writes straight to the table, so the sex and job texts need not be items the combos
  // offer.
  const qint32 full = insertRow(QStringLiteral("PJ_Kehu"),
                                {"姓名", "助记符", "性别", "职业", "生日", "手机", "身份证号", "不良贷款记录"},
                                {"张三", "ZHANG", "M", "司机", "1980-02-29", "13800000000", "X1", "有"});
  // An imported row: only some columns hold values.
  const qint32 sparse = insertRow(QStringLiteral("PJ_Kehu"), {"姓名", "手机"}, {"李四", "13900000000"});
  Loaded<frmKhgr> w;
  option(w, PartyListBase::optModify);
  clickRow(w, full);
  // A loaded row shows its stored mnemonic, even where it differs from the name's initials.
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("ZHANG")) << "the stored mnemonic, not the initials";
  EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("M"));
  EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("司机"));
  // The leap day 1980-02-29 comes back exactly as stored.
  EXPECT_EQ(w.dtpCs->dateText(), QStringLiteral("1980-02-29"));
  EXPECT_TRUE(w.Check1->isChecked());
  // Every loaded text is shown from its start, however narrow its box.
  for (const auto& [index, box] : w.txtZX)
    if (!box->text().isEmpty()) EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();

  // The sparse row must blank every box, combo, date and check the full row filled. Otherwise
  // values of the previous person would be saved with this one.
  clickRow(w, sparse);
  EXPECT_EQ(w.CurrentId, sparse);
  EXPECT_TRUE(w.txtZX.at(5)->text().isEmpty()) << "no value of the person loaded before";
  EXPECT_TRUE(w.Combo2->currentText().isEmpty());
  EXPECT_TRUE(w.Combo1->currentText().isEmpty());
  EXPECT_TRUE(w.dtpCs->isEmpty());
  EXPECT_FALSE(w.Check1->isChecked());

  // Saving the first person unchanged keeps its texts that the lists do not offer.
  clickRow(w, full);
  // The full row lacked address, bank, account name and account number, so these required boxes
  // are filled before the save can pass.
  type(w, {{6, "地址"}, {8, "银行"}, {10, "张三"}, {13, "1"}});
  confirm(w);
  // The save writes back combo and date texts that the lists do not offer, unchanged.
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("性别"), full), QStringLiteral("M"));
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("职业"), full), QStringLiteral("司机"));
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("生日"), full), QStringLiteral("1980-02-29"));
}

TEST_F(KhgrTest, BirthdayMayStayUnknownAndIsShownBlank) {
  const qint32 id = insertRow(QStringLiteral("PJ_Kehu"), {"姓名", "生日"}, {"张三", "1990-01-01"});
  Loaded<frmKhgr> w;
  option(w, PartyListBase::optModify);
  clickRow(w, id);
  // This date is loaded only so the add below has a value it could wrongly keep.
  ASSERT_EQ(w.dtpCs->text(), QStringLiteral("1990-01-01"));
  option(w, PartyListBase::optAdd);
  // Both the displayed text and dateText must be empty, so an unknown birthday is saved as NULL.
  EXPECT_TRUE(w.dtpCs->text().isEmpty()) << "the box shows no date, not the last person's";
  EXPECT_TRUE(w.dtpCs->dateText().isEmpty());
  // Picking in the calendar the very day the box kept hidden fills it.
  emit w.dtpCs->calendarWidget()->clicked(QDate(1990, 1, 1));
  EXPECT_EQ(w.dtpCs->dateText(), QStringLiteral("1990-01-01"));
  EXPECT_EQ(w.dtpCs->text(), QStringLiteral("1990-01-01"));
  // Delete empties it again.
  QTest::keyClick(w.dtpCs, Qt::Key_Delete);
  EXPECT_TRUE(w.dtpCs->dateText().isEmpty());
  EXPECT_TRUE(w.dtpCs->text().isEmpty());
}

TEST_F(KhgrTest, SearchMatchesTheTypedTextLiterally) {
  // The mnemonics hold %, _ and a quote. In a LIKE pattern or a quoted SQL string these would be
  // special characters.
  const qint32 pct = person(QStringLiteral("百分"), QStringLiteral("A%B"));
  const qint32 plain = person(QStringLiteral("普通"), QStringLiteral("AXB"));
  const qint32 under = person(QStringLiteral("下划"), QStringLiteral("A_B"));
  const qint32 quote = person(QStringLiteral("O'Neil"), QStringLiteral("O'N"));
  // This row has a name but no mnemonic, as an import can leave it.
  const qint32 none = insertRow(QStringLiteral("PJ_Kehu"), {QStringLiteral("姓名")}, {QStringLiteral("导入的人")});
  Loaded<frmKhgr> w;
  EXPECT_EQ(listed(w), (QList<qint32>{pct, plain, under, quote, none}));
  w.txtCzxx->setText(QStringLiteral("%"));
  // Typing % finds only A%B, not every row, so % is matched as a character.
  EXPECT_EQ(listed(w), QList<qint32>{pct});
  w.txtCzxx->setText(QStringLiteral("_"));
  // Typing _ finds A_B but not AXB, so _ does not match any single character.
  EXPECT_EQ(listed(w), QList<qint32>{under});
  w.txtCzxx->setText(QStringLiteral("'"));
  EXPECT_EQ(listed(w), QList<qint32>{quote});
  w.txtCzxx->setText(QStringLiteral("xb"));
  // xb is found in AXB but not in A%B or A_B, because only AXB holds the two letters side by side.
  EXPECT_EQ(listed(w), QList<qint32>{plain}) << "letters match in either case";
  w.txtCzxx->setText(QStringLiteral("none"));
  EXPECT_TRUE(listed(w).isEmpty());
  w.txtCzxx->clear();
  // Clearing the box lists all five rows, including the one whose mnemonic is NULL.
  EXPECT_EQ(listed(w).size(), 5) << "an empty box lists everyone, also rows without a mnemonic";
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join('|').toStdString();
}

TEST_F(KhgrTest, NameWithQuoteSavesAndIsFoundAsTyped) {
  Loaded<frmKhgr> w;
  option(w, PartyListBase::optAdd);
  fillPerson(w, QStringLiteral("O'Brien张"));
  // For O'Brien张 the Latin letters are upper-cased, the quote is dropped and 张 adds Z, giving
  // OBRIENZ.
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("OBRIENZ"));
  // The address mixes %, quotes and a blank, and is stored exactly as typed.
  w.txtZX.at(6)->setText(QStringLiteral("10% 'A' 路"));
  confirm(w);
  const qint32 id = Db().scalar(QStringLiteral("select max(编号) from PJ_Kehu")).toInt();
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名"), id), QStringLiteral("O'Brien张"));
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu"), QStringLiteral("家庭住址"), id), QStringLiteral("10% 'A' 路"));
  w.txtCzxx->setText(QStringLiteral("brien"));
  EXPECT_EQ(listed(w), QList<qint32>{id});
  // Row 0 is the header, so row 1 is the only match, and column 1 shows its name.
  EXPECT_EQ(w.Fg->textMatrix(1, 1), QStringLiteral("O'Brien张"));
}

TEST_F(KhgrTest, DeleteAsksNamingTheRowAndDeletesByKey) {
  const qint32 a = person(QStringLiteral("张三"), QStringLiteral("ZS"));
  const qint32 b = person(QStringLiteral("李四"), QStringLiteral("LS"));
  Loaded<frmKhgr> w;
  option(w, PartyListBase::optDelete);
  // setRow only moves the current row. Under 删除 nothing is loaded into the boxes.
  w.Fg->setRow(rowOf(w, a));

  // The answer No must leave the row after the question was asked once.
  responder_.answer(Mb::No);
  confirm(w);
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_TRUE(responder_.messages[0].text.contains(QStringLiteral("张三")));
  EXPECT_EQ(responder_.messages[0].style, Mb::YesNo + Mb::Question);
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), 2) << "No keeps the row";

  // answerAfresh restarts the recorded messages, so messages[0] below is the new question and the
  // second text is the success note.
  responder_.answerAfresh(Mb::Yes);
  confirm(w);
  EXPECT_EQ(responder_.texts(), (QStringList{responder_.messages[0].text, QStringLiteral("删除成功！")}));
  EXPECT_EQ(listed(w), QList<qint32>{b});
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), 1);
  // After a delete the frame is disabled, as it is after an add.
  EXPECT_FALSE(w.Frame3->isEnabled());

  // A grid without data rows deletes nothing and asks nothing.
  responder_.clear();
  w.txtCzxx->setText(QStringLiteral("QQQ"));
  confirm(w);
  EXPECT_TRUE(responder_.messages.empty());
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu")), 1);
}

TEST_F(KhgrTest, BorrowersAndGuarantorsAreNotDeleted) {
  const qint32 borrower = person(QStringLiteral("借款人"), QStringLiteral("JKR"));
  const qint32 guarantor = person(QStringLiteral("保证人"), QStringLiteral("BZR"));
  const qint32 free = person(QStringLiteral("无业务"), QStringLiteral("WYW"));
  // The guarantor list holds the guarantor's key plus another key 100 higher. For a guarantor key
  // of 2 it reads 102,2, and only the exact element 2 protects the guarantor.
  loan(QStringLiteral("个人"), borrower, QStringLiteral("%1,%2").arg(guarantor + 100).arg(guarantor));
  // A company loan whose key equals the free person's does not protect the person, nor do list
  // elements that only contain the key's digits.
  loan(QStringLiteral("企业"), free, QStringLiteral("%1%1,1%1").arg(free));
  EXPECT_TRUE(PartyHasBusiness(PartyKind::Person, borrower));
  EXPECT_TRUE(PartyHasBusiness(PartyKind::Person, guarantor));
  EXPECT_FALSE(PartyHasBusiness(PartyKind::Person, free));

  Loaded<frmKhgr> w;
  option(w, PartyListBase::optDelete);
  // Each protected party gets a fresh Yes, so texts() holds the question and then the refusal at
  // index 1.
  for (qint32 id : {borrower, guarantor}) {
    responder_.answerAfresh(Mb::Yes);
    w.Fg->setRow(rowOf(w, id));
    confirm(w);
    EXPECT_EQ(responder_.texts().value(1), QStringLiteral("该客户已发生业务，程序拒绝删除！")) << id;
    // Masking the style keeps only its icon part, so the buttons it carries do not affect the
    // comparison.
    EXPECT_EQ(responder_.messages.back().style & 0x70, int(Mb::Critical));
    EXPECT_FALSE(column(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名"), id).isEmpty()) << id;
  }
  // Here the answer is set without restarting the messages, since only the outcome of the delete
  // is checked.
  responder_.answer(Mb::Yes);
  w.Fg->setRow(rowOf(w, free));
  w.Fg_DblClick();  // a double click in 删除 confirms too
  // A deleted key reads as an empty name.
  EXPECT_TRUE(column(QStringLiteral("PJ_Kehu"), QStringLiteral("姓名"), free).isEmpty());
  EXPECT_EQ(listed(w), (QList<qint32>{borrower, guarantor}));
}

TEST_F(KhgrTest, ExportWritesTheWorkbook) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  person(QStringLiteral("张三"), QStringLiteral("ZS"));
  // The fixed clock gives the file name Khgr followed by yyyyMMddhhmmss, which is 20240305093007.
  setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 7)));
  Loaded<frmKhgr> w;
  w.eCmdzx_Click(PartyListBase::cmdExport);
  // The workbook is written below the application folder in 报表.
  const QString path = appDir() + QStringLiteral("报表/Khgr20240305093007.xlsx");
  EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
  ASSERT_FALSE(responder_.messages.empty());
  // The last message names the written file.
  EXPECT_TRUE(responder_.messages.back().text.contains(QStringLiteral("Khgr20240305093007.xlsx")));
}

// Prints the window's list through the preview into a PDF and returns its text.
QString printedText(PartyListBase& w, ModalScript& modal, const QString& pdf) {
  // This handler serves the next modal dialog. It must be the print preview, which prints to the
  // given PDF and returns 0 as the dialog result.
  modal.handlers.push_back([pdf](QDialog* d) {
    auto* preview = qobject_cast<frmPrint*>(d);
    EXPECT_NE(preview, nullptr);
    if (preview) EXPECT_TRUE(preview->PrintToPdf(pdf));
    return 0;
  });
  w.eCmdzx_Click(PartyListBase::cmdPrint);
  // pdftotext with -layout and the output - writes the PDF's text to standard output, and that
  // text is returned.
  return ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// ---- corporate customers

class KhgsTest : public PartyFixture {
 protected:
  static void fillCompany(frmKhgs& w, const QString& name) {
    // Indexes 0 and 2 to 5 are the five required company boxes. Index 1 is the mnemonic box, which
    // follows the name.
    type(w, {{0, name}, {2, "王总"}, {3, "董事长"}, {4, "91320100MA1"}, {5, "南京市建邺区"}});
  }
};

TEST_F(KhgsTest, AddStoresTheCompanyAndLeavesTheBoxesReadyForTheNext) {
  Loaded<frmKhgs> w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("企业客户"));
  // The & in the caption marks R as the button's access key.
  EXPECT_EQ(w.eCmdzx->at(0)->Caption(), QStringLiteral("确定(&R)"));
  option(w, PartyListBase::optAdd);
  fillCompany(w, QStringLiteral("金陵建设有限公司"));
  // Each of the eight characters of the name adds one initial.
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("JLJSYXGS"));
  type(w, {{6, "建设银行"}, {7, "金陵建设"}});
  // The bank account box (8) drops letters and keeps digits and dots: 62a27.0b1 becomes 6227.01.
  // The company's phone box (9) has no filter, unlike the person list's mobile box.
  QTest::keyClicks(w.txtZX.at(8), QStringLiteral("62a27.0b1"));
  QTest::keyClicks(w.txtZX.at(9), QStringLiteral("138abc"));
  EXPECT_EQ(w.txtZX.at(8)->text(), QStringLiteral("6227.01")) << "letters dropped in 银行账号";
  EXPECT_EQ(w.txtZX.at(9)->text(), QStringLiteral("138abc")) << "letters kept in 手机号";
  w.Check1->setChecked(true);
  confirm(w);

  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join('|').toStdString();
  const qint32 id = Db().scalar(QStringLiteral("select max(编号) from PJ_Kehu_Gs")).toInt();
  const QStringList cols = {"公司名称", "助记符", "法人姓名", "法人职务", "营业执照注册号", "住所地",
                            "开户行",   "开户名", "银行帐号", "不良贷款记录", "手机", "建档人"};
  QStringList stored;
  for (const QString& c : cols) stored << column(QStringLiteral("PJ_Kehu_Gs"), c, id);
  EXPECT_EQ(stored, (QStringList{"金陵建设有限公司", "JLJSYXGS", "王总", "董事长", "91320100MA1", "南京市建邺区", "建设银行",
                                 "金陵建设", "6227.01", "有", "138abc", "管理员"}));
  // After an add the company list keeps 新增 selected and the frame open with blanked boxes, ready
  // for the next company.
  EXPECT_TRUE(w.optGn[PartyListBase::optAdd]->isChecked());
  EXPECT_TRUE(w.Frame3->isEnabled());
  EXPECT_TRUE(w.txtZX.at(0)->text().isEmpty());
  EXPECT_FALSE(w.Check1->isChecked());
}

TEST_F(KhgsTest, RequiredFieldsInOrder) {
  Loaded<frmKhgs> w;
  expectRequired(w, [&] { fillCompany(w, QStringLiteral("公司")); },
                 {{0, "公司名称："}, {2, "法人姓名："}, {3, "法人职务："}, {4, "营业执照注册号："}, {5, "住所地："}}, QStringLiteral("PJ_Kehu_Gs"));
}

TEST_F(KhgsTest, RowClickUnderAddEditsThatRowInsteadOfCopyingIt) {
  const qint32 a = company(QStringLiteral("甲公司"), QStringLiteral("JGS"));
  const qint32 b = company(QStringLiteral("乙公司"), QStringLiteral("YGS"));
  Loaded<frmKhgs> w;
  option(w, PartyListBase::optAdd);
  clickRow(w, b);
  // A row click while 新增 is selected switches to 修改, so the save rewrites that row instead of
  // adding a copy.
  EXPECT_TRUE(w.optGn[PartyListBase::optModify]->isChecked());
  EXPECT_EQ(w.txtZX.at(0)->text(), QStringLiteral("乙公司"));
  fillCompany(w, QStringLiteral("乙公司（新）"));
  confirm(w);
  EXPECT_EQ(count(QStringLiteral("PJ_Kehu_Gs")), 2);
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu_Gs"), QStringLiteral("公司名称"), b), QStringLiteral("乙公司（新）"));
  EXPECT_EQ(column(QStringLiteral("PJ_Kehu_Gs"), QStringLiteral("公司名称"), a), QStringLiteral("甲公司"));
  EXPECT_TRUE(w.txtZX.at(0)->text().isEmpty()) << "emptied after a modify";
  // After a modify the boxes are emptied and CurrentId drops to 0, unlike the person list, which
  // keeps the saved texts.
  EXPECT_EQ(w.CurrentId, 0);
}

TEST_F(KhgsTest, CompanyBorrowersAndGuaranteeCompaniesAreNotDeleted) {
  const qint32 borrower = company(QStringLiteral("借款公司"), QStringLiteral("JKGS"));
  const qint32 guarantee = company(QStringLiteral("担保公司"), QStringLiteral("DBGS"));
  const qint32 free = company(QStringLiteral("空闲公司"), QStringLiteral("KXGS"));
  // The company loan has the person list 0 and a company guarantee list wrapped in commas, so the
  // guarantee company is found despite the empty elements.
  loan(QStringLiteral("企业"), borrower, QStringLiteral("0"), QStringLiteral(",%1,").arg(guarantee));
  // A person loan whose borrower key and list both equal the free company's key must not protect
  // the company.
  loan(QStringLiteral("个人"), free, QStringLiteral("%1").arg(free));  // a person's key, a person's list
  EXPECT_TRUE(PartyHasBusiness(PartyKind::Company, borrower));
  EXPECT_TRUE(PartyHasBusiness(PartyKind::Company, guarantee));
  EXPECT_FALSE(PartyHasBusiness(PartyKind::Company, free));

  Loaded<frmKhgs> w;
  option(w, PartyListBase::optDelete);
  responder_.answer(Mb::Yes);
  w.Fg->setRow(rowOf(w, guarantee));
  confirm(w);
  EXPECT_TRUE(responder_.saw(QStringLiteral("该客户已发生业务，程序拒绝删除！")));
  responder_.answer(Mb::Yes);
  // The free company is deleted. The borrower was never selected and stays, leaving the two
  // protected companies.
  w.Fg->setRow(rowOf(w, free));
  confirm(w);
  EXPECT_EQ(listed(w), (QList<qint32>{borrower, guarantee}));
}

// ---- investors

class TzrTest : public PartyFixture {};

TEST_F(TzrTest, AddKeepsTheSavedValuesAndModifySavesTheLoadedInvestor) {
  const qint32 other = investor(QStringLiteral("钱七"), QStringLiteral("QQ"));
  Loaded<frmTzr> w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("投资人"));
  option(w, PartyListBase::optAdd);
  // The bank account keeps its blanks, so the investor list does not filter that box.
  type(w, {{0, "孙八"}, {4, "110101199001010022"}, {7, "6222 0200 0000 0009"}});
  w.Combo1->setCurrentText(QStringLiteral("未知"));
  confirm(w);
  const qint32 id = Db().scalar(QStringLiteral("select max(编号) from PJ_Gd")).toInt();
  // The mnemonic is built from the initials of 孙八.
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("助记符"), id), QStringLiteral("SB"));
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("性别"), id), QStringLiteral("未知"));
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("银行账号"), id), QStringLiteral("6222 0200 0000 0009"));
  // The investor list keeps 新增, the open frame and the saved texts after an add.
  EXPECT_TRUE(w.optGn[PartyListBase::optAdd]->isChecked());
  EXPECT_TRUE(w.Frame3->isEnabled());
  EXPECT_EQ(w.txtZX.at(0)->text(), QStringLiteral("孙八")) << "the boxes keep the saved values";

  // Modify the new investor after a search has left only the other one in the grid.
  option(w, PartyListBase::optModify);
  clickRow(w, id);
  EXPECT_EQ(w.txtZX.at(7)->text(), QStringLiteral("6222 0200 0000 0009"));
  EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("未知"));
  w.txtZX.at(8)->setText(QStringLiteral("老客户"));
  // The search leaves only the other investor in the grid, yet confirm below must write to the
  // investor loaded by the click.
  w.txtCzxx->setText(QStringLiteral("QQ"));
  ASSERT_EQ(listed(w), QList<qint32>{other});
  confirm(w);
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("备注"), id), QStringLiteral("老客户"));
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("备注"), other), QString());
  // The other investor's 身份证号 is still the value the helper stored, so none of the loaded
  // investor's boxes were written there.
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("身份证号"), other), QStringLiteral("110101198001010011"));
}

TEST_F(TzrTest, RequiredCaptionsDifferBetweenAddAndModify) {
  const qint32 id = investor(QStringLiteral("周九"), QStringLiteral("ZJ"));
  Loaded<frmTzr> w;
  // Under 新增 the refusals name the field without a colon. Under 修改 below they use the label with
  // its colon. The four texts are checked together at the end.
  option(w, PartyListBase::optAdd);
  w.txtZX.at(0)->clear();
  confirm(w);
  w.txtZX.at(0)->setText(QStringLiteral("吴十"));
  w.txtZX.at(4)->clear();
  confirm(w);
  option(w, PartyListBase::optModify);
  clickRow(w, id);
  w.txtZX.at(0)->clear();
  confirm(w);
  w.txtZX.at(0)->setText(QStringLiteral("周九"));
  w.txtZX.at(4)->clear();
  confirm(w);
  EXPECT_EQ(responder_.texts(), (QStringList{"姓名不能为空！", "身份证号不能为空！", "姓名：不能为空！", "身份证号：不能为空！"}));
  // The last refused box, 身份证号, carries the mark.
  EXPECT_TRUE(marked(w.txtZX.at(4)));
  EXPECT_EQ(count(QStringLiteral("PJ_Gd")), 1);
  // Neither refused modify touched the stored 身份证号.
  EXPECT_EQ(column(QStringLiteral("PJ_Gd"), QStringLiteral("身份证号"), id), QStringLiteral("110101198001010011"));
}

TEST_F(TzrTest, MnemonicAlwaysShowsTheInitialsOfTheName) {
  const qint32 id = investor(QStringLiteral("郑十一"), QStringLiteral("OLD"));
  Loaded<frmTzr> w;
  option(w, PartyListBase::optModify);
  clickRow(w, id);
  // The mnemonic box shows the name's initials, not the stored OLD.
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("ZSY")) << "the initials, not the stored mnemonic";
  // Typing into the mnemonic box changes nothing. It only follows the name.
  QTest::keyClicks(w.txtZX.at(1), QStringLiteral("X"));
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("ZSY"));
  w.txtZX.at(0)->setText(QStringLiteral("王二"));
  EXPECT_EQ(w.txtZX.at(1)->text(), QStringLiteral("WE"));
}

TEST_F(TzrTest, InvestorsAreGuardedByKeyNotByName) {
  const qint32 funded = investor(QStringLiteral("O'Hara"), QStringLiteral("OHARA"));
  const qint32 namesake = investor(QStringLiteral("同名"), QStringLiteral("TM"));
  // The financing row names the investor differently, yet its key still protects the investor.
  financing(funded, QStringLiteral("旧名字"));     // renamed since: still protected
  // This financing row carries the namesake's name under another key, so the namesake stays
  // deletable.
  financing(namesake + 100, QStringLiteral("同名"));  // someone else of the same name
  Loaded<frmTzr> w;
  option(w, PartyListBase::optDelete);
  responder_.answer(Mb::Yes);
  w.Fg->setRow(rowOf(w, funded));
  confirm(w);
  // The question shows the name with its quote intact.
  EXPECT_TRUE(responder_.messages.front().text.contains(QStringLiteral("O'Hara")));
  EXPECT_TRUE(responder_.saw(QStringLiteral("该客户已发生业务，程序拒绝删除！")));
  responder_.answer(Mb::Yes);
  w.Fg->setRow(rowOf(w, namesake));
  confirm(w);
  EXPECT_EQ(listed(w), QList<qint32>{funded});
}

// ---- what the three lists share

class AllListsTest : public PartyFixture {};

TEST_F(AllListsTest, ImportOpensTheImportWindowForTheListsKindAndShowsTheNewRows) {
  frmKhgr persons;
  frmKhgs companies;
  frmTzr investors;
  // Each window is paired with the table its import writes to, and the windows are loaded with
  // Form_Load rather than through Loaded.
  const std::pair<PartyListBase*, QString> lists[] = {
      {&persons, QStringLiteral("PJ_Kehu")}, {&companies, QStringLiteral("PJ_Kehu_Gs")}, {&investors, QStringLiteral("PJ_Gd")}};
  QList<int> kinds;
  for (const auto& [w, table] : lists) {
    w->Form_Load();
    // The table is copied into the capture because a structured binding cannot be captured by a
    // lambda before C++20.
    modal_.handlers.push_back([&kinds, table = table](QDialog* d) {
      auto* import = qobject_cast<frmDrExcel*>(d);
      EXPECT_NE(import, nullptr);
      if (import) kinds << import->TargetKind;
      // The handler appends one row, as an import would, so the list must reload to show it.
      Db().Execute(QStringLiteral("insert into %1 (助记符) values ('NEW')").arg(table));  // what the import appends
      return 0;
    });
    w->eCmdzx_Click(PartyListBase::cmdImport);
    // After the import dialog closes, each list shows the single appended row.
    EXPECT_EQ(listed(*w).size(), 1) << table.toStdString();
  }
  // The import window gets a different TargetKind for each list, in the order the lists ran.
  EXPECT_EQ(kinds, (QList<int>{4, 5, 6}));
}

TEST_F(AllListsTest, PrintShowsEachListUnderTheCompanyName) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  person(QStringLiteral("张三"), QStringLiteral("ZS"));
  company(QStringLiteral("金陵建设"), QStringLiteral("JLJS"));
  investor(QStringLiteral("冯十二"), QStringLiteral("FSE"));
  frmKhgr persons;
  frmKhgs companies;
  frmTzr investors;
  // Each entry holds the window, the title expected after the heading, and a party name that must
  // appear in the printout.
  const std::tuple<PartyListBase*, QString, QString> lists[] = {
      {&persons, QStringLiteral("客户列表"), QStringLiteral("张三")},
      {&companies, QStringLiteral("客户列表"), QStringLiteral("金陵建设")},
      {&investors, QStringLiteral("投资人列表"), QStringLiteral("冯十二")}};
  for (const auto& [w, title, name] : lists) {
    w->Form_Load();
    // Each PDF is named after the window's objectName in the test's temporary folder.
    const QString text = printedText(*w, modal_, dir_.filePath(w->objectName() + QStringLiteral(".pdf")));
    // The person and company lists share one title. The heading text is followed directly by the
    // title, with nothing between.
    EXPECT_TRUE(text.contains(QStringLiteral("示范借贷有限公司") + title)) << text.toStdString();
    EXPECT_TRUE(text.contains(name)) << text.toStdString();
  }
}

}  // namespace
