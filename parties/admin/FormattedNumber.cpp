#include "parties/admin/FormattedNumber.h"

#include <QDateTime>

#include <cmath>

namespace {

// How a number format shows a value: as a number or as a date, a time or both.
enum class Shown { Number, Date, DateTime, Time };

Shown builtInFormat(int id) {
  switch (id) {
    case 14: case 15: case 16: case 17:
    case 27: case 28: case 29: case 30: case 31: case 36:
    case 50: case 51: case 52: case 53: case 54: case 57: case 58:
      return Shown::Date;
    case 22:
      return Shown::DateTime;
    case 18: case 19: case 20: case 21: case 45: case 47:
    case 32: case 33: case 34: case 35: case 55: case 56:
      return Shown::Time;
    default:
      return Shown::Number;  // 46, [h]:mm:ss, counts elapsed time
  }
}

// How a format's own code shows a number. Quoted text, escaped characters and brackets hold no
// codes, except the brackets of elapsed time ([h], [mm], [ss]), which make the number a duration
// whatever else the format holds. y, m, d and the weekday codes (aaa, nnn: three or more) make a
// date; h and s a time; an m beside h or s counts minutes. AM/PM and A/P are no codes of their own.
Shown customFormat(const QString& code) {
  bool y = false, m = false, d = false, h = false, s = false, weekday = false;
  const QString lower = code.toLower();
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const QChar c = lower[i];
    if (c == u'"') {
      i = lower.indexOf(u'"', i + 1);
      if (i < 0) break;
    } else if (c == u'[') {
      const qsizetype end = lower.indexOf(u']', i + 1);
      if (end < 0) break;
      const QStringView inside = QStringView(lower).mid(i + 1, end - i - 1);
      if (!inside.isEmpty() && inside.size() <= 2 && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's') &&
          inside.count(inside[0]) == inside.size())
        return Shown::Number;
      i = end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (QStringView(lower).mid(i).startsWith(u"am/pm")) {
      i += 4;
    } else if (QStringView(lower).mid(i).startsWith(u"a/p")) {
      i += 2;
    } else if (c == u'a' || c == u'n') {
      qsizetype run = 1;
      while (i + run < lower.size() && lower[i + run] == c) ++run;
      weekday = weekday || run >= 3;
      i += run - 1;
    } else {
      switch (c.unicode()) {
        case 'y': y = true; break;
        case 'm': m = true; break;
        case 'd': d = true; break;
        case 'h': h = true; break;
        case 's': s = true; break;
        default: break;
      }
    }
  }
  const bool time = h || s;
  const bool date = y || d || weekday || (m && !time);
  if (date) return time ? Shown::DateTime : Shown::Date;
  return time ? Shown::Time : Shown::Number;
}

}  // namespace

ExcelCell FormattedNumber(double value, int formatId, const QString& code, bool date1904) {
  const Shown shown = code.isEmpty() ? builtInFormat(formatId) : customFormat(code);
  ExcelCell c;
  if (shown == Shown::Number || !std::isfinite(value) || value < 0 || value >= 2958466) {  // beyond 9999-12-31: a number
    c.kind = ExcelCell::Number;
    c.number = value;
    return c;
  }
  auto days = static_cast<qint64>(std::floor(value));
  qint64 seconds = std::llround((value - double(days)) * 86400.0);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // The 1900 system counts a 29 February 1900 that never was: days before it start a day later.
  const QDate base = date1904 ? QDate(1904, 1, 1) : (days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
  const QDateTime at(base.addDays(days), QTime(0, 0).addSecs(int(seconds)));
  switch (shown) {
    case Shown::Time:
      c.kind = ExcelCell::Time;
      c.text = at.toString(QStringLiteral("HH:mm:ss"));
      break;
    case Shown::DateTime:
      c.kind = ExcelCell::DateTime;
      c.text = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      break;
    default:
      c.kind = ExcelCell::Date;
      c.text = at.toString(QStringLiteral("yyyy-MM-dd"));
      break;
  }
  return c;
}
