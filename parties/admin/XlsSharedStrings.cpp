/*
 * Reports a compound file as password-protected when it holds a stream named EncryptedPackage.
 */
#include "parties/admin/XlsSharedStrings.h"

#include "parties/admin/XlsRecords.h"

bool IsEncryptedPackage(const QByteArray& file) {
  return xls::CompoundStream(std::string_view(file.constData(), size_t(file.size())), {u"EncryptedPackage"}).has_value();
}
