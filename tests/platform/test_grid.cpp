// The list grid, its workbook export and the print document, without the database.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <set>

#include <cstring>

#include "TestSupport.h"
#include "platform/ExcelExport.h"
#include "platform/Grid.h"
#include "platform/PrintPreview.h"
#include "platform/SafeFiles.h"

namespace {
// A grid with two header rows: columns 0-1 alone, 2-3 under the group "应还".
void fillGroupedGrid(Grid& g, int dataRows) {
  // Two header rows come first, so the data rows filled by the load begin at row 2; the print test
  // relies on this when it expects its 100 rows to run from row 2 to row 101.
  g.setFixedRows(2);
  std::vector<QVariantList> rows;
  // Each row holds two texts, an amount and a whole number: for i = 1 the amount is 100.5 × 2 =
  // 201, which the workbook test expects to see as 201.00 once column 2 has the format 0.00.
  for (int i = 0; i < dataRows; ++i) rows.push_back({QStringLiteral("客户%1").arg(i), QStringLiteral("D%1").arg(i), 100.5 * (i + 1), i});
  g.loadData({QStringLiteral("客户名称"), QStringLiteral("单号"), QStringLiteral("应还本金"), QStringLiteral("应还利息")}, rows);
  // Row 0 of columns 2 and 3 gets one shared caption, and each column keeps its own caption in row
  // 1. Marking rows 0 and 1 lets equal neighbours in a header row merge. Marking columns 0 and 1
  // lets their captions merge down over both header rows, which is what mergedRange is checked
  // against.
  for (int i : {0, 1}) {
    g.setTextMatrix(0, 2 + i, QStringLiteral("应还"));
    g.setMergeRow(i, true);
    g.setMergeCol(i, true);
  }
}

// Runs unzip with -p, which writes the named member of the archive to standard output, and returns
// that output, so the tests can search the workbook's XML without extracting it.
QString unzipMember(const QString& xlsx, const QString& member) {
  return ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
}

// Hidden entries are listed too because work files are named with a leading dot; a listing that
// left them out could not show that none were left behind.
QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

// The document is started, filled and ended in that order on every use, so a second call on the
// same document, as after setLandscape, lays the grid out again.
void print(PrintDocument& doc, const Grid& g) { doc.startDoc(); doc.renderGrid(g); doc.endDoc(); }
}  // namespace

// Colour values are read with red in the low byte: 0x87A242 splits into red 0x42, green 0xA2 and
// blue 0x87, and 255 is pure red. The last value, as its message says, names the button-shadow
// system colour and is expected as gray 160.
TEST(GridTest, ColoursAreReadBlueGreenRed) {
  EXPECT_EQ(VbColor(255), QColor(255, 0, 0));
  EXPECT_EQ(VbColor(0x87A242), QColor(0x42, 0xA2, 0x87));
  EXPECT_EQ(VbColor(0xF7F4EA), QColor(0xEA, 0xF4, 0xF7));
  EXPECT_EQ(VbColor(0x80000010), QColor(160, 160, 160)) << "system colour: button shadow";
}

TEST(GridTest, LeadingNumbersAndColumnFormats) {
  // LeadingNumber reads only the number at the start of the text, after leading spaces: " 12.5元"
  // gives 12.5 and "-3." gives -3. In "1,234.5" the comma ends the number, so it gives 1. Empty
  // text, or text without a leading number, gives 0.
  const std::pair<QString, double> leading[] = {{QStringLiteral("10.5"), 10.5}, {QStringLiteral(" 12.5元"), 12.5}, {QStringLiteral("-3."), -3},
                                                 {QStringLiteral("abc"), 0}, {QStringLiteral("1,234.5"), 1}, {QString(), 0}};
  for (const auto& [text, n] : leading) EXPECT_EQ(LeadingNumber(text), n) << text.toStdString();
  // Currency adds thousands separators and two decimals, so -1234.005 is expected as -1,234.01; a
  // pattern such as 0.0000 fixes the decimals, rounding 0.12345 to 0.1235.
  const std::tuple<double, const char*, const char*> formats[] = {{1234567.5, "Currency", "1,234,567.50"}, {-1234.005, "Currency", "-1,234.01"},
                                                                  {999, "Currency", "999.00"}, {2, "0.00", "2.00"}, {0.12345, "0.0000", "0.1235"},
                                                                  {1234.5, "#,##0.0", "1,234.5"}};
  for (const auto& [v, format, shown] : formats) EXPECT_EQ(FormatNumber(v, QString::fromLatin1(format)), QString::fromLatin1(shown)) << v << " " << format;
}

TEST(GridTest, FormatsChangeWhatIsShownButNotTheValue) {
  Grid g;
  // With the default single header row the first data row is row 1: column 0 holds a number and
  // then a non-number text, and column 1 holds texts.
  g.loadData({QStringLiteral("金额"), QStringLiteral("备注")}, {{1234.5, QStringLiteral("12")}, {QStringLiteral("abc"), QStringLiteral("x")}});
  g.setColFormat(0, QStringLiteral("Currency"));
  g.setColFormat(1, QStringLiteral("0.00"));
  // displayText applies the column format, while textMatrix and value keep what was stored: 1234.5
  // is shown as 1,234.50 but still read back as 1234.5.
  EXPECT_EQ(g.displayText(1, 0), QStringLiteral("1,234.50"));
  EXPECT_EQ(g.textMatrix(1, 0), QStringLiteral("1234.5"));
  EXPECT_EQ(g.value(1, 0).toDouble(), 1234.5);
  EXPECT_EQ(g.displayText(1, 1), QStringLiteral("12.00")) << "a number stored as text is formatted too";
  EXPECT_EQ(g.displayText(2, 0), QStringLiteral("abc"));
  // number() goes through the leading-number rule, so the text "abc" gives 0 and the text "12"
  // gives 12.
  EXPECT_EQ(g.number(1, 0), 1234.5);
  EXPECT_EQ(g.number(2, 0), 0) << "text without a leading number";
  EXPECT_EQ(g.number(1, 1), 12) << "a number stored as text";
  // Alignment follows the stored value: the formatted number stands right, a plain text left.
  EXPECT_TRUE(g.cellAlignment(1, 0) & Qt::AlignRight);
  EXPECT_TRUE(g.cellAlignment(2, 1) & Qt::AlignLeft);
  // Colours leave values alone: a formatted amount stays a number, shown on the right.
  g.setCellBackColor(1, 0, 2, 1, Qt::white);
  g.setRowForeColor(1, Qt::red);
  // Neither the row colour nor the range colour changes the stored type, the shown text or the
  // alignment.
  EXPECT_EQ(g.value(1, 0).typeId(), QMetaType::Double);
  EXPECT_EQ(g.displayText(1, 0), QStringLiteral("1,234.50"));
  EXPECT_TRUE(g.cellAlignment(1, 0) & Qt::AlignRight);
  // An empty format string removes the column's format, so the stored number is shown unformatted
  // again.
  g.setColFormat(0, QString());
  EXPECT_EQ(g.displayText(1, 0), QStringLiteral("1234.5"));
}

TEST(GridTest, AnEditStartsFromTheValueAndStoresTheTypedText) {
  Grid g;
  g.loadData({QStringLiteral("金额")}, {{1234.5}});
  g.setColFormat(0, QStringLiteral("Currency"));
  g.setEditable(true);
  std::vector<std::pair<int, int>> edited;
  // cellEdited reports grid coordinates: the edit below happens at model index (0,0) but is
  // reported as (1,0), because model rows do not include the header row.
  QObject::connect(&g, &Grid::cellEdited, [&](int r, int c) { edited.emplace_back(r, c); });
  QTableView* t = g.table();
  // A persistent editor is opened so that the QLineEdit exists as a child of the view and can be
  // found and filled without user input.
  t->openPersistentEditor(t->model()->index(0, 0));
  auto* editor = t->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("1234.5")) << "not the formatted text";
  editor->setText(QStringLiteral("88"));
  // setModelData is called directly to commit the editor, which is where the grid stores the typed
  // text and emits cellEdited; the stored text 88 is then shown through the Currency format as
  // 88.00.
  t->itemDelegate()->setModelData(editor, t->model(), t->model()->index(0, 0));
  EXPECT_EQ(g.textMatrix(1, 0), QStringLiteral("88"));
  EXPECT_EQ(g.displayText(1, 0), QStringLiteral("88.00"));
  EXPECT_EQ(edited, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST(GridTest, RowsCountHeaderRowsAndKeepTheirMarksWhenRowsMove) {
  Grid g;
  g.setFixedRows(2);
  g.setCols(2);
  // rows() counts header rows too, so two header rows and no data give 2; with no data row there
  // is no current row, and row() is -1.
  EXPECT_EQ(g.rows(), 2);
  EXPECT_EQ(g.row(), -1);
  // addRow returns the grid row index of the new row, and the first one comes right after the
  // header rows.
  const int a = g.addRow({QStringLiteral("甲"), QStringLiteral("1")});
  EXPECT_EQ(a, 2);
  EXPECT_EQ(g.addRow({QStringLiteral("乙"), QStringLiteral("2")}), 3);
  // The totals row sits at row 4 until row 2 is removed; it then sits at row 3, and its mark goes
  // with it.
  g.setTotalsRow(g.addRow({QStringLiteral("合计"), QStringLiteral("3")}), true);
  g.removeRow(a);
  EXPECT_EQ(g.textMatrix(3, 0), QStringLiteral("合计"));
  EXPECT_TRUE(g.isTotalsRow(3)) << "the mark moves with its row";
  EXPECT_FALSE(g.isTotalsRow(2));
  EXPECT_FALSE(g.isTotalsRow(0)) << "a header row is never a totals row";
  // Marking a header row as a totals row, or reading a row past the end, throws std::out_of_range
  // instead of being ignored.
  EXPECT_THROW(g.setTotalsRow(1, true), std::out_of_range);
  EXPECT_THROW(g.textMatrix(9, 0), std::out_of_range);
  g.setCurrentCell(3, 1);
  EXPECT_EQ(g.row(), 3);
  EXPECT_EQ(g.col(), 1);
  // Fewer header rows turn the last header row back into a data row, with its texts.
  g.setTextMatrix(1, 0, QStringLiteral("姓名"));
  // Going from two header rows to one keeps the row count at 4: row 1 becomes a data row holding
  // the caption set just before, and the data rows keep their indices.
  g.setFixedRows(1);
  EXPECT_EQ(g.rows(), 4);
  EXPECT_EQ(g.textMatrix(1, 0), QStringLiteral("姓名"));
  EXPECT_EQ(g.textMatrix(2, 0), QStringLiteral("乙"));
}

TEST(GridTest, HeaderCaptionsMergeAcrossGroupsAndDownSingleColumns) {
  Grid g;
  fillGroupedGrid(g, 3);
  // A range is given as first row, first column, last row, last column: the group caption in row 0
  // covers columns 2 to 3.
  EXPECT_EQ(g.mergedRange(0, 2), (Grid::CellRange{0, 2, 0, 3})) << "the group caption spans its columns";
  EXPECT_EQ(g.mergedRange(0, 3), (Grid::CellRange{0, 2, 0, 3}));
  EXPECT_EQ(g.mergedRange(1, 2), (Grid::CellRange{1, 2, 1, 2})) << "own captions stay apart under the group";
  EXPECT_EQ(g.mergedRange(0, 0), (Grid::CellRange{0, 0, 1, 0})) << "a column outside groups shows one caption over both rows";
  EXPECT_EQ(g.mergedRange(1, 1), (Grid::CellRange{0, 1, 1, 1}));
  EXPECT_EQ(g.mergedRange(2, 0), (Grid::CellRange{2, 0, 2, 0}));
  // Equal neighbours of a data row merge only when the row asks for it.
  int t = g.addRow({QStringLiteral("合计"), QStringLiteral("合计"), QStringLiteral("1")});
  EXPECT_EQ(g.mergedRange(t, 1), (Grid::CellRange{t, 1, t, 1}));
  g.setMergeRow(t, true);
  EXPECT_EQ(g.mergedRange(t, 1), (Grid::CellRange{t, 0, t, 1}));
  g.setTextMatrix(t, 1, QStringLiteral("9"));
  EXPECT_EQ(g.mergedRange(t, 0), (Grid::CellRange{t, 0, t, 0})) << "different texts no longer merge";
}

TEST(GridTest, WorkbookHoldsEveryShownCellAsTextWithMergedHeaders) {
  // The workbook is checked by reading its XML members with unzip, so the test is skipped where
  // that tool is missing.
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("unzip")));
  QTemporaryDir dir;
  Grid g;
  fillGroupedGrid(g, 2);
  // Column 2 gets the format 0.00 so that exported cells can be told from stored values: 100.5
  // must appear as 100.50, and 301.5 as 301.50.
  g.setColFormat(2, QStringLiteral("0.00"));
  g.setTotalsRow(g.addRow({QStringLiteral("记录：2"), QString(), QStringLiteral("301.5")}), true);
  // A fifth column is added with a caption in both header rows and a data value, then hidden, to
  // check that hidden columns are left out altogether.
  g.setCols(5);
  g.setTextMatrix(0, 4, QStringLiteral("编号"));
  g.setTextMatrix(1, 4, QStringLiteral("编号"));
  g.setTextMatrix(2, 4, QStringLiteral("隐藏的值"));
  g.setColHidden(4, true);
  const QString path = dir.filePath(QStringLiteral("表.xlsx"));
  ASSERT_EQ(SaveGridAsWorkbook(g, path), QString());
  const QString strings = unzipMember(path, QStringLiteral("xl/sharedStrings.xml"));
  const QString sheet = unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
  for (const char* s : {"客户名称", "单号", "应还", "应还本金", "应还利息", "客户0", "D1", "100.50", "201.00", "记录：2", "301.50"})
    EXPECT_TRUE(strings.contains(QString::fromUtf8(s))) << s;
  EXPECT_FALSE(strings.contains(QStringLiteral("隐藏的值"))) << "hidden columns are not exported";
  // Shared strings hold the shown text, so the raw 100.5 followed directly by a closing tag must
  // not appear.
  EXPECT_FALSE(strings.contains(QStringLiteral("100.5<"))) << "cells hold the shown text";
  // C1:D1 is the group caption over columns 2 and 3 in row 0, and A1:A2 is column 0's caption over
  // both header rows; t="s" marks cells that point into the shared strings.
  for (const char* s : {"<mergeCell ref=\"C1:D1\"/>", "<mergeCell ref=\"A1:A2\"/>", "t=\"s\""})
    EXPECT_TRUE(sheet.contains(QString::fromLatin1(s))) << s << " not in " << sheet.toStdString();
  // The pattern matches a cell element whose only attribute besides its reference is an optional
  // style, followed at once by a value: a cell without t="s", which a spreadsheet reads as a
  // number.
  static const QRegularExpression numberCell(QStringLiteral("<c r=\"[A-Z]+[0-9]+\"(?: s=\"[0-9]+\")?><v>"));
  EXPECT_FALSE(sheet.contains(numberCell)) << "no cell is written as a number";
  // The hidden column is the fifth, so no reference in column E may appear.
  EXPECT_FALSE(sheet.contains(QStringLiteral("E1"))) << "the hidden column leaves no gap";
  // Saving into a folder that does not exist returns a non-empty message.
  EXPECT_NE(SaveGridAsWorkbook(g, dir.filePath(QStringLiteral("没有的文件夹/表.xlsx"))), QString());
  // Another account that may write 报表/ planted something at the name: the workbook is a file of
  // its own there, written nowhere else.
  for (Plant kind : kEveryPlant) {
    SCOPED_TRACE(PlantText(kind));
    const PlantedName planted(kind, dir.filePath(QStringLiteral("报表/表.xlsx")), dir.path());
    ASSERT_EQ(SaveGridAsWorkbook(g, planted.path), QString());
    EXPECT_TRUE(IsPlainFile(planted.path));
    EXPECT_TRUE(unzipMember(planted.path, QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("客户0")));
    EXPECT_TRUE(planted.othersUntouched());
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("报表"))), QStringList{QStringLiteral("表.xlsx")}) << "written under a name of its own, renamed when whole";
  }
  const QString faulty = dir.filePath(QStringLiteral("报表/故障.xlsx"));
  // CheckWorkFileFaults is handed the target, a save that fills its details, and a check that a
  // written file holds the data. It also gets what the faults should produce: the message for a
  // replaced work file, the message for a failed write, the writer kind and the expected mode.
  CheckWorkFileFaults(
      faulty, [&](QString* details) { return SaveGridAsWorkbook(g, faulty, details); },
      [](const QString& file) { return unzipMember(file, QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("客户0")); },
      {QStringLiteral("导出文件在写入时被其他程序替换，为安全起见已放弃，请重试："), QStringLiteral("无法写入文件："), WorkFileWriter::KernelName,
       MaskedMode(0666)});
  // Removing the file left by the fault checks keeps the later folder listing down to the names it
  // expects.
  QFile::remove(faulty);
  // Every name the folder takes can be exported: 82 Chinese characters and ".xlsx" (251 bytes), and 255
  // bytes. The work file's name is cut in the stem, in whole characters, and keeps the suffix.
  for (const QString& stem : {QString(82, QChar(0x501f)), QString(83, QChar(0x501f)) + QLatin1Char('a')}) {
    const QString longName = dir.filePath(QStringLiteral("报表/") + stem + QStringLiteral(".xlsx"));
    SCOPED_TRACE(QFileInfo(longName).fileName().toUtf8().size());
    QByteArray work;
    FileCallsForTests calls;
    // The hook records the work file's name each time it is called, so after the save it holds the
    // last name used, in the bytes written to disk.
    calls.at = [&work](WorkFileMoment, const QString& path) { work = QFile::encodeName(QFileInfo(path).fileName()); };
    SetFileCallsForTests(calls);
    EXPECT_EQ(SaveGridAsWorkbook(g, longName), QString());
    SetFileCallsForTests({});
    EXPECT_TRUE(unzipMember(longName, QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("客户0")));
    EXPECT_LE(work.size(), 255);
    // Decoding and re-encoding give back the same bytes only if the cut did not split a character.
    EXPECT_EQ(QString::fromUtf8(work).toUtf8(), work) << "whole characters";
    // The work name must be a dot, the stem's character repeated, an optional trailing a, the
    // .xlsx suffix, and .vrn- with six letters or digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.借+a?\\.xlsx\\.vrn-[A-Za-z0-9]{6}$")).match(QString::fromUtf8(work)).hasMatch()) << work.toStdString();
    EXPECT_TRUE(QFile::remove(longName));
  }
  // A name that cannot take the workbook (a folder stands there): said, and no file left beside it.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("报表/目录.xlsx"))));
  QString details;
  EXPECT_EQ(SaveGridAsWorkbook(g, dir.filePath(QStringLiteral("报表/目录.xlsx")), &details),
            QStringLiteral("无法写入文件：") + dir.filePath(QStringLiteral("报表/目录.xlsx")));
  EXPECT_EQ(details, QString::fromLocal8Bit(std::strerror(EISDIR)));
  EXPECT_EQ(entries(dir.filePath(QStringLiteral("报表"))), (QStringList{QStringLiteral("目录.xlsx"), QStringLiteral("表.xlsx")}));
}

TEST(GridTest, PrintDocumentBreaksRowsOverPagesUnderRepeatedHeaders) {
  Grid g;
  fillGroupedGrid(g, 100);
  // Four columns of 1500 twips make 6000, well within the A4 width less the side margins of 2000,
  // so the scale stays 1 and the grid starts at the left margin.
  for (int c = 0; c < g.cols(); ++c) g.setColWidth(c, 1500);
  PrintDocument doc;
  // The second and fourth values come off the page height, as the worked comment below uses them,
  // and the first is where the grid starts.
  doc.setMargins(2000, 1400, 2000, 1000);
  print(doc, g);
  // 16838 - 1400 - 1000 twips, less two header rows of 300, hold 46 rows of 300.
  ASSERT_EQ(doc.pageCount(), 3);
  EXPECT_EQ(doc.rowsOnPage(1).size(), 46u);
  EXPECT_EQ(doc.rowsOnPage(2).front(), 2 + 46);
  EXPECT_EQ(doc.rowsOnPage(3).back(), 101);
  EXPECT_EQ(doc.rowsOnPage(1).size() + doc.rowsOnPage(2).size() + doc.rowsOnPage(3).size(), 100u);
  EXPECT_EQ(doc.gridScale(), 1.0);
  EXPECT_EQ(doc.gridLeft(), 2000);
  // In landscape the page width becomes the A4 height, and the usable height is 11906 less the
  // same 2400 of margins and 600 of header rows, which holds 29 rows.
  doc.setLandscape(true);
  print(doc, g);
  EXPECT_EQ(doc.pageWidth(), PrintDocument::kA4Height);
  EXPECT_EQ(doc.rowsOnPage(1).size(), 29u) << "(11906 - 2400 - 600) / 300";
}

// A grid wider than the paper is shrunk to the page, down to the least print; beyond that its
// columns go on in bands on the following pages, each band starting with the first column. A grid
// that fits at the least print stays in one band: its rounded widths never sum past the page.
TEST(GridTest, PrintDocumentShrinksAWideGridAndContinuesItsColumnsOnMorePages) {
  struct Case {
    const char* what;
    std::vector<int> widths;
    double scale;  // 0: below 1, as the page width gives it
    int pages;
  };
  // room is the widest the grid may print: the A4 width less the least side margin on each side.
  const int room = PrintDocument::kA4Width - 2 * PrintDocument::kMinSideMargin;
  // Fifteen columns of 675 twips and one of 1095 (whole pixels, as the screen keeps them): 34 twips
  // (0.6 mm) wider than the room, and widths that rounded one by one sum past it.
  std::vector<int> halfMillimetre(15, 675);
  halfMillimetre.push_back(1095);
  // Eight columns of 1500 make 12000, just over the page, and shrink into one band. Thirty make
  // 45000, so the print stops at the least point size and the columns run on over four bands.
  const Case cases[] = {
      {"eight columns", std::vector<int>(8, 1500), 0, 1},
      {"thirty columns", std::vector<int>(30, 1500), PrintDocument::kMinPointSize / 9, 4},
      {"half a millimetre too wide", halfMillimetre, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g;
    // The table font is set to 9 points because the least scale is checked as kMinPointSize / 9.
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    g.table()->setFont(font);
    g.setCols(int(c.widths.size()));
    int natural = 0;
    for (int col = 0; col < g.cols(); ++col) {
      g.setTextMatrix(0, col, QStringLiteral("列%1").arg(col));
      g.setColWidth(col, c.widths[size_t(col)]);
      natural += c.widths[size_t(col)];
    }
    PrintDocument doc;
    // The side margins centre the natural width on the page. When the grid is wider than the page
    // they are negative, for example (11906 - 12000) / 2 = -47 for eight columns, and the document
    // must still keep the grid at least kMinSideMargin from each edge.
    const int side = (doc.pageWidth() - natural) / 2;
    doc.setMargins(side, 1400, side, 1000);
    print(doc, g);
    if (c.scale > 0) EXPECT_DOUBLE_EQ(doc.gridScale(), c.scale);
    EXPECT_LT(doc.gridScale(), 1.0);
    EXPECT_GE(doc.gridLeft(), PrintDocument::kMinSideMargin);
    EXPECT_LE(doc.gridLeft() + doc.gridWidth(), doc.pageWidth() - PrintDocument::kMinSideMargin);
    // A grid that fits in one band is shrunk to fill the room exactly, so its rounded column
    // widths must sum to it.
    if (c.pages == 1) EXPECT_EQ(doc.gridWidth(), room) << "shrunk to the room exactly";
    // These grids have header rows only, so the page count also shows that a grid without data
    // still prints.
    ASSERT_EQ(doc.pageCount(), c.pages) << "an empty grid still prints its header";
    std::set<int> printed;
    for (int page = 1; page <= doc.pageCount(); ++page) {
      const std::vector<int> cols = doc.columnsOnPage(page);
      ASSERT_FALSE(cols.empty());
      // Every band starts again from column 0, columns keep their order within a band, and
      // together the bands must cover every column.
      EXPECT_EQ(cols.front(), 0) << "page " << page;
      EXPECT_TRUE(std::is_sorted(cols.begin(), cols.end()));
      printed.insert(cols.begin(), cols.end());
    }
    EXPECT_EQ(int(printed.size()), g.cols()) << "every column is printed";
  }
}

TEST(GridTest, RowHeightsOfARangeAtOnce) {
  // A small body is set row by row, a big one through the body's default: both must leave every
  // row of the range at the height and every other row as it was.
  struct Case {
    int bodyRows, first, last;
  };
  for (const Case c : {Case{5, 1, 3}, Case{5, 1, 5}, Case{200, 1, 199}, Case{200, 0, 200}, Case{200, 50, 120}}) {
    Grid g;
    // bodyRows data rows plus one header row, so the last row's index equals bodyRows.
    g.loadData({QStringLiteral("a"), QStringLiteral("b")}, std::vector<QVariantList>(static_cast<size_t>(c.bodyRows), QVariantList{QStringLiteral("x"), 1}));
    const int last = g.rows() - 1;
    // The last row gets 600 before the range is set: cases whose range stops short of it check
    // that its own height survives, and cases that cover it check that it is overwritten.
    g.setRowHeight(last, 600);  // a row of its own height, like a totals row
    const int header = g.rowHeight(0);
    g.setRowHeights(c.first, c.last, 450);
    for (int r = 0; r < g.rows(); ++r) {
      // Inside the range a row is 450; outside it, row 0 keeps the header's earlier height, the
      // last row 600 and the rest kDefaultRowHeightTwips. For example, with 200 rows and the range
      // 50-120, row 10 keeps the default and row 200 keeps 600.
      const int expected = r >= c.first && r <= c.last ? 450 : (r == 0 ? header : (r == last ? 600 : kDefaultRowHeightTwips));
      EXPECT_EQ(g.rowHeight(r), expected) << c.bodyRows << " rows, " << c.first << "-" << c.last << ", row " << r;
    }
    // A new load starts again from the default height.
    g.loadData({QStringLiteral("a")}, {QVariantList{1}});
    EXPECT_EQ(g.rowHeight(1), kDefaultRowHeightTwips);
  }
}

TEST(GridTest, TheViewShowsEachCellFromItsValueFormatAndLooks) {
  Grid g;
  g.loadData({QStringLiteral("名称"), QStringLiteral("金额"), QStringLiteral("笔数")},
             {{QStringLiteral("甲"), 1234.5, QStringLiteral("7")}, {QStringLiteral("乙"), QVariant(), 3}});
  // Column 0 is made a fixed column so that its cells get the fixed background colour.
  g.setFixedCols(1);
  g.setColFormat(1, QStringLiteral("Currency"));
  g.setColFormat(2, QStringLiteral("0.0"));
  g.setCellBackColor(2, 1, 2, 1, Qt::yellow);
  g.setRowForeColor(1, Qt::red);
  QFont bold = g.font();
  bold.setBold(true);
  g.setCellFont(1, 2, bold);
  g.setCellToolTip(2, 2, QStringLiteral("整段文字"));
  const QAbstractItemModel* m = g.table()->model();
  // Model rows do not include header rows, so a grid row becomes a model row by subtracting
  // fixedRows.
  const auto at = [&](int row, int col, int role) { return m->data(m->index(row - g.fixedRows(), col), role); };
  struct Case {
    int row, col, role;
    QVariant expected;
  };
  // Numbers, and number texts under a number format, stand right, plain text stands left, and both
  // are centred vertically.
  const int right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
  // An empty value under Currency shows as empty text, and the text "7" under 0.0 shows as 7.0. A
  // role with no look set, such as the background of an unmarked cell, gives an empty QVariant.
  const Case cases[] = {
      {1, 0, Qt::DisplayRole, QStringLiteral("甲")}, {1, 1, Qt::DisplayRole, QStringLiteral("1,234.50")}, {1, 2, Qt::DisplayRole, QStringLiteral("7.0")},
      {2, 1, Qt::DisplayRole, QString()}, {2, 2, Qt::DisplayRole, QStringLiteral("3.0")},
      {1, 1, Qt::TextAlignmentRole, right}, {1, 2, Qt::TextAlignmentRole, right}, {1, 0, Qt::TextAlignmentRole, left},
      {1, 0, Qt::BackgroundRole, g.fixedBackColor()}, {2, 1, Qt::BackgroundRole, QColor(Qt::yellow)}, {2, 2, Qt::BackgroundRole, QVariant()},
      {1, 2, Qt::ForegroundRole, QColor(Qt::red)}, {2, 2, Qt::ForegroundRole, QVariant()},
      {1, 2, Qt::FontRole, bold}, {1, 1, Qt::FontRole, QVariant()},
      {2, 2, Qt::ToolTipRole, QStringLiteral("整段文字")}, {1, 2, Qt::ToolTipRole, QVariant()},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.row, c.col, c.role), c.expected) << c.row << "," << c.col << " role " << c.role;
  // Cell fonts are for data rows only, and row 3 lies past the two data rows, so both calls throw.
  EXPECT_THROW(g.setCellFont(0, 0, bold), std::out_of_range) << "a header row has no cell font";
  EXPECT_THROW(g.setCellToolTip(3, 0, QStringLiteral("x")), std::out_of_range);
}

TEST(GridTest, CellLooksMoveWithTheirRowsAndGoWithTheirColumns) {
  Grid g;
  g.setCols(3);
  // The four data rows r0 to r3 take grid rows 1 to 4.
  for (int i = 0; i < 4; ++i) g.addRow({QStringLiteral("r%1").arg(i), QStringLiteral("x"), QStringLiteral("y")});
  g.setCellBackColor(3, 2, 3, 2, Qt::green);
  g.setCellForeColor(4, 0, 4, 0, Qt::blue);
  g.setCellToolTip(4, 1, QStringLiteral("提示"));
  // Removing grid row 1, which holds r0, moves each row below up one, and each cell's colour and
  // tip move with it.
  g.removeRow(1);
  EXPECT_EQ(g.textMatrix(2, 0), QStringLiteral("r2"));
  EXPECT_EQ(g.cellBackColor(2, 2), QColor(Qt::green)) << "the colour moved up with its row";
  EXPECT_EQ(g.cellBackColor(3, 2), g.backColor());
  EXPECT_EQ(g.cellForeColor(3, 0), QColor(Qt::blue));
  EXPECT_EQ(g.cellToolTip(3, 1), QStringLiteral("提示"));
  // A header row made of the first data row and back: the rows below keep their looks.
  for (int fixedRows : {2, 1}) {
    g.setFixedRows(fixedRows);
    EXPECT_EQ(g.cellBackColor(2, 2), QColor(Qt::green)) << fixedRows << " header rows";
  }
  EXPECT_EQ(g.textMatrix(1, 0), QStringLiteral("r1")) << "the header row came back as the first data row";
  // Columns taken away take their cells along; added again they are empty.
  g.setCols(2);
  g.setCols(3);
  EXPECT_EQ(g.textMatrix(2, 2), QString());
  EXPECT_EQ(g.cellBackColor(2, 2), g.backColor());
  EXPECT_EQ(g.cellForeColor(3, 0), QColor(Qt::blue)) << "the columns kept keep their looks";
}

TEST(GridTest, ALoadKeepsColumnWidthsAndHiddenColumnsAndReportsTheCurrentRow) {
  Grid g;
  g.loadData({QStringLiteral("a"), QStringLiteral("b")}, {{1, 2}, {3, 4}});
  // A width and a hidden flag set before the reload, and a current cell on the second data row,
  // show what a load keeps and what it resets.
  g.setColWidth(0, 1500);
  g.setColHidden(1, true);
  g.setCurrentCell(2, 0);
  std::vector<std::pair<int, int>> current;
  // The slot is connected only after the first load, so it sees only the signals of the two loads
  // below.
  QObject::connect(&g, &Grid::currentCellChanged, [&](int r, int c) { current.emplace_back(r, c); });
  g.loadData({QStringLiteral("a"), QStringLiteral("b")}, std::vector<QVariantList>(1000, QVariantList{QStringLiteral("x"), 2.5}));
  EXPECT_EQ(g.dataRowCount(), 1000);
  EXPECT_EQ(g.colWidth(0), 1500);
  EXPECT_TRUE(g.colHidden(1));
  // After a load with rows, the current cell moves to the first data row, column 0, and the change
  // is reported.
  EXPECT_EQ(g.row(), 1);
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.back(), (std::pair<int, int>{1, 0}));
  current.clear();
  // Loading no rows leaves no current cell, reported once as (-1, -1).
  g.loadData({QStringLiteral("a"), QStringLiteral("b")}, std::vector<QVariantList>{});
  EXPECT_EQ(g.row(), -1);
  EXPECT_EQ(current, (std::vector<std::pair<int, int>>{{-1, -1}})) << "the rows went, and the current cell with them";
}

TEST(GridTest, FittingColumnsAgainFollowsEveryChangeOfTheTexts) {
  Grid g;
  g.loadData({QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("x"), 1.5}, {QStringLiteral("yy"), 2}});
  g.autoSizeColumns();
  // The first fitted widths are the baseline: each step records whether a column got wider than
  // this after fitting again.
  const int narrow = g.colWidth(0), amount = g.colWidth(1);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool wider0, wider1;  // than at first
  };
  const QString wide(40, QLatin1Char('W'));
  // Row 3 is the row added in the first step, and removing row 1 takes away the row widened just
  // before it, so both of those steps bring column 0 back to its first width. Six decimals widen
  // only the amount column.
  const Step steps[] = {
      {"an added row", [&] { g.addRow({wide}); }, true, false},
      {"the added row emptied", [&] { g.setTextMatrix(3, 0, QString()); }, false, false},
      {"an earlier row widened", [&] { g.setTextMatrix(1, 0, wide); }, true, false},
      {"that row removed", [&] { g.removeRow(1); }, false, false},
      {"a wider format", [&] { g.setColFormat(1, QStringLiteral("#,##0.000000")); }, false, true},
      {"a new load", [&] { g.loadData({QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("x"), 1.5}}); }, false, false},
  };
  for (const Step& s : steps) {
    s.change();
    // Fitting runs after every change, so a step whose text got shorter also checks that the
    // column shrinks back.
    g.autoSizeColumns();
    EXPECT_EQ(g.colWidth(0) > narrow, s.wider0) << s.what;
    EXPECT_EQ(g.colWidth(1) > amount, s.wider1) << s.what;
  }
}

// A column is as wide for a value as for the very text the cell shows for it, whatever the format.
TEST(GridTest, FittedWidthOfAValueIsTheWidthOfItsShownText) {
  struct Case {
    QVariant value;
    const char* format;
  };
  // The cases cover large, tiny and long doubles, a 64-bit integer, number formats, a number
  // stored as text, plain texts and an empty value.
  const Case cases[] = {
      {123456789.0, ""},           {-42.0, ""},          {1234.5678, ""},           {0.00001234, ""},
      {1e20, ""},                  {qint64(9876543210), ""}, {1234567.891, "Currency"}, {-0.004, "Currency"},
      {-1234.5, "Currency"},       {999999.995, "#,##0.00"}, {12.3456, "0.0000"},     {-7.0, "0"},
      {100.0, "#,##0"},            {0.1 + 0.2, ""},      {QStringLiteral("12345.6"), "Currency"},            {QStringLiteral("客户甲"), ""},
      {QStringLiteral("abc"), "0.00"}, {QVariant(), "Currency"},
  };
  for (const Case& c : cases) {
    // One grid holds the value with its format; the other holds, as plain text, only the text the
    // first one shows, and both fitted columns must be equally wide.
    Grid valued, texted;
    valued.loadData({QString()}, {{c.value}});
    valued.setColFormat(0, QString::fromLatin1(c.format));
    valued.autoSizeColumns();
    const QString shown = valued.displayText(1, 0);
    texted.loadData({QString()}, {{shown}});
    texted.autoSizeColumns();
    EXPECT_EQ(valued.colWidth(0), texted.colWidth(0)) << c.value.toString().toStdString() << " as " << c.format << " shows " << shown.toStdString();
  }
}

// What a painted cell shows: its fill (selection, own colour, header colour of fixed columns) and its
// text, in its colour, on the side its alignment gives.
TEST(GridTest, CellsPaintTheirFillAndTextWhereTheirLooksSay) {
  Grid g;
  g.resize(640, 200);
  g.loadData({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
             {{QStringLiteral("甲"), 12345.5, QStringLiteral("左"), QStringLiteral("左边的字")},
              {QStringLiteral("乙"), 7.0, QStringLiteral("右"), QStringLiteral("x")}});
  g.setFixedCols(1);
  g.setFixedBackColor(QColor(0xF7, 0xF4, 0xEA));
  g.setSelectionColors(QColor(0x42, 0xA2, 0x87), Qt::white);
  g.setCellBackColor(2, 2, 2, 2, QColor(255, 255, 0));
  g.setCellForeColor(2, 1, 2, 1, QColor(255, 0, 0));
  g.setColAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  // Making (1,1) current selects grid row 1, which is model row 0 in the view checks below.
  g.setCurrentCell(1, 1);
  // The grid is shown and pending events are processed so that the viewport is laid out and
  // painted before it is grabbed.
  g.show();
  QApplication::processEvents();
  QTableView* t = g.table();
  const QImage shot = t->viewport()->grab().toImage();
  // View coordinates are model indices, so rect(1, c) is grid row 2; the rectangle is trimmed so
  // that only the inside of the cell is sampled.
  const auto rect = [&](int row, int col) { return t->visualRect(t->model()->index(row, col)).adjusted(1, 1, -2, -2); };
  // How many of a rectangle's pixels are of a kind; the share of them of one colour, and whether any is ink.
  using Ink = std::function<bool(const QColor&)>;
  const auto count = [&](const QRect& r, const Ink& kind) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += kind(shot.pixelColor(x, y));
    return n;
  };
  // share divides the matching pixels by the trimmed cell's area; a fill is expected to cover more
  // than half of it, the rest being text.
  const auto share = [&](const QRect& r, const QColor& c) { return double(count(r, [&](const QColor& p) { return p == c; })) / (r.width() * r.height()); };
  const auto inks = [&](const QRect& r, const Ink& ink) { return count(r, ink) > 0; };
  const auto dark = [](const QColor& c) { return c.lightness() < 100; };
  // red accepts any strongly red pixel, not only pure red, and dark accepts any pixel of low
  // lightness.
  const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 120 && c.blue() < 120; };
  const auto half = [](const QRect& r, bool left) { return left ? r.adjusted(0, 0, -r.width() / 2, 0) : r.adjusted(r.width() / 2, 0, 0, 0); };
  EXPECT_GT(share(rect(0, 1), QColor(0x42, 0xA2, 0x87)), 0.5) << "the selected row";
  EXPECT_GT(share(rect(1, 0), QColor(0xF7, 0xF4, 0xEA)), 0.5) << "a fixed column";
  EXPECT_GT(share(rect(1, 2), QColor(255, 255, 0)), 0.5) << "a cell's own fill";
  EXPECT_TRUE(inks(rect(1, 1), red)) << "a cell's own text colour";
  // The red cell must have no dark pixels, so its text is drawn only in its own colour.
  EXPECT_FALSE(inks(rect(1, 1), dark));
  // A number stands right, a text left unless its column says otherwise.
  for (const auto& [col, ink, left] : {std::tuple<int, Ink, bool>{1, red, false}, {3, dark, true}, {2, dark, false}}) {
    // The half where the text should stand must hold ink, and the other half none.
    EXPECT_TRUE(inks(half(rect(1, col), left), ink)) << "column " << col;
    EXPECT_FALSE(inks(half(rect(1, col), !left), ink)) << "column " << col;
  }
}
