// The .xls record reader on any bytes: as a compound file, and as a workbook stream itself so that
// the records (the globals with their shared strings, and every cell record of every sheet) are
// reached without a sound compound file around them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parties/admin/XlsRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  (void)xls::CompoundStream(file, {u"EncryptedPackage"});
  const auto stream = xls::WorkbookStream(file);
  for (const std::string_view s : {stream ? std::string_view(*stream) : std::string_view(), file}) {
    const auto globals = xls::ReadGlobals(s);
    if (!globals) continue;
    for (const xls::Sheet& sheet : globals->sheets) {
      const auto cells = xls::ReadSheetCells(s, *globals, sheet.offset);
      // A shared text names a string the table holds.
      if (cells)
        for (const xls::Cell& c : *cells)
          if (c.kind == xls::Cell::SharedText && c.index >= globals->sharedStrings.size()) __builtin_trap();
    }
  }
  return 0;
}
