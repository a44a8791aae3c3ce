#pragma once
// Our own reader of the Excel 97-2003 records FreeXL does not give: the compound file's streams, the
// sheets' hidden state, a password (FILEPASS), the number formats, and the cached results of
// formulas. Plain C++ without Qt, so that the fuzz build (no Qt) can run it on hostile files; every
// length and offset comes from the file and is checked before it is used.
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
  std::uint16_t codePage = 1252;
  bool encrypted = false;  // a FILEPASS record: what follows it cannot be read
  bool date1904 = false;
  std::vector<Sheet> sheets;
  std::vector<std::uint16_t> cellFormats;           // the number format of each XF, by XF index
  std::map<std::uint16_t, std::string> formatCodes;  // the workbook's own formats (UTF-8)
};

// The globals at the start of a workbook stream; nothing when the stream is no BIFF8 or BIFF5
// workbook.
std::optional<Globals> ReadGlobals(std::string_view stream);

// A cell FreeXL gives wrongly or not at all: a formula with its cached result, or a number whose
// format counts elapsed time.
struct Cell {
  enum Kind { Number, Text, Boolean, Error, Unreadable };
  std::uint16_t row = 0;
  std::uint16_t column = 0;
  Kind kind = Unreadable;
  double number = 0;     // Number; Boolean 1 or 0
  std::string text;      // Text, UTF-8
  std::uint16_t format = 0;  // the number format of its XF
  bool formula = false;
};

// The formula cells of the sheet whose BOF is at `offset`, and its number cells whose format counts
// elapsed time. A formula whose string result is missing or cut short is Unreadable.
std::vector<Cell> ReadSheetCells(std::string_view stream, const Globals& globals, std::uint32_t offset);

// A number format that counts elapsed hours, minutes or seconds ("[h]:mm", "[mm]:ss", built-in 46):
// its value is a duration, not a time of day or a date.
bool CountsElapsedTime(std::uint16_t formatId, std::string_view code);

}  // namespace xls
