/*
 * Fills the quick-pick combo boxes for a loan's rate, amount and term, and reads the chosen term
 * back. Amount captions and their digit strings are parallel arrays, so AmountPresetValue maps an
 * item index straight to its value. Term items carry their count as item data. FillTermPresets and
 * ShowTerm block change signals while they rebuild or move the list, and ChosenTerm reads the
 * count of the current item.
 */
#include "loans/LoanPresets.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <iterator>

namespace {
const char* const kRatePresets[] = {"一厘", "二厘", "三厘", "四厘", "五厘", "六厘", "七厘", "八厘", "九厘", "一分",
                                    "二分", "三分", "四分", "五分", "六分", "七分", "八分", "九分", "一角"};
const char* const kAmountPresets[] = {"五万",   "六万",   "七万",   "八万",   "九万",   "十万",  "十五万",
                                      "二十万", "三十万", "五十万", "一百万", "二百万", "五百万"};
const char* const kAmountValues[] = {"50000",  "60000",  "70000",   "80000",   "90000",   "100000", "150000",
                                     "200000", "300000", "500000", "1000000", "2000000", "5000000"};
// Index i of one array must match index i of the other, so adding a caption without its value (or
// a value without its caption) fails the build.
static_assert(std::size(kAmountPresets) == std::size(kAmountValues));
}  // namespace

void FillRatePresets(QComboBox* box) {
  for (const char* p : kRatePresets) box->addItem(QString::fromUtf8(p));
}

void FillAmountPresets(QComboBox* box) {
  for (const char* p : kAmountPresets) box->addItem(QString::fromUtf8(p));
}

QString AmountPresetValue(int index) {
  // Indexes outside the array, including -1 for no selection, give an empty string instead of
  // reading past the end.
  return index >= 0 && index < int(std::size(kAmountValues)) ? QString::fromLatin1(kAmountValues[index]) : QString();
}

namespace {
QString termText(int count, bool daily) { return QString::number(count) + (daily ? QStringLiteral("天") : QStringLiteral("个月")); }
}  // namespace

void FillTermPresets(QComboBox* box, bool daily) {
  QSignalBlocker block(box);
  box->clear();
  for (int i = 1; i <= (daily ? 100 : 12); ++i) box->addItem(termText(i, daily), i);
  box->setCurrentIndex(0);
}

void ShowTerm(QComboBox* box, int count, bool daily) {
  QSignalBlocker block(box);
  if (count <= 0) {
    box->setCurrentIndex(-1);
    return;
  }
  // Steps past every item with a lower count, so `at` is the first item at or above `count`. For
  // example, 15 in the 1..12 month list runs to the end and is inserted there, while 7 stops on
  // the existing 7 item.
  int at = 0;
  while (at < box->count() && box->itemData(at).toInt() < count) ++at;
  // A term longer than the presets is shown as an item of its own, in its place in the list.
  if (at == box->count() || box->itemData(at).toInt() != count) box->insertItem(at, termText(count, daily), count);
  box->setCurrentIndex(at);
}

// With no current item (index -1) this returns 0 and does not read item data.
int ChosenTerm(const QComboBox* box) { return box->currentIndex() < 0 ? 0 : box->currentData().toInt(); }
