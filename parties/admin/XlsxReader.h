#pragma once
// Reading the worksheet to import of an Office Open XML workbook (.xlsx) into the same cells the .xls
// reader gives, so that the import treats both alike. The parts are streamed out of the archive,
// never unpacked whole.
#include <QString>
#include <QStringList>

#include "parties/admin/ExcelImport.h"

enum class XlsxRead {
  Done,
  NotAWorkbook,  // a ZIP that is no .xlsx: a macro-enabled workbook, an OpenDocument sheet, anything else
  Damaged,       // the archive or one of the parts it needs cannot be read
  TooLarge,      // the sheet holds more than kXlsxPartLimit bytes of XML
  StringsTooLarge,  // so does the shared-string table
  StylesTooLarge,   // or the styles
  AllHidden,     // every sheet is hidden
};

// The most XML one part of a workbook may unpack to.
inline constexpr qint64 kXlsxPartLimit = qint64(64) << 20;

// Reads the sheet to import into `sheet`: the visible sheet named "Sheet1" (in any case), else the
// first visible one by its order in the workbook; `sheetNames` gets every sheet's name. Shared
// strings with their rich-text runs joined and phonetic runs left out, inline strings, a formula's
// last value (a formula without one is an ExcelCell::Formula), booleans as 1 and 0, error cells as
// empty, numbers as FormattedNumber reads them by the cell's number format (1900 or 1904 system). Gaps,
// and cells or rows without a position, are placed as the .xls reader places them; a cell with a
// format only is no cell.
XlsxRead ReadXlsxSheet(const QString& path, ExcelSheet* sheet, QStringList* sheetNames);
