/*
 * Builds minimal .xlsx files with libzip. `workbookOf` packs three fixed package parts and a
 * worksheet wrapped around the caller's `sheetData` XML into a zip at `path`. `FarRightWorkbook`
 * and `WideWorkbook` only generate that row XML and hand it over. Every function returns `path`
 * when the archive was written and an empty string on any libzip failure.
 */
#include "tools/SampleWorkbooks.h"

#include <QByteArray>
#include <QFile>

#include <zip.h>

#include <utility>
#include <vector>

namespace {

// A workbook of one sheet "Sheet1" holding `rows` (the XML inside its sheetData), as a small
// program writes one: no shared strings, no styles.
QString workbookOf(const QString& path, const QByteArray& rows) {
  // Any old file is removed and the archive is opened with ZIP_TRUNCATE, so no entry of an earlier
  // workbook at `path` can survive into the new one.
  QFile::remove(path);
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // The libzip error code left in `error` is dropped; the caller only sees the empty string.
  if (!z) return {};
  // `zip_source_buffer` with a free flag of 0 neither copies nor frees these buffers, and libzip
  // reads them when the archive is closed, so `parts` must stay alive until `zip_close` below.
  const std::vector<std::pair<const char*, QByteArray>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
       "r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows + "</sheetData></worksheet>"},
  };
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    if (!s || zip_file_add(z, name, s, ZIP_FL_OVERWRITE) < 0) {
      // `zip_discard` abandons the archive without writing it, so a failed add leaves no partial
      // workbook behind.
      zip_discard(z);
      return {};
    }
  }
  // The file is only written here; a nonzero result means the archive could not be written.
  return zip_close(z) == 0 ? path : QString();
}

}  // namespace

QString FarRightWorkbook(const QString& path, int count) {
  // Row 1 is the title row: a formatted empty A1 and an inline-string title in the last column,
  // XFD1.
  QByteArray rows = "<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"XFD1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>";
  for (int r = 2; r <= count; ++r) {
    const QByteArray n = QByteArray::number(r);
    // Only rows 2 to 2000 get the formatted empty A cell. With `count` 1000000, rows 2001 onward
    // hold just their XFD cell. A `count` below 2 yields the title row alone.
    const QByteArray formatted = r <= 2000 ? "<c r=\"A" + n + "\" s=\"1\"/>" : QByteArray();
    // Each data cell's value is its own row number, e.g. row 7 holds `<v>7</v>` at XFD7.
    rows += "<row r=\"" + n + "\">" + formatted + "<c r=\"XFD" + n + "\"><v>" + n + "</v></c></row>";
  }
  return workbookOf(path, rows);
}

QString WideWorkbook(const QString& path, int columns) {
  QByteArray titles, values;
  for (int c = 1; c <= columns; ++c) {
    // These cells carry no `r` attribute, so their column is implied by order alone. With
    // `columns` of 0 or less, both rows are written empty.
    titles += "<c t=\"inlineStr\"><is><t>列" + QByteArray::number(c) + "</t></is></c>";
    values += "<c><v>" + QByteArray::number(c) + "</v></c>";
  }
  return workbookOf(path, "<row>" + titles + "</row><row>" + values + "</row>");
}

