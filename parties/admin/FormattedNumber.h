#pragma once
// The one rule by which both workbook readers (.xls and .xlsx) turn a number and its cell's number
// format into the cell the import reads, so that a cell reads the same whatever format it was saved in.
#include <QString>

#include "parties/admin/ExcelImport.h"

// A number as a cell of its format shows it: a date for formats of year, month, day or weekday
// ("yyyy-MM-dd"), a time for time-of-day formats ("HH:mm:ss"), both for date-time formats; a number
// for every other format, formats of elapsed time ("[h]:mm", built-in 46), percentages and text ("@")
// among them. `code` is the format's own code, "" for a built-in format known by its id alone;
// `date1904` counts days from 1904 as such workbooks do.
ExcelCell FormattedNumber(double value, int formatId, const QString& code, bool date1904);
