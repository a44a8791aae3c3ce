// Grid printing: the document the preview shows, printed to PDF and read back as text.
#include <QAction>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "TestSupport.h"
#include "app/data/DataAccess.h"
#include "app/services/LoginState.h"
#include "loans/frmDkhkjl.h"
#include "output/frmPrint.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"

namespace {
// Runs pdftotext with -layout and "-" as the output, so the text comes back on stdout with its
// columns kept in place and a form feed between pages, which the tests split on.
QString pdfText(const QString& pdf) { return ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }
// Words of the PDF that overlap a neighbour on their line: a cell's text wider than its cell runs
// under the next one (the clip hides it on paper, the text stays in the file).
QStringList overlappingWords(const QString& pdf) {
  // With -bbox the tool writes each word as an element carrying its bounding box in points, rather
  // than laid-out text.
  const QString xml = ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  // Each match is either a word, capturing xMin, yMin, xMax and its text (yMax is matched but not
  // kept), or a page's opening tag, which leaves every capture empty.
  static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>|<page "));
  struct Word {
    double x0, x1;
    QString text;
  };
  std::map<std::pair<int, long>, std::vector<Word>> lines;  // (page, line top) -> words
  int page = 0;
  for (auto it = word.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // An empty first capture can only come from the page alternative; since a page tag comes
    // before that page's words, the first page's words are filed under page 1.
    if (m.captured(1).isEmpty()) {
      ++page;
      continue;
    }
    lines[{page, std::lround(m.captured(2).toDouble())}].push_back({m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(4)});
  }
  QStringList out;
  for (auto& [key, words] : lines) {
    // Sorting by left edge makes each pair of neighbours on a line adjacent in the vector.
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    // A pair is reported when the left word's right edge passes the next word's left edge by more
    // than half a point: x1 = 120.8 against x0 = 120.0 is flagged, 120.4 is not.
    for (size_t i = 1; i < words.size(); ++i)
      if (words[i - 1].x1 > words[i].x0 + 0.5) out << words[i - 1].text + QStringLiteral(" / ") + words[i].text;
  }
  return out;
}

class PrintTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // A fixed clock makes the print date on every page predictable: "打印日期：2024年03月05日".
    setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
  }
  // A list like the daily reports: two header rows, money columns, a red totals row.
  void fill(int dataRows, int extraColumns = 0) {
    grid_.setFixedRows(2);
    QStringList names = {QStringLiteral("客户名称"), QStringLiteral("本金总额"), QStringLiteral("到期本金")};
    for (int i = 0; i < extraColumns; ++i) names << QStringLiteral("附加列%1").arg(i);
    std::vector<QVariantList> rows;
    for (int r = 0; r < dataRows; ++r) {
      // Row r holds 客户(r+1), a principal of 1000 × (r+1) and 12.5 due; with the currency format,
      // row 1's principal shows as "1,000.00".
      QVariantList v = {QStringLiteral("客户%1").arg(r + 1), 1000.0 * (r + 1), 12.5};
      for (int i = 0; i < extraColumns; ++i) v << QStringLiteral("值%1").arg(i);
      rows.push_back(v);
    }
    grid_.loadData(names, rows);
    // Both money columns get the same top caption, so with row merging on, row 0 can join them
    // under one "本金".
    grid_.setTextMatrix(0, 1, QStringLiteral("本金"));
    grid_.setTextMatrix(0, 2, QStringLiteral("本金"));
    grid_.setMergeRow(0, true);
    grid_.setMergeRow(1, true);
    grid_.setMergeCol(0, true);
    for (int i = 0; i < extraColumns; ++i) grid_.setMergeCol(3 + i, true);
    grid_.setColFormat(1, QStringLiteral("Currency"));
    // Sized last, after the currency format is set on column 1.
    grid_.autoSizeColumns();
  }
  // Prints through PrintFg; the preview window writes its document to `pdf`.
  void printFg(const QString& title, bool landscape, const QString& subtitle, const QString& pdf) {
    // The handler is queued before PrintFg because the preview opens modally inside that call; the
    // handler runs there, while `pdf` and the fixture captured by reference are still alive.
    modal_.handlers.push_back([&](QDialog* d) {
      auto* form = qobject_cast<frmPrint*>(d);
      EXPECT_NE(form, nullptr);
      // After a failed check the handler returns instead of dereferencing a null form.
      if (!form) return 0;
      EXPECT_EQ(form->windowTitle(), QStringLiteral("表格打印"));
      // The preview itself renders every page, without a printer.
      auto* preview = form->findChild<QPrintPreviewWidget*>();
      EXPECT_NE(preview, nullptr);
      if (preview) {
        // updatePreview renders the pages now, so pageCount reflects the finished layout.
        preview->updatePreview();
        previewPages_ = preview->pageCount();
      }
      // The preview's own PDF export writes the file (".pdf" added to the chosen name).
      SetChooserHandler([&](ChooserKind kind, const QString&) { return kind == ChooserKind::SaveFile ? pdf.chopped(4) : QString(); });
      auto* exportPdf = form->findChild<QAction*>(QStringLiteral("actPdf"));
      EXPECT_NE(exportPdf, nullptr);
      if (exportPdf) exportPdf->trigger();
      EXPECT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
      return 0;
    });
    frmPrint form;
    form.PrintFg(title, &grid_, landscape, subtitle);
    // Read after the dialog has closed, so it can be compared with the count the preview reported.
    pages_ = form.document().pageCount();
  }
  QString pdfPath(const QString& name) const { return dir_.filePath(name); }

  Grid grid_;
  // Both stay -1 if the handler never ran.
  int previewPages_ = -1;
  int pages_ = -1;
};
}  // namespace

TEST_F(PrintTest, EveryPageHasTitleSubtitlePageNumberAndDate) {
  // Skipped where pdftotext is not installed, since every check below reads the PDF back.
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  fill(100);
  const QColor back = grid_.backColor();
  const QColor lines = VbColor(0x87A242);
  // A grid colour other than the default, so the test can check afterwards that printing left it
  // as set.
  grid_.setGridColor(lines);
  const QString pdf = pdfPath(QStringLiteral("list.pdf"));
  printFg(QStringLiteral("示范借贷有限公司贷款日报"), false, QStringLiteral("基准日期：2024-03-05"), pdf);
  ASSERT_EQ(modal_.shown.size(), 1u);
  // No message box at all: nothing failed.
  EXPECT_TRUE(responder_.messages.empty()) << responder_.texts().join(QLatin1Char('|')).toStdString();
  // 16838 - 1400 - 1000 twips less two header rows hold 46 rows of 300 twips: 46 + 46 + 8.
  EXPECT_EQ(pages_, 3);
  // The preview and the form's document must agree on the page count.
  EXPECT_EQ(previewPages_, pages_);

  const QString text = pdfText(pdf);
  // SkipEmptyParts drops the empty piece after the last form feed, leaving one entry per page.
  const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), pages_) << text.toStdString();
  for (int p = 1; p <= pages_; ++p) {
    const QString& page = pages[p - 1];
    EXPECT_TRUE(page.contains(QStringLiteral("示范借贷有限公司贷款日报"))) << p;
    EXPECT_TRUE(page.contains(QStringLiteral("基准日期：2024-03-05"))) << p;
    // Page numbers read as current/total, e.g. "2/3".
    EXPECT_TRUE(page.contains(QStringLiteral("%1/%2").arg(p).arg(pages_))) << p;
    EXPECT_TRUE(page.contains(QStringLiteral("打印日期：2024年03月05日"))) << p;
    EXPECT_TRUE(page.contains(QStringLiteral("客户名称"))) << "header rows repeat on page " << p;
    EXPECT_TRUE(page.contains(QStringLiteral("到期本金"))) << p;
  }
  EXPECT_TRUE(pages[0].contains(QStringLiteral("1,000.00"))) << "cells print as shown";
  EXPECT_TRUE(pages.back().contains(QStringLiteral("客户100")));
  // Row 100 falls only on the last page, so the rows really were split across pages.
  EXPECT_FALSE(pages[0].contains(QStringLiteral("客户100")));
  // 595 × 841 or 842 points is A4 in portrait; the regex accepts fractional points.
  static const QRegularExpression portrait(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"));
  EXPECT_TRUE(ToolOutput(QStringLiteral("pdfinfo"), {pdf}).contains(portrait));

  // The screen keeps its colours; the data cells stay white.
  EXPECT_EQ(grid_.backColor(), back);
  EXPECT_EQ(grid_.gridColor(), lines);
  // Row 50, column 2 is a data cell (due 12.5).
  EXPECT_EQ(grid_.cellBackColor(50, 2), QColor(Qt::white));
}

TEST_F(PrintTest, LandscapeAndAGridThatFitsOnePage) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  fill(3);
  const QString pdf = pdfPath(QStringLiteral("one.pdf"));
  printFg(QStringLiteral("回款明细"), true, QString(), pdf);
  // Three data rows and two header rows fit on one page.
  EXPECT_EQ(pages_, 1);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("1/1")));
  EXPECT_TRUE(text.contains(QStringLiteral("回款明细")));
  static const QRegularExpression landscape(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts"));
  const QString info = ToolOutput(QStringLiteral("pdfinfo"), {pdf});
  // Landscape swaps the sides: 841 or 842 wide by 595 high.
  EXPECT_TRUE(info.contains(landscape)) << info.toStdString();
}

TEST_F(PrintTest, AGridWiderThanThePaperIsShrunkSoNoColumnIsCutOff) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  // 3 + 22 = 25 columns; at 1400 twips each that is 35000 twips, more than twice A4's long side of
  // 16838.
  fill(5, 22);
  for (int c = 0; c < grid_.cols(); ++c) grid_.setColWidth(c, 1400);
  const QString pdf = pdfPath(QStringLiteral("wide.pdf"));
  printFg(QStringLiteral("流水账"), true, QStringLiteral("时间：2024-03-01至2024-03-05"), pdf);
  EXPECT_GT(grid_.colWidth(0) * grid_.cols(), 16838) << "the grid must really be wider than the paper";
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("附加列0")));
  // The last extra column is 附加列21; finding it and its value 值21 shows the right edge was not cut
  // off.
  EXPECT_TRUE(text.contains(QStringLiteral("附加列21"))) << "the last column is on the page";
  EXPECT_TRUE(text.contains(QStringLiteral("值21")));
}

TEST_F(PrintTest, AGridWithoutDataRowsPrintsItsHeader) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  // Zero data rows leaves only the two header rows.
  fill(0);
  const QString pdf = pdfPath(QStringLiteral("empty.pdf"));
  printFg(QStringLiteral("客户列表"), false, QString(), pdf);
  EXPECT_TRUE(responder_.messages.empty());
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("客户列表")));
  EXPECT_TRUE(text.contains(QStringLiteral("客户名称")));
  // Even with no data, one page numbered 1/1 is produced.
  EXPECT_TRUE(text.contains(QStringLiteral("1/1")));
}

TEST_F(PrintTest, FailuresSayThePrinterIsNotReady) {
  frmPrint form;
  // A null grid takes the failure path before any preview opens.
  form.PrintFg(QStringLiteral("客户列表"), nullptr, false, QString());
  ASSERT_EQ(responder_.messages.size(), 1u);
  EXPECT_EQ(responder_.messages[0].text, QStringLiteral("打印机未准备好或发生错误！"));
  EXPECT_EQ(responder_.messages[0].title, QStringLiteral("警告"));
  EXPECT_EQ(responder_.messages[0].style, 53);
  EXPECT_TRUE(modal_.shown.empty()) << "no preview after a failure";

  // A PDF file that cannot be written is the file's failure, not the printer's: said as such, the
  // system's words in the details.
  fill(2);
  // static_cast is used because this handler only runs for the print form's dialog; the folder
  // does not exist, so writing the PDF must fail.
  modal_.handlers.push_back([](QDialog* d) {
    EXPECT_FALSE(static_cast<frmPrint*>(d)->PrintToPdf(QStringLiteral("/没有的文件夹/x.pdf")));
    return 0;
  });
  form.PrintFg(QStringLiteral("客户列表"), &grid_, false, QString());
  // The second message belongs to the file failure, not to a repeat of the printer warning.
  ASSERT_EQ(responder_.messages.size(), 2u);
  EXPECT_EQ(responder_.messages[1].text, QStringLiteral("无法写入文件：/没有的文件夹/x.pdf"));
  EXPECT_EQ(responder_.messages[1].style, Mb::Exclamation);
  // The details carry the system's text for "no such file or directory", decoded from the local
  // encoding.
  EXPECT_EQ(responder_.messages[1].details, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// A daily report of 2,000 rows: every total and every amount, operator and time is printed whole.
TEST_F(PrintTest, ALongReportPrintsEveryTotalAndTextWhole) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  // A single header row, so every page repeats just the captions.
  grid_.setFixedRows(1);
  const QStringList names = {QStringLiteral("客户名称"), QStringLiteral("本金"), QStringLiteral("待还本金"), QStringLiteral("利息"),
                             QStringLiteral("操作员"), QStringLiteral("支付日期")};
  std::vector<QVariantList> rows;
  for (int r = 0; r < 2000; ++r)
    rows.push_back({QStringLiteral("客户%1").arg(r + 1), 146334.185, 146334.185, 888.88, QStringLiteral("超级管理员"),
                    QStringLiteral("2026-12-09 12:50:00")});
  // The totals are 2000 × 146334.185 = 292,668,370 and 2000 × 888.88 = 1,777,760.
  rows.push_back({QStringLiteral("合计(记录数：2000)"), 292668370.0, 292668370.0, 1777760.0, QString(), QString()});
  grid_.loadData(names, rows);
  for (int c : {1, 2, 3}) grid_.setColFormat(c, QStringLiteral("Currency"));
  grid_.autoSizeColumns();
  // 900 twips is narrower than the widest formatted amounts, which forces the printer to size the
  // columns itself.
  for (int c = 1; c < grid_.cols(); ++c) grid_.setColWidth(c, 900);  // narrower than a window may leave them
  const QString pdf = pdfPath(QStringLiteral("long.pdf"));
  printFg(QStringLiteral("贷款日报"), false, QString(), pdf);
  // 2001 data rows cannot fit on 40 pages.
  EXPECT_GT(pages_, 40);
  const QString text = pdfText(pdf);
  // The leading space keeps a total from matching inside a longer number; 292,668,370.00 appears
  // twice (本金 and 待还本金), and 146,334.19, the rounded 146334.185, appears in two columns × 2000
  // rows = 4000 times.
  const std::pair<QString, int> whole[] = {{QStringLiteral(" 292,668,370.00"), 2}, {QStringLiteral(" 1,777,760.00"), 1},
                                            {QStringLiteral("146,334.19"), 4000}, {QStringLiteral("超级管理员"), 2000},
                                            {QStringLiteral("2026-12-09 12:50:00"), 2000}};
  for (const auto& [shown, times] : whole) EXPECT_EQ(text.count(shown), times) << shown.toStdString();
  // Any overlap would mean a cell's text ran under its neighbour and was clipped on paper.
  const QStringList cut = overlappingWords(pdf);
  EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut, such as " << cut.value(0).toStdString();
}

// One repayment record prints on one landscape page: the return date is measured as it shows (its
// day, not the stamp's hidden time), so the note stays beside it.
TEST_F(PrintTest, AOneRecordRepaymentListPrintsOnOnePage) {
  loginAsSuperAdmin();
  Db().Execute(QStringLiteral("insert into PJ_Dkjl (单号,客户名称,业务经办,本金) values ('D1',?,?,3000)"),
               {QStringLiteral("张三"), QStringLiteral("管理员")});
  // The stamp carries a time of day (09:30:15) that the list does not show.
  Db().Execute(QStringLiteral("insert into PJ_Hkjl (单号,期次,日期,本金,利息,手续费,还款状态,备注) "
                              "values ('D1',1,'2024-03-05 09:30:15',1000,100,0,?,?)"),
               {QStringLiteral("已还"), QStringLiteral("按时归还")});
  Loaded<frmDkhkjl> records;
  ASSERT_EQ(records.Fg->dataRowCount(), 2) << "the record and the totals row";
  // Column 6 shows only the day, with no time.
  EXPECT_EQ(records.Fg->displayText(records.Fg->fixedRows(), 6), QStringLiteral("2024-03-05"));
  records.Fg->setRow(records.Fg->fixedRows());
  int shownColumns = 0;
  // Hidden columns do not print, so only visible ones are counted.
  for (int c = 0; c < records.Fg->cols(); ++c) shownColumns += !records.Fg->colHidden(c);
  modal_.handlers.push_back([&](QDialog* d) {
    auto* form = qobject_cast<frmPrint*>(d);
    EXPECT_NE(form, nullptr);
    if (!form) return 0;
    pages_ = form->document().pageCount();
    // Page 1 must hold every shown column, so no column spills onto a second page.
    EXPECT_EQ(int(form->document().columnsOnPage(1).size()), shownColumns) << "备注 prints beside the rest";
    return 0;
  });
  // Printing from the list opens the print form modally, and the handler above runs there.
  records.pbcHk_Click(frmDkhkjl::cmdPrint);
  ASSERT_EQ(modal_.shown.size(), 1u);
  EXPECT_EQ(pages_, 1);
}
