#pragma once
// Saving a grid as an Excel workbook (.xlsx): every shown cell as text, header rows included, with
// the header's merged captions and the totals row in red.
#include <QString>

class Grid;

// Writes the workbook; returns an empty text, or the sentence saying why it could not be written (a
// full disk, a folder this account may not write, a name swapped while it was written), with the
// library's and the system's text in `*details`.
QString SaveGridAsWorkbook(const Grid& grid, const QString& path);
QString SaveGridAsWorkbook(const Grid& grid, const QString& path, QString* details);
