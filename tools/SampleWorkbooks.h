#pragma once
// .xlsx workbooks of the shapes that cost the import memory, written as a small program writes them
// (one sheet "Sheet1", no shared strings, no styles): the import's tests read them, the bench
// measures reading them.
#include <QString>

// `count` rows, the first a title, each with one cell in the sheet's last column (XFD); the first
// 2,000 also with an empty formatted cell in the first column, as a sheet formatted whole keeps them.
// Returns `path`, or "" when it could not be written.
QString FarRightWorkbook(const QString& path, int count);

// Titles and a row of values in the first `columns` columns. Returns `path`, or "" when it could not
// be written.
QString WideWorkbook(const QString& path, int columns);
