/*
 * Saves a grid as an .xlsx workbook through a work file: SaveGridAsWorkbook gives
 * WriteThroughWorkFile a writer that fills the name it is handed with writeWorkbook, then turns
 * the outcome into a sentence with ExportFailure. writeWorkbook keeps only shown columns and maps
 * each to its sheet column. It sizes the sheet's columns from the grid's widths and writes each
 * row with the header, totals or plain text format. Blocks that span rows or shown columns are
 * merged. Errors from writing cells and from closing the book end as one library error plus the
 * errno of a failed close.
 */
#include "platform/ExcelExport.h"

#include <QFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <vector>

#include "platform/Grid.h"
#include "platform/SafeFiles.h"

namespace {
// The workbook written to `file`; false with the errno the library kept and its own text.
bool writeWorkbook(const Grid& grid, const QString& file, int* systemError, QString* why) {
  // Cleared so a failed workbook_new reports the errno it set itself, not one left by earlier
  // calls.
  errno = 0;
  lxw_workbook* book = workbook_new(QFile::encodeName(file).constData());
  if (!book) {
    *systemError = errno;
    *why = QStringLiteral("workbook_new");
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);

  // Every cell is stored as text ("@"), as the lists show it.
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  lxw_format* header = workbook_add_format(book);
  format_set_num_format(header, "@");
  format_set_bold(header);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  format_set_border(header, LXW_BORDER_THIN);
  lxw_format* totals = workbook_add_format(book);
  format_set_num_format(totals, "@");
  format_set_font_color(totals, LXW_COLOR_RED);

  std::vector<int> shown;
  for (int c = 0; c < grid.cols(); ++c)
    if (!grid.colHidden(c)) shown.push_back(c);
  // Maps each grid column to its place among the shown ones, -1 when hidden: with column 1 of four
  // hidden, shown is {0,2,3} and position {0,-1,1,2}.
  std::vector<int> position(static_cast<size_t>(grid.cols()), -1);
  for (size_t i = 0; i < shown.size(); ++i) position[static_cast<size_t>(shown[i])] = static_cast<int>(i);

  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<lxw_col_t>(i);
    // The grid's widths are in twips; dividing by kTwipsPerPixel gives the pixel width the library
    // takes.
    worksheet_set_column_pixels(sheet, c, c, static_cast<uint32_t>(grid.colWidth(shown[i]) / kTwipsPerPixel), text);
  }

  lxw_error error = LXW_NO_ERROR;
  // Writing stops at the first failed cell; the inner break leaves the columns and this test
  // leaves the rows.
  for (int r = 0; r < grid.rows() && error == LXW_NO_ERROR; ++r) {
    lxw_format* format = r < grid.fixedRows() ? header : (grid.isTotalsRow(r) ? totals : text);
    for (int c : shown) {
      Grid::CellRange b = grid.mergedRange(r, c);
      int first = -1, last = -1;
      // The first and last shown columns of the cell's block, so a block whose left columns are
      // hidden is anchored at its first shown one.
      for (int k = b.left; k <= b.right; ++k)
        if (position[static_cast<size_t>(k)] >= 0) {
          if (first < 0) first = k;
          last = k;
        }
      if (b.top != r || first != c) continue;  // part of a block written with its first cell
      const QByteArray value = grid.displayText(r, c).toUtf8();
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(position[static_cast<size_t>(c)]);
      // With columns 1 to 3 merged and 1 hidden, first is 2 and last 3, giving sheet columns 1 to
      // 2.
      if (b.bottom > b.top || last > first) {
        error = worksheet_merge_range(sheet, row, col, static_cast<lxw_row_t>(b.bottom),
                                      static_cast<lxw_col_t>(position[static_cast<size_t>(last)]), value.constData(), format);
      } else if (!value.isEmpty()) {
        error = worksheet_write_string(sheet, row, col, value.constData(), format);
      } else if (format != text) {
        error = worksheet_write_blank(sheet, row, col, format);
      }
      if (error != LXW_NO_ERROR) break;
    }
  }
  errno = 0;
  lxw_error closed = workbook_close(book);
  // The library writes the file with stdio at the close and keeps the cause of a failed write there.
  const int closeError = errno;
  // A cell error comes first; the book is still closed so it is freed, and errno is reported only
  // when the close itself failed.
  if (error == LXW_NO_ERROR) error = closed;
  if (error == LXW_NO_ERROR) return true;
  *systemError = closed != LXW_NO_ERROR ? closeError : 0;
  *why = QString::fromUtf8(lxw_strerror(error));
  return false;
}
}  // namespace

QString SaveGridAsWorkbook(const Grid& grid, const QString& path, QString* details) {
  // The writer ignores the descriptor and lets the library open the work file by the name it is
  // given.
  const WorkFileOutcome saved = WriteThroughWorkFile(path, MaskedMode(0666), FileEnd::Zip, WorkFileWriter::KernelName, [&grid](int, const QString& fdName, int* error, QString* why) {
    return writeWorkbook(grid, fdName, error, why);
  });
  return ExportFailure(saved, path, details);
}

QString SaveGridAsWorkbook(const Grid& grid, const QString& path) { return SaveGridAsWorkbook(grid, path, nullptr); }
