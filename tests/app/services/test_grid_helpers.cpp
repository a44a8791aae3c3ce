// The list helpers on the shipped database: filling grids with grouped headers, totals rows, the
// data-row test, name/value lists, combos, the department scope and the Excel export.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableView>

#include <cstring>

#include "TestSupport.h"
#include "app/data/ConnectionSettings.h"
#include "app/data/DataAccess.h"
#include "app/services/GridHelpers.h"
#include "app/services/LoginState.h"
#include "platform/Grid.h"

namespace {
// unzip -p writes the named member of the workbook to standard output, so the tests can search the
// sheet XML without extracting files to disk.
QString unzipMember(const QString& xlsx, const QString& member) {
  return ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
}

// Each test works on the table 测试清单 created in SetUp, so the row counts and sums in the assertions
// come only from the rows that test adds.
class GridHelpersTest : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    Db().Execute(QStringLiteral("create table 测试清单 (编号 integer primary key, 客户 text, 单号 text, 状态 text, "
                                "本金 real, 利息 real, 应还本金 real, 应还利息 real, 备注 text)"));
  }
  void addRow(const QString& name, const QString& state, const QVariant& principal, const QVariant& interest,
              const QVariant& due = 0.0, const QString& note = QString()) {
    // 单号 is numbered from rows_ as D1, D2, ... in insertion order, which later queries select by;
    // 应还利息 is always 0.0, and the amounts are QVariants so a test can store text or NULL in a
    // number column.
    Db().Execute(QStringLiteral("insert into 测试清单 (客户, 单号, 状态, 本金, 利息, 应还本金, 应还利息, 备注) values (?,?,?,?,?,?,?,?)"),
                 {name, QStringLiteral("D%1").arg(++rows_), state, principal, interest, due, 0.0, note});
  }
  // Eight columns: 0 客户 ... 5 应还本金, 6 应还利息, 7 备注.
  void load(bool twoRows, const QString& groups) {
    // LoadGridFromQuery takes its SQL from gCurrentSql, so the global must be set first; ordering
    // by 编号 keeps the data rows in insertion order.
    gCurrentSql = QStringLiteral("select 客户, 单号, 状态, 本金, 利息, 应还本金, 应还利息, 备注 from 测试清单 order by 编号");
    LoadGridFromQuery(&grid_, twoRows, groups);
  }
  Grid grid_;
  // rows_ only grows, so each row added in a test gets a distinct 单号.
  int rows_ = 0;
};
}  // namespace

TEST_F(GridHelpersTest, TwoHeaderRowsGroupTheNamedColumnsAndMergeTheOthersDown) {
  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1000.0, 10.0);
  addRow(QStringLiteral("李四"), QStringLiteral("已还"), 2000.0, 20.0);
  // Each item of the group list is column@caption; naming columns 5, 6 and 7 under one caption
  // puts 应还 once over all three, merged across row 0, while row 1 keeps each column's own field
  // name.
  load(true, QStringLiteral("5@应还,6@应还,7@应还"));
  ASSERT_TRUE(responder_.messages.empty()) << responder_.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(grid_.fixedRows(), 2);
  EXPECT_EQ(grid_.cols(), 8);
  // Two header rows plus two data rows: rows() counts the header rows too.
  EXPECT_EQ(grid_.rows(), 4);
  EXPECT_EQ(grid_.row(), 2) << "the first data row is current after a fill";
  for (int c = 5; c <= 7; ++c) {
    EXPECT_EQ(grid_.textMatrix(0, c), QStringLiteral("应还"));
    EXPECT_EQ(grid_.mergedRange(0, c), (Grid::CellRange{0, 5, 0, 7})) << c;
  }
  EXPECT_EQ(grid_.textMatrix(1, 5), QStringLiteral("应还本金"));
  EXPECT_EQ(grid_.textMatrix(1, 7), QStringLiteral("备注"));
  for (int c = 0; c <= 4; ++c) {
    EXPECT_EQ(grid_.textMatrix(0, c), grid_.textMatrix(1, c));
    // Ungrouped columns repeat their field name in both header rows and merge downward, so the
    // caption shows once over rows 0 and 1.
    EXPECT_EQ(grid_.mergedRange(1, c), (Grid::CellRange{0, c, 1, c})) << c;
  }
  EXPECT_EQ(grid_.textMatrix(2, 0), QStringLiteral("张三"));
  EXPECT_EQ(grid_.value(3, 3).toDouble(), 2000.0);
  EXPECT_TRUE(gMainRecordset.isOpen()) << "the fill leaves the recordset to its caller";
  EXPECT_EQ(grid_.gridColor(), VbColor(0x87A242));

  // Two groups side by side stay apart.
  load(true, QStringLiteral("3@甲组,4@乙组"));
  // Adjacent columns with different group captions are each merged only with themselves, so two
  // groups never join into one cell.
  EXPECT_EQ(grid_.mergedRange(0, 3), (Grid::CellRange{0, 3, 0, 3}));
  EXPECT_EQ(grid_.mergedRange(0, 4), (Grid::CellRange{0, 4, 0, 4}));
  EXPECT_EQ(grid_.textMatrix(0, 4), QStringLiteral("乙组"));
  EXPECT_EQ(grid_.textMatrix(1, 4), QStringLiteral("利息"));

  // Without two header rows the group list is not used and the field names sit in the single fixed
  // row.
  load(false, QString());
  EXPECT_EQ(grid_.fixedRows(), 1);
  EXPECT_EQ(grid_.textMatrix(0, 5), QStringLiteral("应还本金"));
}

TEST_F(GridHelpersTest, AColumnEveryGroupNamesKeepsItsOwnCaptionAndNoGroupsMergeEveryColumnDown) {
  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1000.0, 10.0);
  struct Case {
    const char* groups;
    int groupedColumn;  // -1: none
    const char* caption;
  };
  // Naming column 5 twice leaves the later caption 乙 on top; an empty list groups nothing; a
  // single item groups only its column.
  const Case cases[] = {{"5@甲,5@乙", 5, "乙"}, {"", -1, ""}, {"6@丙", 6, "丙"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.groups);
    load(true, QString::fromUtf8(k.groups));
    ASSERT_TRUE(responder_.messages.empty()) << responder_.texts().join(QLatin1Char('|')).toStdString();
    for (int c = 0; c < grid_.cols(); ++c) {
      // A grouped column shows its group caption in row 0 and its own field name in row 1, so the
      // two differ; every other column repeats its name.
      if (c == k.groupedColumn) {
        EXPECT_EQ(grid_.textMatrix(0, c), QString::fromUtf8(k.caption));
        EXPECT_NE(grid_.textMatrix(1, c), grid_.textMatrix(0, c));
      } else {
        EXPECT_EQ(grid_.textMatrix(0, c), grid_.textMatrix(1, c)) << c;
      }
      // Only a column that every group names stays unmerged.
      EXPECT_EQ(grid_.mergeCol(c), c != k.groupedColumn) << c;
      // A grouped column's row-1 cell merges only with itself, since its two header cells hold
      // different texts; the others span rows 0 to 1.
      const Grid::CellRange expected = c == k.groupedColumn ? Grid::CellRange{1, c, 1, c} : Grid::CellRange{0, c, 1, c};
      EXPECT_EQ(grid_.mergedRange(1, c), expected) << c;
    }
  }
}

TEST_F(GridHelpersTest, ABadHeaderItemIsReportedAndTheDataStays) {
  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1000.0, 10.0);
  // One item lacks the @ separator and the other names a column that isn't a number; each is
  // reported once as a critical program error.
  for (const char* groups : {"5应还", "x@应还"}) {
    responder_.clear();
    load(true, QString::fromUtf8(groups));
    ASSERT_EQ(responder_.messages.size(), 1u) << groups;
    EXPECT_TRUE(responder_.messages[0].text.contains(QStringLiteral("程序出现异常！")));
    EXPECT_EQ(responder_.messages[0].style, Mb::Critical);
    EXPECT_EQ(grid_.textMatrix(2, 0), QStringLiteral("张三"));
    // The data is loaded before the header fails, and the failed grouping leaves column 5 merged
    // down like an ungrouped column.
    EXPECT_EQ(grid_.mergedRange(0, 5), (Grid::CellRange{0, 5, 1, 5})) << "captions still show once";
  }
}

TEST_F(GridHelpersTest, TotalsRowCountsSumsLeadingNumbersAndPaintsFlaggedRows) {
  addRow(QStringLiteral("甲"), QStringLiteral("支出"), 10.5, 1.0, 0.0, QStringLiteral("7.5元"));
  addRow(QStringLiteral("乙"), QStringLiteral("收入"), QStringLiteral("abc"), 2.0);
  addRow(QStringLiteral("丙"), QStringLiteral("支出"), 2.0, 0.25);
  load(false, QString());
  // As used here: sum columns 3, 4 and 7, the text 合计 (the row still reads 记录：3 in mode 1), first
  // row 0 for all data rows, 350 twips of row height, and flag column 2 whose text 支出 paints a row
  // red.
  AddGridTotalRowEx(&grid_, QStringLiteral("3,4,7"), QStringLiteral("合计"), 0, 350, 2, QStringLiteral("支出"), 1);
  ASSERT_TRUE(responder_.messages.empty()) << responder_.texts().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(grid_.rows(), 5);
  const int t = 4;
  EXPECT_EQ(grid_.textMatrix(t, 0), QStringLiteral("记录：3"));
  // A cell whose text doesn't start with a number adds 0: 10.5 + 0 + 2 = 12.5.
  EXPECT_EQ(grid_.textMatrix(t, 3), QStringLiteral("12.5")) << "10.5 + abc + 2";
  EXPECT_EQ(grid_.textMatrix(t, 4), QStringLiteral("3.25"));
  // Only the leading number of a text is summed: 7.5元 counts 7.5, and the two empty notes add
  // nothing.
  EXPECT_EQ(grid_.textMatrix(t, 7), QStringLiteral("7.5"));
  EXPECT_EQ(grid_.textMatrix(t, 1), QString());
  EXPECT_TRUE(grid_.isTotalsRow(t));
  for (int c = 0; c < grid_.cols(); ++c) EXPECT_EQ(grid_.cellForeColor(t, c), QColor(Qt::red)) << c;
  // Rows 1 (甲) and 3 (丙) hold 支出 in column 2 and turn red in every column; row 2 holds 收入 and
  // stays black.
  EXPECT_EQ(grid_.cellForeColor(1, 0), QColor(Qt::red)) << "flag column 2 holds 支出";
  EXPECT_EQ(grid_.cellForeColor(1, 7), QColor(Qt::red));
  EXPECT_EQ(grid_.cellForeColor(2, 0), QColor(Qt::black));
  EXPECT_EQ(grid_.cellForeColor(3, 5), QColor(Qt::red));
  // Heights are kept in whole pixels at 15 twips each: 350 / 15 is 23.3, which becomes 23 pixels
  // and reads back as 23 × 15 = 345.
  EXPECT_EQ(grid_.rowHeight(1), 345) << "350 twips, whole pixels";
  EXPECT_EQ(grid_.rowHeight(3), 345);

  // A format set afterwards shows the sum like the column.
  grid_.setColFormat(3, QStringLiteral("Currency"));
  // The totals cell holds the number 12.5, not fixed text, so a Currency format set after the row
  // was added shows it with two decimals.
  EXPECT_EQ(grid_.displayText(t, 3), QStringLiteral("12.50"));
}

TEST_F(GridHelpersTest, TotalsRowLabelsOfBothModesAndOfThePlanGrids) {
  addRow(QStringLiteral("甲"), QStringLiteral("未还"), 100.0, 1.0);
  addRow(QStringLiteral("乙"), QStringLiteral("未还"), 200.0, 2.0);
  load(false, QString());
  // Mode 0 labels the row 合计(记录数：N) and merges the label over columns 0 and 1; height 0 leaves the
  // rows at the 300 the fill gave them.
  AddGridTotalRowEx(&grid_, QStringLiteral("3"), QString(), 0, 0, 0, QString(), 0);
  EXPECT_EQ(grid_.textMatrix(3, 0), QStringLiteral("合计(记录数：2)"));
  EXPECT_EQ(grid_.mergedRange(3, 1), (Grid::CellRange{3, 0, 3, 1})) << "the label spans columns 0 and 1";
  EXPECT_EQ(grid_.textMatrix(3, 3), QStringLiteral("300"));
  EXPECT_EQ(grid_.rowHeight(1), 300);

  load(false, QString());
  // First row 2 skips row 1 (甲, 100), so only 乙 is counted: 1 record, sum 200.
  AddGridTotalRowEx(&grid_, QStringLiteral("3,4"), QString(), 2, 0, 0, QString(), 1);
  EXPECT_EQ(grid_.textMatrix(3, 0), QStringLiteral("记录：1")) << "totals start at the given first row";
  EXPECT_EQ(grid_.textMatrix(3, 3), QStringLiteral("200"));

  load(false, QString());
  // With sums asked for, the third argument doesn't reach the label: both cells 0 and 1 hold the
  // mode-0 label, rows become 345, and the whole totals row is red, summed columns or not.
  AddGridTotalRow(&grid_, QStringLiteral("3,4"), QStringLiteral("无用"), 0);
  EXPECT_EQ(grid_.textMatrix(3, 0), QStringLiteral("合计(记录数：2)"));
  EXPECT_EQ(grid_.textMatrix(3, 1), QStringLiteral("合计(记录数：2)"));
  EXPECT_EQ(grid_.textMatrix(3, 4), QStringLiteral("3"));
  EXPECT_EQ(grid_.rowHeight(2), 345);
  EXPECT_EQ(grid_.cellForeColor(3, 6), QColor(Qt::red));

  load(false, QString());
  // A column list of "0" sums nothing: the text becomes a prefix, 短信记录数：2 fills every cell and is
  // merged across all eight columns, and row heights are left alone.
  AddGridTotalRow(&grid_, QStringLiteral("0"), QStringLiteral("短信"), 0);
  for (int c = 0; c < grid_.cols(); ++c) EXPECT_EQ(grid_.textMatrix(3, c), QStringLiteral("短信记录数：2"));
  EXPECT_EQ(grid_.mergedRange(3, 4), (Grid::CellRange{3, 0, 3, 7}));
  EXPECT_EQ(grid_.rowHeight(1), 300) << "no sums, no height";

  // A grid with two header rows never totals its second header row.
  load(true, QStringLiteral("3@金额,4@金额"));
  // The totals row lands at row 4 after two header rows and two data rows, and its count is 2: the
  // second header row is never taken for data.
  AddGridTotalRow(&grid_, QStringLiteral("3"), QString(), 0);
  EXPECT_EQ(grid_.textMatrix(4, 0), QStringLiteral("合计(记录数：2)"));
  EXPECT_EQ(grid_.textMatrix(4, 3), QStringLiteral("300"));
}

TEST_F(GridHelpersTest, DataRowTestRejectsHeadersTotalsAndEmptyRowsWhateverTheLabel) {
  addRow(QStringLiteral("甲"), QStringLiteral("未还"), 100.0, 1.0);
  addRow(QStringLiteral("乙"), QStringLiteral("未还"), 200.0, 2.0);
  for (int mode : {0, 1}) {
    // Grouping column 3 makes two header rows, so the first data row is 2 and the totals row is 4
    // in both label modes.
    load(true, QStringLiteral("3@金额"));
    grid_.setRow(2);
    EXPECT_TRUE(IsGridDataRow(&grid_));
    AddGridTotalRowEx(&grid_, QStringLiteral("3"), QString(), 0, 0, 0, QString(), mode);
    grid_.setRow(4);
    EXPECT_FALSE(IsGridDataRow(&grid_)) << "label mode " << mode << ": " << grid_.textMatrix(4, 0).toStdString();
  }
  load(false, QString());
  AddGridTotalRow(&grid_, QStringLiteral("3"), QString(), 0);
  grid_.setRow(3);
  EXPECT_FALSE(IsGridDataRow(&grid_));
  // The mark decides, not the caption: a totals row with any label is no data row.
  grid_.setTextMatrix(3, 0, QStringLiteral("总计"));
  // Renaming the label doesn't matter while the totals mark set by the totals call is on; clearing
  // the mark below makes the same row a data row again.
  EXPECT_FALSE(IsGridDataRow(&grid_));
  grid_.setTotalsRow(3, false);
  EXPECT_TRUE(IsGridDataRow(&grid_));
  // Captions of hand-made totals still count.
  grid_.setTextMatrix(3, 0, QStringLiteral("合计：5"));
  // With the mark cleared the first cell's text is tested instead: a 合计 caption is refused, and so
  // is an empty first cell below.
  EXPECT_FALSE(IsGridDataRow(&grid_));
  grid_.setTextMatrix(3, 0, QString());
  EXPECT_FALSE(IsGridDataRow(&grid_)) << "an empty first cell";
  // Row 0 is a header row, so no data row is current.
  grid_.setRow(0);
  EXPECT_FALSE(IsGridDataRow(&grid_)) << "no current data row";
}

TEST_F(GridHelpersTest, EmptyResultGetsNoTotalsButExportsAndAnEmptySumListIsRefused) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("unzip")));
  load(true, QStringLiteral("5@应还,6@应还"));
  EXPECT_EQ(grid_.rows(), 2);
  // With no data rows neither totals call adds a row or a message: rows() stays at the two header
  // rows.
  AddGridTotalRowEx(&grid_, QStringLiteral("3"), QString(), 0, 0, 0, QString(), 1);
  AddGridTotalRow(&grid_, QStringLiteral("3"), QString(), 0);
  EXPECT_EQ(grid_.rows(), 2);
  EXPECT_FALSE(IsGridDataRow(&grid_));
  EXPECT_TRUE(responder_.messages.empty());

  // An empty sum list is an argument error, reported once per call, unlike "0", which asks for a
  // count only.
  AddGridTotalRowEx(&grid_, QString(), QString(), 0, 0, 0, QString(), 1);
  AddGridTotalRow(&grid_, QString(), QString(), 0);
  ASSERT_EQ(responder_.messages.size(), 2u);
  EXPECT_EQ(responder_.messages[0].text, QStringLiteral("参数错误！"));
  EXPECT_EQ(responder_.messages[0].style, Mb::Critical);
  EXPECT_EQ(responder_.messages[1].text, QStringLiteral("参数错误！"));

  responder_.clear();
  // The export takes nullptr as its last argument, and a grid with only header rows still exports:
  // its captions reach the workbook's shared strings.
  const QString path = ExportGridToExcel(&grid_, QStringLiteral("空表"), nullptr);
  ASSERT_FALSE(path.isEmpty()) << responder_.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(unzipMember(path, QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("应还本金")));
}

TEST_F(GridHelpersTest, ExportWritesTheWorkbookAsksAndOpensOnYes) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("unzip")));
  // The fixed clock gives the file name its 14-digit stamp, here 20240305070809.
  setNow(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1000.0, 10.0);
  addRow(QStringLiteral("李四"), QStringLiteral("已还"), 2000.0, 20.0);
  load(true, QStringLiteral("5@应还,6@应还"));
  AddGridTotalRowEx(&grid_, QStringLiteral("3"), QString(), 0, 0, 0, QString(), 1);
  // Removing the reports folder first makes the export create it; QDir::rmdir does nothing if the
  // folder holds files.
  QDir(appDir()).rmdir(QStringLiteral("报表"));
  QStringList opened;
  // The handler records each path instead of opening it and reports success.
  SetOpenFileHandler([&](const QString& p) {
    opened << p;
    return true;
  });

  const QString path = ExportGridToExcel(&grid_, QStringLiteral("客户列表"), nullptr);
  EXPECT_EQ(path, appDir() + QStringLiteral("报表/客户列表20240305070809.xlsx"));
  ASSERT_TRUE(QFileInfo::exists(path));
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_EQ(responder_.messages[0].text,
            QStringLiteral("数据导出成功，格式为Excel，地址：\r\n") + path + QStringLiteral("\r\n现在是否打开？"));
  EXPECT_EQ(responder_.messages[0].title, QStringLiteral("导出数据生成EXCEL"));
  EXPECT_EQ(responder_.messages[0].style, 36);
  // The responder answers No unless told otherwise, so the file is written but not opened.
  EXPECT_EQ(gAnswer, Mb::No);
  EXPECT_TRUE(opened.isEmpty());

  const QString strings = unzipMember(path, QStringLiteral("xl/sharedStrings.xml"));
  const QString sheet = unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
  for (const char* s : {"客户", "应还", "应还本金", "应还利息", "张三", "李四", "D2", "2000", "记录：2", "3000"})
    EXPECT_TRUE(strings.contains(QString::fromUtf8(s))) << s;
  // Excel cell names are letters and 1-based rows: grid columns 5 and 6 of header row 0 become
  // F1:G1, and column 0 merged over both header rows becomes A1:A2.
  EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"F1:G1\"/>"))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:A2\"/>")));
  EXPECT_EQ(grid_.cellBackColor(2, 3), QColor(Qt::white));

  // The same second again: a new file, the first one kept; Yes opens it.
  responder_.answer(Mb::Yes);
  // A second export within the same second can't reuse the stamped name, so it gets another path
  // and leaves the first file; answering Yes hands only the new path to the handler.
  const QString second = ExportGridToExcel(&grid_, QStringLiteral("客户列表"), nullptr);
  EXPECT_NE(second, path);
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(gAnswer, Mb::Yes);
  EXPECT_EQ(opened, QStringList{second});

  // A title never leads out of the reports folder.
  const QString odd = ExportGridToExcel(&grid_, QStringLiteral("../甲/乙"), nullptr);
  // Path parts in the title are not followed: the file still lands in the reports folder.
  EXPECT_EQ(QFileInfo(odd).absolutePath(), QFileInfo(path).absolutePath());
}

TEST_F(GridHelpersTest, AnExportThatCannotBeWrittenIsReportedWithoutAQuestion) {
  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1000.0, 10.0);
  load(false, QString());
  QDir(appDir()).rmdir(QStringLiteral("报表"));
  // A plain file takes the folder's name, so the folder can't be made and writing fails with
  // ENOTDIR.
  ASSERT_TRUE(WriteFile(appDir() + QStringLiteral("报表"), {}));
  EXPECT_EQ(ExportGridToExcel(&grid_, QStringLiteral("客户列表"), nullptr), QString());
  ASSERT_EQ(responder_.messages.size(), 1u);
  // The file's failure in the system's words, never as a fault of the program.
  const QRegularExpression sentence(QStringLiteral("^无法写入文件：") + QRegularExpression::escape(appDir() + QStringLiteral("报表/客户列表")) +
                                    QStringLiteral("[0-9]{14}\\.xlsx$"));
  // The message names the full target path, stamp included, while the system's reason goes to the
  // details and not into the text.
  EXPECT_TRUE(sentence.match(responder_.messages[0].text).hasMatch()) << responder_.messages[0].text.toStdString();
  EXPECT_EQ(responder_.messages[0].details, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
}

TEST_F(GridHelpersTest, NameValueListShowsTheFirstRecordAndClosesTheQuery) {
  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1000.0, QVariant());
  addRow(QStringLiteral("李四"), QStringLiteral("已还"), 2000.0, 20.0);
  // Each selected field becomes one row of name and value taken from the first matching record;
  // the D1 row's NULL interest shows as a single space.
  ShowRecordAsNameValueGrid(&grid_, QStringLiteral("select 客户, 本金, 利息 from 测试清单 where 单号=?"), 0, {QStringLiteral("D1")});
  ASSERT_TRUE(responder_.messages.empty()) << responder_.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(grid_.fixedRows(), 0);
  EXPECT_EQ(grid_.rows(), 3);
  EXPECT_EQ(grid_.cols(), 2);
  EXPECT_EQ(grid_.rowTexts(0), (QStringList{QStringLiteral("客户"), QStringLiteral("张三")}));
  EXPECT_EQ(grid_.textMatrix(1, 1), QStringLiteral("1000"));
  EXPECT_EQ(grid_.textMatrix(2, 1), QStringLiteral(" ")) << "a null value shows a blank";
  EXPECT_EQ(grid_.cellBackColor(1, 0), VbColor(0xF7F4EA));
  EXPECT_EQ(grid_.cellBackColor(1, 1), QColor(Qt::white));
  // Widths are in twips: 1995 is 133 pixels at 15 twips each.
  EXPECT_EQ(grid_.colWidth(0), 1995);
  EXPECT_EQ(grid_.rowHeight(2), 300);
  // This helper opens and closes gMainRecordset itself, unlike the grid fill above.
  EXPECT_FALSE(gMainRecordset.isOpen());

  // A query that finds nothing still lists every field name with blank values, and the given
  // height of 450 is applied to the rows.
  ShowRecordAsNameValueGrid(&grid_, QStringLiteral("select 客户, 本金 from 测试清单 where 单号='none'"), 450);
  EXPECT_TRUE(responder_.messages.empty()) << "no record: blanks, no error";
  EXPECT_EQ(grid_.rows(), 2);
  EXPECT_EQ(grid_.textMatrix(0, 1), QStringLiteral(" "));
  EXPECT_EQ(grid_.rowHeight(1), 450);
}

TEST_F(GridHelpersTest, CombosAndListsFillFromQueries) {
  QComboBox combo;
  gCurrentSql = QStringLiteral("select 客户 from 测试清单");
  // The leading text is added before the query's rows; with no rows nothing is selected, while
  // with rows the leading text becomes current.
  FillComboFromQuery(&combo, QStringLiteral("全部"));
  EXPECT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.currentIndex(), -1) << "an empty query selects nothing";

  addRow(QStringLiteral("张三"), QStringLiteral("未还"), 1.0, 1.0);
  addRow(QStringLiteral("李四"), QStringLiteral("未还"), 1.0, 1.0);
  gCurrentSql = QStringLiteral("select 客户 from 测试清单 order by 编号");
  FillComboFromQuery(&combo, QStringLiteral("全部"));
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.currentText(), QStringLiteral("全部"));
  EXPECT_EQ(combo.itemText(2), QStringLiteral("李四"));

  // Items come from the shipped database by list name; an empty leading text adds no extra item,
  // so item 0 is the first 部门 entry.
  FillComboWithLookupItems(&combo, QStringLiteral("部门"), QString());
  ASSERT_GE(combo.count(), 1);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("综合部"));
  FillComboWithLookupItems(&combo, QStringLiteral("模块权限"), QStringLiteral("全部"));
  EXPECT_EQ(combo.count(), 27);
  EXPECT_EQ(combo.itemText(1), QStringLiteral("系统设置")) << "items in their order";
  // A name with quotes in it matches no list and leaves the combo empty, with no error shown.
  FillComboWithLookupItems(&combo, QStringLiteral("部门' or '1'='1"), QString());
  EXPECT_EQ(combo.count(), 0) << "the list name is a value, not SQL";
  EXPECT_TRUE(responder_.messages.empty());

  QListWidget list;
  gCurrentSql = QStringLiteral("select 单号 from 测试清单 order by 编号");
  FillListFromQuery(&list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(1)->text(), QStringLiteral("D2"));
}

TEST_F(GridHelpersTest, SelectingAComboTextNeverLandsOnAnotherItem) {
  QComboBox combo;
  combo.addItems({QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("男士")});
  SelectComboItemByText(&combo, QStringLiteral("女"));
  EXPECT_EQ(combo.currentIndex(), 1);
  SelectComboItemByText(&combo, QStringLiteral("男"));
  // 男 also starts 男士, yet the first exact match is taken.
  EXPECT_EQ(combo.currentIndex(), 0) << "exact match only";
  SelectComboItemByText(&combo, QString());
  EXPECT_EQ(combo.currentIndex(), 0);
  // A text not in the list is appended as a fourth item and selected, so a stored value still
  // shows.
  SelectComboItemByText(&combo, QStringLiteral("未知"));
  EXPECT_EQ(combo.currentText(), QStringLiteral("未知")) << "a stored text not in the list is kept";
  EXPECT_EQ(combo.count(), 4);
  EXPECT_TRUE(responder_.messages.empty());
}

TEST_F(GridHelpersTest, ScopeFilterBindsEveryValueAndIsEmptyForTheSuperAdministrator) {
  struct Case {
    int role;
    QString list, conjunction, sql;
    QVariantList values;
  };
  // Role 3 gets no filter and no values; for other roles each comma item is trimmed and bound in
  // order, and an empty list still binds one empty value, so the clause is never an empty in ().
  const Case cases[] = {
      {3, QStringLiteral("a,b"), QStringLiteral("and"), QString(), {}},
      {1, QStringLiteral("a, b"), QStringLiteral("and"), QStringLiteral(" and 部门 in (?,?) "), {QStringLiteral("a"), QStringLiteral("b")}},
      {1, QStringLiteral("综合部"), QStringLiteral("where"), QStringLiteral(" where 部门 in (?) "), {QStringLiteral("综合部")}},
      {1, QString(), QStringLiteral("and"), QStringLiteral(" and 部门 in (?) "), {QString()}},
  };
  for (const Case& c : cases) {
    gCurrentUserRole = c.role;
    // params already holds a value, so the test can see the new values appended after it, in the
    // order of their ? marks.
    QVariantList params = {QStringLiteral("before")};
    EXPECT_EQ(BuildScopeInFilter(c.list, QStringLiteral("部门"), c.conjunction, params), c.sql) << c.list.toStdString();
    EXPECT_EQ(params, QVariantList{QStringLiteral("before")} + c.values) << "values follow the ones already there";
  }

  // A quote inside a department name is a value, never SQL.
  gCurrentUserRole = 1;
  QVariantList params;
  // The list splits at the comma into O'Brien部 and ' or '1'='1, both bound as values; only the row
  // whose 状态 is O'Brien部 matches.
  const QString filter = BuildScopeInFilter(QStringLiteral("O'Brien部,' or '1'='1"), QStringLiteral("状态"), QStringLiteral("and"), params);
  addRow(QStringLiteral("甲"), QStringLiteral("O'Brien部"), 1.0, 1.0);
  addRow(QStringLiteral("乙"), QStringLiteral("未还"), 1.0, 1.0);
  EXPECT_EQ(Db().scalar(QStringLiteral("select count(*) from 测试清单 where 1=1") + filter, params).toInt(), 1);
}

// Widths fit the widest text of header, data and totals: equal totals side by side and totals longer
// than any amount stay whole; a 10,000-character name is capped at a third of the window (its whole
// text in the tip) and leaves the other captions on screen; a caption is never cut.
TEST_F(GridHelpersTest, ColumnsFitTheirTextsAndTotalsWhileOneLongNameIsCapped) {
  // The long name sits in the first data row; both amounts are 146334185, so the totals are
  // 292668370, wider in Currency format than any single amount.
  const QString longName(10000, QChar(u'名'));
  addRow(longName, QStringLiteral("未还"), 146334185.0, 146334185.0, 0.0, QStringLiteral("短"));
  addRow(QStringLiteral("乙"), QStringLiteral("未还"), 146334185.0, 146334185.0);
  QWidget window;
  window.resize(1200, 600);
  grid_.setParent(&window);
  load(false, QString());
  grid_.setColFormat(3, QStringLiteral("Currency"));
  AddGridTotalRowEx(&grid_, QStringLiteral("3,4"), QString(), 0, 0, 0, QString(), 0);
  const int totals = grid_.rows() - 1;
  ASSERT_EQ(grid_.displayText(totals, 3), QStringLiteral("292,668,370.00"));
  const QFontMetrics fm(grid_.table()->font());
  // Widths are in twips; dividing by 15 gives pixels to compare with the font's metrics.
  const auto px = [&](int col) { return grid_.colWidth(col) / 15; };
  for (int col : {3, 4})
    EXPECT_GT(px(col), fm.horizontalAdvance(grid_.displayText(totals, col))) << col << ": " << grid_.displayText(totals, col).toStdString();
  // The window is 1200 pixels wide, so column 0 may take at most 400.
  EXPECT_LE(px(0), 1200 / 3);
  EXPECT_GT(px(0), fm.horizontalAdvance(QStringLiteral("客户")));
  int all = 0;
  for (int c = 0; c < grid_.cols(); ++c) all += px(c);
  EXPECT_LT(all, 1200) << "every caption fits in the window";
  const QModelIndex cut = grid_.table()->model()->index(0, 0);
  // The capped cell keeps the whole 10,000-character text as its tooltip.
  EXPECT_EQ(cut.data(Qt::ToolTipRole).toString(), longName);
  EXPECT_FALSE(grid_.table()->model()->index(0, 7).data(Qt::ToolTipRole).isValid()) << "a column that fits has no tip";
  // Detach before the local window is destroyed: a Qt parent deletes its children, and grid_ is a
  // member of the fixture, not an object to delete.
  grid_.setParent(nullptr);
}
