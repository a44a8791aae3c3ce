#pragma once
// Our own reader of Excel workbooks of the formats before .xlsx: Excel 97-2003 (BIFF8) and Excel
// 5.0/95 (BIFF5), their records in a compound file (OLE2). It gives the sheets with their hidden
// state, a password (FILEPASS), the number formats and every cell of a sheet. Plain C++ without Qt,
// so that the fuzz build (no Qt) can run it on hostile files; every length and offset comes from the
// file and is checked before it is used.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// The stream named one of `names` in a compound file (OLE2), or nothing when there is none or the
// file does not read cleanly.
std::optional<std::string> CompoundStream(std::string_view file, std::initializer_list<std::u16string_view> names);

// The workbook stream of an .xls ("Workbook", or "Book" in Excel 5.0/95 files).
std::optional<std::string> WorkbookStream(std::string_view file);

struct Sheet {
  std::string name;      // UTF-8
  bool hidden = false;   // hidden or very hidden
  std::uint32_t offset = 0;  // of its BOF record in the workbook stream
};

// What the workbook globals say.
struct Globals {
  bool biff5 = false;      // Excel 5.0/95: texts are bytes in `codePage`
  std::uint16_t codePage = 1252;  // a workbook without a CODEPAGE record is in Windows 1252
  bool codePageReadable = true;   // BIFF5: the system converts from `codePage`; else no text is read
  bool encrypted = false;  // a FILEPASS record: what follows it cannot be read
  bool date1904 = false;
  std::vector<Sheet> sheets;
  std::vector<std::uint16_t> cellFormats;           // the number format of each XF, by XF index
  std::map<std::uint16_t, std::string> formatCodes;  // the number formats written out (UTF-8)
  std::vector<std::string> sharedStrings;           // BIFF8's shared-string table (UTF-8)
};

// The globals at the start of a workbook stream; nothing when the stream is no BIFF8 or BIFF5
// workbook, or its shared-string table does not read whole.
std::optional<Globals> ReadGlobals(std::string_view stream);

// One cell that holds a value. Blank cells (BLANK, MULBLANK) hold none and are not given.
struct Cell {
  // Unreadable: a formula whose result the workbook does not hold in a form that can be read.
  enum Kind { Number, Text, SharedText, Boolean, Error, Unreadable };
  std::uint16_t row = 0;
  std::uint16_t column = 0;
  Kind kind = Unreadable;
  double number = 0;     // Number; Boolean 1 or 0
  std::string text;      // Text, UTF-8 (rich text without its formatting)
  std::uint32_t index = 0;   // SharedText: its place in Globals::sharedStrings
  std::uint16_t format = 0;  // Number: the number format of its XF (its code in Globals::formatCodes
                             // when written out, else a built-in format)
};

// Every cell of the sheet whose BOF is at `offset`, in the order of its records: numbers (NUMBER,
// RK, MULRK), texts (LABELSST, LABEL, RSTRING), booleans and errors (BOOLERR), formulas with their
// cached results (FORMULA and the STRING after it). Nothing when the sheet cannot be read whole: no
// BOF at `offset`, a cell record cut short, a shared string the table does not hold, or text in a
// code page the system cannot convert.
std::optional<std::vector<Cell>> ReadSheetCells(std::string_view stream, const Globals& globals, std::uint32_t offset);

}  // namespace xls
