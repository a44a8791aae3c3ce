#pragma once
// Telling a workbook with a password from an .xls: the office programs keep the encrypted package of
// an .xlsx in a compound file, as they keep an .xls.
#include <QByteArray>

// Whether a compound file is a password-protected Office workbook: the encrypted package of an
// .xlsx, which the office programs keep in a compound file as they keep an .xls.
bool IsEncryptedPackage(const QByteArray& file);
