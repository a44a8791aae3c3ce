/*
 * Previews, prints and exports a grid through the VSPrint document. PrintFg whitens the grid's
 * colours, centres the grid by its visible column widths, renders it, adds headings to every page,
 * restores the colours and runs the preview. The preview's paint request and the PDF export then
 * print that finished document again.
 */
#include "output/frmPrint.h"

#include <QPrinter>

#include <algorithm>

#include "app/data/AppError.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"

namespace {
// Margins are in the document's units. The headings are placed from them, so changing a margin
// moves those texts too.
constexpr int kTopMargin = 1400;
constexpr int kBottomMargin = 1000;
// Heading texts keep at least this width around the page's middle, so that a narrow grid's
// subtitle and page number do not run into each other.
constexpr int kMinTextBand = 7200;
}  // namespace

void ReportPrinterFailure() {
  MsgBox(QStringLiteral("打印机未准备好或发生错误！"), Mb::Exclamation + Mb::RetryCancel, QStringLiteral("警告"));
}

frmPrint::frmPrint(QWidget* parent) : QPrintPreviewDialog(parent) {
  setObjectName(QStringLiteral("frmPrint"));
  setWindowTitle(QStringLiteral("表格打印"));
  resize(960, 720);
  connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { VSPrint_Paint(p); });
  // The list's document as a PDF file, as the document previews offer it.
  AddPdfExport(this, [this](QPrinter* p) { return paintPdf(p); });
}

bool frmPrint::paintPdf(QPrinter* pdf) {
  VSPrint.preparePrinter(pdf);
  return VSPrint.print(pdf);
}

frmPrint::~frmPrint() = default;

void frmPrint::VSPrint_Paint(QPrinter* printer) {
  if (!VSPrint.print(printer)) ReportPrinterFailure();
}

bool frmPrint::PrintToPdf(const QString& path) {
  QString details;
  const QString failure = ExportPdf(path, [this](QPrinter* p) { return paintPdf(p); }, &details);
  if (failure.isEmpty()) return true;
  // The file, not the printer, failed: the sentence says which cause.
  MsgBox(failure, Mb::Exclamation, QString(), details);
  return false;
}

void frmPrint::PrintFg(const QString& title, Grid* grid, bool landscape, const QString& subtitle) {
  QColor backColor, gridColor;
  bool coloursChanged = false;
  // Puts the colours back at most once, on success or on an exception. It does nothing if they
  // were never read, as with a null grid.
  const auto restoreColours = [&] {
    if (!coloursChanged) return;
    grid->setBackColor(backColor);
    grid->setGridColor(gridColor);
    coloursChanged = false;
  };
  try {
    if (!grid) throw AppError(Err::ObjectNotSet, QStringLiteral("对象变量或 With 块变量未设置"));
    // Paper shows the grid on white with grey lines; the data cells stay white on the screen too.
    backColor = grid->backColor();
    gridColor = grid->gridColor();
    coloursChanged = true;
    grid->setBackColor(Qt::white);
    grid->setGridColor(VbColor(0x80000010));
    // Runs only when data cells exist beyond the fixed rows and columns; a grid of headings alone
    // would give an empty range.
    if (grid->rows() > grid->fixedRows() && grid->cols() > grid->fixedCols())
      grid->setCellBackColor(grid->fixedRows(), grid->fixedCols(), grid->rows() - 1, grid->cols() - 1, Qt::white);

    VSPrint.setLandscape(landscape);
    // Example: a page 11000 wide and visible columns of 8000 give 8030, so each side margin is
    // 1485.
    int width = 30;
    for (int c = 0; c < grid->cols(); ++c)
      if (!grid->colHidden(c)) width += grid->colWidth(c);
    const int side = (VSPrint.pageWidth() - width) / 2;
    VSPrint.setMargins(side, kTopMargin, side, kBottomMargin);
    VSPrint.startDoc();
    VSPrint.renderGrid(*grid);
    VSPrint.endDoc();

    // Headings come after endDoc because the page count is known only once the grid is rendered.
    const int pages = VSPrint.pageCount();
    const int middle = VSPrint.pageWidth() / 2;
    // The headings span the wider of kMinTextBand and the grid. A page width of 12000 gives a band
    // from 2400 to 9600, so a grid starting at 3000 and 6000 wide keeps left 2400 and right 9600.
    const int left = std::min(VSPrint.gridLeft(), middle - kMinTextBand / 2);
    const int right = std::max(VSPrint.gridLeft() + VSPrint.gridWidth(), middle + kMinTextBand / 2);
    const QString date = QStringLiteral("打印日期：") + ChineseDateText(Clock::today());
    const QString heiti = QStringLiteral("黑体");
    const QString songti = QStringLiteral("宋体");
    // Positions follow from the margins: the title at 600, the subtitle and page number at 1190,
    // and the date at pageHeight - 950.
    for (int p = 1; p <= pages; ++p) {
      VSPrint.addText(p, title, heiti, 20, PrintDocument::Align::Center, middle, kTopMargin - 800);
      VSPrint.addText(p, subtitle, songti, 10, PrintDocument::Align::Left, left, kTopMargin - 210);
      VSPrint.addText(p, QStringLiteral("%1/%2").arg(p).arg(pages), songti, 10, PrintDocument::Align::Right, right,
                      kTopMargin - 210);
      VSPrint.addText(p, date, songti, 10, PrintDocument::Align::Right, right, VSPrint.pageHeight() - kBottomMargin + 50);
    }
    restoreColours();
    VSPrint.preparePrinter(printer());
  } catch (const std::exception&) {
    restoreColours();
    ReportPrinterFailure();
    return;
  }
  // Reached only when no exception was caught, so a failed build never opens the preview.
  RunModal(this);
}
