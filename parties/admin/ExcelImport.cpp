#include "parties/admin/ExcelImport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#include "app/data/DataAccess.h"
#include "app/services/DocumentNumbers.h"
#include "app/services/LoginState.h"
#include "app/services/Pinyin.h"
#include "app/services/TextLimits.h"
#include "parties/PartyData.h"
#include "parties/admin/FormattedNumber.h"
#include "parties/admin/XlsRecords.h"
#include "parties/admin/XlsSharedStrings.h"
#include "parties/admin/XlsxReader.h"

namespace {

// Spreadsheets keep 15 significant digits of a number; a whole number of 16 digits or more has lost
// its end.
constexpr double kExactDigitsLimit = 1e15;

const QString kBirthdayField = QStringLiteral("生日");

QString unreadable(const QString& path) {
  return QStringLiteral("无法读取“%1”：它不是Excel工作簿（.xls 或 .xlsx），或文件已损坏。\n"
                        "请在表格程序中把它另存为 .xls 或 .xlsx 后再导入。")
      .arg(QFileInfo(path).fileName());
}

ImportRefused encrypted(const QString& path) {
  return ImportRefused(QStringLiteral("工作簿已加密，请在表格程序中取消密码后再导入：") + QFileInfo(path).fileName());
}

ImportRefused allHidden(const QString& path, const QStringList& names) {
  return ImportRefused(QStringLiteral("工作簿中的工作表都已隐藏（%1），请在表格程序中取消隐藏后再导入：").arg(names.join(QStringLiteral("、"))) +
                       QFileInfo(path).fileName());
}

ImportRefused tooLarge(const QString& path, const QString& what, const QString& advice = {}) {
  return ImportRefused(QStringLiteral("“%1”的%2超过%3MB，太大，无法导入。").arg(QFileInfo(path).fileName(), what).arg(kXlsxPartLimit >> 20) + advice);
}

ExcelSheet readXlsx(const QString& path) {
  ExcelSheet sheet;
  QStringList names;
  switch (ReadXlsxSheet(path, &sheet, &names)) {
    case XlsxRead::Done:
      return sheet;
    case XlsxRead::NotAWorkbook:
      throw ImportRefused(QStringLiteral("只能导入 Excel 工作簿（.xls 或 .xlsx），请在表格程序中另存为 .xls 或 .xlsx 后再导入：") +
                          QFileInfo(path).fileName());
    case XlsxRead::TooLarge:
      throw tooLarge(path, QStringLiteral("工作表"), QStringLiteral("请把数据分成几个工作簿后再导入。"));
    case XlsxRead::StringsTooLarge:
      throw tooLarge(path, QStringLiteral("共享字符串表"));
    case XlsxRead::StylesTooLarge:
      throw tooLarge(path, QStringLiteral("样式表"));
    case XlsxRead::AllHidden:
      throw allHidden(path, names);
    case XlsxRead::Damaged:
      break;
  }
  throw ImportRefused(unreadable(path));
}

// The texts of an .xls workbook, each made a QString once: every cell that shows a shared string
// shares its one copy.
struct XlsTexts {
  QStringList shared;
  QHash<quint16, QString> formatCodes;
  bool date1904 = false;
};

// A cell of the .xls record reader as the import reads it.
ExcelCell cellFrom(const xls::Cell& v, const XlsTexts& texts) {
  ExcelCell c;
  const auto text = [&c](const QString& t) {
    // A text of no characters is as empty as a cell without a value.
    if (t.isEmpty()) return;
    c.kind = ExcelCell::Text;
    c.text = t;
  };
  switch (v.kind) {
    case xls::Cell::Number:
      c = FormattedNumber(v.number, v.format, texts.formatCodes.value(v.format), texts.date1904);
      break;
    case xls::Cell::Boolean:
      c.kind = ExcelCell::Number;
      c.number = v.number;
      break;
    case xls::Cell::Text:
      text(QString::fromStdString(v.text));
      break;
    case xls::Cell::SharedText:
      text(texts.shared.value(qsizetype(v.index)));
      break;
    case xls::Cell::Error:
      break;  // #N/A, #DIV/0! read as an empty cell, as in an .xlsx
    case xls::Cell::Unreadable:
      c.kind = ExcelCell::Formula;
      break;
  }
  return c;
}

QString cancelled(const QString& reason) { return reason + QStringLiteral("\n导入已取消，没有导入任何数据。"); }

// `where` is "第N行“字段”": the cell's formula result could not be read, and an empty value would
// be stored in its place.
QString formulaWithoutResult(const QString& where) {
  return where + QStringLiteral("是公式，请在表格程序中复制后选择性粘贴为数值再导入");
}

// What a row holds in a column it has no cell in.
const ExcelCell kNoCell;

// The first of a row's cells at or after `column`.
template <class Cells>
auto cellAtOrAfter(Cells& cells, int column) {
  return std::lower_bound(cells.begin(), cells.end(), column, [](const auto& c, int col) { return c.first < col; });
}

bool blank(const ExcelCell& c) {
  if (c.kind == ExcelCell::Empty) return true;
  if (c.kind != ExcelCell::Text) return false;
  const QString t = c.text.trimmed();
  return t.isEmpty() || t == QLatin1String("'");
}

}  // namespace

ExcelRow::ExcelRow(std::initializer_list<ExcelCell> cells) {
  int column = 0;
  for (const ExcelCell& c : cells) set(column++, c);
}

const ExcelCell& ExcelRow::at(int column) const {
  const auto it = cellAtOrAfter(cells_, column);
  return it != cells_.end() && it->first == column ? it->second : kNoCell;
}

void ExcelRow::set(int column, ExcelCell cell) {
  // Cells mostly come left to right: appending is the common case.
  auto it = !cells_.empty() && cells_.back().first < column ? cells_.end() : cellAtOrAfter(cells_, column);
  const bool there = it != cells_.end() && it->first == column;
  if (cell.kind == ExcelCell::Empty) {
    if (there) cells_.erase(it);
  } else if (there) {
    it->second = std::move(cell);
  } else {
    cells_.insert(it, {column, std::move(cell)});
  }
}

const ExcelCell& ExcelSheet::cell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows.size())) return kNoCell;
  return rows[static_cast<size_t>(row)].at(column);
}

QString ExcelSheet::title(int column) const { return ExcelCellText(cell(0, column)).trimmed(); }

std::vector<int> ExcelSheet::usedColumns(int rowCount) const {
  std::vector<char> used(static_cast<size_t>(std::max(columns, 0)), 0);
  const size_t last = std::min(rows.size(), static_cast<size_t>(std::max(rowCount, 0)));
  for (size_t r = 0; r < last; ++r)
    for (const auto& [column, c] : rows[r].cells())
      if (column >= 0 && column < columns) used[static_cast<size_t>(column)] = 1;
  std::vector<int> out;
  for (size_t c = 0; c < used.size(); ++c)
    if (used[c]) out.push_back(static_cast<int>(c));
  return out;
}

QString ExcelColumnName(int column) {
  QString letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
  return QStringLiteral("%1 (%2)").arg(letters).arg(column + 1);
}

namespace {

// The sheet of an .xls workbook (Excel 97-2003 or 5.0/95), every cell read by our own record reader.
ExcelSheet readXls(const QString& path) {
  QByteArray bytes;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ImportRefused(unreadable(path));
    bytes = file.readAll();
  }
  // An .xlsx with a password is kept in a compound file too.
  if (IsEncryptedPackage(bytes)) throw encrypted(path);
  const auto stream = xls::WorkbookStream(std::string_view(bytes.constData(), size_t(bytes.size())));
  bytes.clear();
  const auto globals = stream ? xls::ReadGlobals(*stream) : std::nullopt;
  if (!globals) throw ImportRefused(unreadable(path));
  if (globals->encrypted) throw encrypted(path);
  if (!globals->codePageReadable)
    throw ImportRefused(QStringLiteral("工作簿的文字使用代码页CP%1，本机无法转换，请在表格程序中另存为 .xls 或 .xlsx 后再导入：")
                            .arg(globals->codePage) +
                        QFileInfo(path).fileName());

  QStringList names;
  for (const xls::Sheet& s : globals->sheets) names << QString::fromStdString(s.name);
  // The visible "Sheet1" the import asks for, else the first sheet the user can see.
  const auto& sheets = globals->sheets;
  auto chosen = std::find_if(sheets.begin(), sheets.end(), [](const xls::Sheet& s) {
    return !s.hidden && QString::fromStdString(s.name).compare(QLatin1String("Sheet1"), Qt::CaseInsensitive) == 0;
  });
  if (chosen == sheets.end()) chosen = std::find_if(sheets.begin(), sheets.end(), [](const xls::Sheet& s) { return !s.hidden; });
  if (chosen == sheets.end()) {
    if (sheets.empty()) throw ImportRefused(unreadable(path));
    throw allHidden(path, names);
  }
  auto cells = xls::ReadSheetCells(*stream, *globals, chosen->offset);
  if (!cells) throw ImportRefused(unreadable(path));
  // Placed row by row, left to right, each row's cells are appended, whatever order the records
  // came in; of two records for one cell the later holds its value.
  std::stable_sort(cells->begin(), cells->end(),
                   [](const xls::Cell& a, const xls::Cell& b) { return std::tie(a.row, a.column) < std::tie(b.row, b.column); });

  XlsTexts texts;
  texts.shared.reserve(qsizetype(globals->sharedStrings.size()));
  for (const std::string& s : globals->sharedStrings) texts.shared << QString::fromStdString(s);
  for (const auto& [id, code] : globals->formatCodes) texts.formatCodes.insert(id, QString::fromStdString(code));
  texts.date1904 = globals->date1904;
  ExcelSheet sheet;
  sheet.name = QString::fromStdString(chosen->name);
  for (const xls::Cell& v : *cells) {
    ExcelCell c = cellFrom(v, texts);
    if (v.row >= sheet.rows.size()) {
      if (c.kind == ExcelCell::Empty) continue;
      sheet.rows.resize(size_t(v.row) + 1);
    }
    if (c.kind != ExcelCell::Empty) sheet.columns = std::max(sheet.columns, int(v.column) + 1);
    sheet.rows[v.row].set(v.column, std::move(c));
  }
  return sheet;
}

}  // namespace

ExcelSheet ReadExcelSheet(const QString& path) {
  if (!QFileInfo(path).isFile()) throw ImportRefused(QStringLiteral("找不到文件“%1”。").arg(path));
  // What the file holds decides how it is read, not its name: a ZIP is an .xlsx or no workbook at
  // all; a compound file is an .xls, or the encrypted package of a workbook with a password.
  QByteArray start;
  {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) throw ImportRefused(unreadable(path));
    start = probe.read(8);
  }
  ExcelSheet sheet = start.startsWith("PK") ? readXlsx(path) : readXls(path);
  // The preview and the binding work column by column; so many columns are no list of parties.
  if (sheet.usedColumns(INT_MAX).size() > size_t(kImportColumnLimit))
    throw ImportRefused(QStringLiteral("工作表“%1”的数据超过%2列，无法导入。").arg(sheet.name).arg(kImportColumnLimit));
  return sheet;
}

QString ExcelCellText(const ExcelCell& cell) {
  if (cell.kind != ExcelCell::Number) return cell.text;
  const double v = cell.number;
  if (!std::isfinite(v) || v != std::floor(v)) return QString::number(v, 'g', 15);
  if (std::fabs(v) < kExactDigitsLimit) return QString::number(v, 'f', 0);
  // The 15 digits kept, then zeros to the number's length.
  const QString e = QString::number(v, 'e', 14);  // "-6.21700001000123e+18"
  const qsizetype mark = e.indexOf(QLatin1Char('e'));
  QString digits = e.left(mark).remove(QLatin1Char('.'));
  const bool negative = digits.startsWith(QLatin1Char('-'));
  if (negative) digits.remove(0, 1);
  const int length = e.mid(mark + 1).toInt() + 1;
  return (negative ? QStringLiteral("-") : QString()) + digits.leftJustified(length, QLatin1Char('0'), true);
}

QString ImportCellText(const ExcelCell& cell, const QString& field, int line) {
  switch (cell.kind) {
    case ExcelCell::Empty:
      return {};
    case ExcelCell::Text: {
      const QString t = cell.text.trimmed();
      return t == QLatin1String("'") ? QString() : t;
    }
    case ExcelCell::Number: {
      const double v = cell.number;
      if (!std::isfinite(v)) throw ImportRefused(cancelled(QStringLiteral("第%1行“%2”不是有效的数字。").arg(line).arg(field)));
      if (std::fabs(v) >= kExactDigitsLimit)
        throw ImportRefused(
            cancelled(QStringLiteral("%1的数字超过15位，表格程序已改动其末位，请把该列设为文本后重新导入（第%2行）").arg(field).arg(line)));
      return ExcelCellText(cell);
    }
    case ExcelCell::DateTime:
      return cell.text.endsWith(QLatin1String(" 00:00:00")) ? cell.text.left(10) : cell.text;
    case ExcelCell::Date:
    case ExcelCell::Time:
      return cell.text;
    case ExcelCell::Formula:
      throw ImportRefused(cancelled(formulaWithoutResult(QStringLiteral("第%1行“%2”").arg(line).arg(field))));
  }
  return {};
}

QString ImportDateText(const ExcelCell& cell, const QString& where) {
  auto refuse = [&](const QString& shown) {
    return ImportRefused(cancelled(where + QStringLiteral("的“%1”不是日期（例如 1990-03-07）。").arg(shown)));
  };
  auto fromParts = [](int y, int m, int d) {
    const QDate date(y, m, d);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
  };
  switch (cell.kind) {
    case ExcelCell::Empty:
      return {};
    case ExcelCell::Date:
    case ExcelCell::DateTime:
      return cell.text.left(10);
    case ExcelCell::Number: {
      // A date typed as digits, 19900307.
      const double v = cell.number;
      if (v == std::floor(v) && v >= 10000101 && v <= 99991231) {
        const auto n = static_cast<int>(v);
        const QString s = fromParts(n / 10000, n / 100 % 100, n % 100);
        if (!s.isEmpty()) return s;
      }
      throw refuse(ExcelCellText(cell));
    }
    case ExcelCell::Time:
      throw refuse(cell.text);
    case ExcelCell::Formula:
      throw ImportRefused(cancelled(formulaWithoutResult(where)));
    case ExcelCell::Text:
      break;
  }
  const QString t = cell.text.trimmed();
  if (t.isEmpty() || t == QLatin1String("'")) return {};
  static const QRegularExpression separated(QStringLiteral(R"(^(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?$)"));
  static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
  for (const QRegularExpression* re : {&separated, &compact}) {
    const QRegularExpressionMatch m = re->match(t);
    if (!m.hasMatch()) continue;
    const QString s = fromParts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!s.isEmpty()) return s;
  }
  throw refuse(t);
}

ImportTarget TargetForKind(qint16 kind, qint16 paramNumber) {
  ImportTarget t;
  t.kind = kind;
  switch (kind) {
    case 3:
      t.table = QStringLiteral("PJ_Zaxiang");
      t.fields = QStringList{QStringLiteral("名称")};
      // Only lists with an extra value in 参数1 or 参数2 have one to import.
      if (paramNumber == 1 || paramNumber == 2) t.fields << QStringLiteral("参数") + QString::number(paramNumber);
      t.nameField = QStringLiteral("名称");
      break;
    case 4:
      t.table = QStringLiteral("PJ_Kehu");
      t.fields = QStringLiteral("姓名,性别,手机,座机,身份证号,家庭住址,职业,银行帐号,健康状况,不良贷款记录,年收入,资产描述,生日").split(QLatin1Char(','));
      t.nameField = QStringLiteral("姓名");
      t.mnemonic = true;
      break;
    case 5:
      t.table = QStringLiteral("PJ_Kehu_Gs");
      t.fields = QStringLiteral("公司名称,法人姓名,法人职务,营业执照注册号,住所地,银行帐号,不良贷款记录,手机").split(QLatin1Char(','));
      t.nameField = QStringLiteral("公司名称");
      t.mnemonic = true;
      break;
    case 6:
      t.table = QStringLiteral("PJ_Gd");
      t.fields = QStringLiteral("姓名,性别,家庭住址,手机,身份证号,银行账号,备注").split(QLatin1Char(','));
      t.nameField = QStringLiteral("姓名");
      t.mnemonic = true;
      break;
    default:
      throw ImportRefused(QStringLiteral("没有指定导入的对象（%1），无法导入。").arg(kind));
  }
  return t;
}

int ImportSheet(const ExcelSheet& sheet, const ImportRequest& request, const ImportProgress& progress) {
  const ImportTarget& target = request.target;
  if (target.table.isEmpty()) throw ImportRefused(QStringLiteral("没有指定导入的对象，无法导入。"));
  if (request.bindings.empty()) throw ImportRefused(QStringLiteral("请先绑定要导入的字段：选择数据库表格字段，填写对应的Excel列号，再按“绑定”。"));
  if (sheet.isEmpty()) throw ImportRefused(QStringLiteral("工作表“%1”是空的，没有可导入的数据。").arg(sheet.name));

  QSet<QString> seenFields;
  for (const FieldBinding& b : request.bindings) {
    // Field names reach the SQL text, so only the target's own fields pass.
    if (!target.fields.contains(b.field)) throw ImportRefused(QStringLiteral("字段“%1”不能导入到此表。").arg(b.field));
    if (seenFields.contains(b.field)) throw ImportRefused(QStringLiteral("字段“%1”绑定了两次。").arg(b.field));
    seenFields.insert(b.field);
    if (b.column < 1 || b.column > sheet.columns)
      throw ImportRefused(cancelled(QStringLiteral("“%1”绑定的第%2列不在工作表中（工作表“%3”共有%4列）。")
                                        .arg(b.field)
                                        .arg(b.column)
                                        .arg(sheet.name)
                                        .arg(sheet.columns)));
  }
  if (!seenFields.contains(target.nameField))
    throw ImportRefused(QStringLiteral("请绑定“%1”字段：每条导入的记录都需要它。").arg(target.nameField));

  // Every row is converted and checked before anything is written.
  struct Row {
    int line = 0;  // the sheet's row number as Excel shows it
    QVariantList values;
    QString name;
  };
  std::vector<Row> rows;
  for (int r = 1; r < static_cast<int>(sheet.rows.size()); ++r) {
    bool any = false;
    for (const FieldBinding& b : request.bindings) any = any || !blank(sheet.cell(r, b.column - 1));
    if (!any) continue;  // a blank line, or formatted rows below the data
    Row row;
    row.line = r + 1;
    for (const FieldBinding& b : request.bindings) {
      const ExcelCell& c = sheet.cell(r, b.column - 1);
      const QString where = QStringLiteral("第%1行“%2”").arg(r + 1).arg(b.field);
      if (b.field == kBirthdayField) {
        const QString d = ImportDateText(c, where);
        row.values << (d.isEmpty() ? QVariant() : QVariant(d));
      } else {
        const QString t = ImportCellText(c, b.field, r + 1);
        // The server's column would refuse it (and the whole import with it) on save.
        const int limit = TextColumnLength(target.table, b.field);
        if (limit > 0 && t.size() > limit)
          throw ImportRefused(cancelled(where + QStringLiteral("不能超过%1个字，这一行无法导入。").arg(limit)));
        row.values << t;
        if (b.field == target.nameField) row.name = t;
      }
    }
    if (row.name.isEmpty())
      throw ImportRefused(cancelled(QStringLiteral("第%1行的“%2”是空的，这一行无法导入。").arg(r + 1).arg(target.nameField)));
    rows.push_back(std::move(row));
  }
  if (rows.empty()) throw ImportRefused(QStringLiteral("工作表“%1”中没有可导入的数据。").arg(sheet.name));

  QStringList columns;
  for (const FieldBinding& b : request.bindings) columns << b.field;
  const bool lookup = target.kind == 3;
  if (target.mnemonic) columns << QStringLiteral("助记符") << QStringLiteral("建档人");
  if (lookup) columns << QStringLiteral("类别") << QStringLiteral("代码") << QStringLiteral("排序");
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  const QString insert = QStringLiteral("insert into %1 (%2) values (%3)").arg(target.table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));

  Transaction transaction;
  qint64 code = 0;
  qint64 position = 0;
  if (lookup) {
    // A list holds each name once, as adding an item by hand requires.
    QSet<QString> names;
    // Read locked, as adding one item is: a name another workstation adds meanwhile waits or is seen.
    const QueryResult existing =
        Db().query(QStringLiteral("select 名称 from ") + CurrentDialect().lockedTable(QStringLiteral("PJ_Zaxiang")) + QStringLiteral(" where 类别=?"),
                   {request.category});
    for (const QVariantList& r : existing.rows) names.insert(VariantText(r.value(0)));
    for (const Row& row : rows) {
      // The lookup form's rule: a name kept in the accounts' comma lists holds no comma.
      if (LookupNameRefusesComma(request.category) && row.name.contains(QLatin1Char(',')))
        throw ImportRefused(cancelled(
            QStringLiteral("第%1行的“%2”含有英文逗号“,”，这一行无法导入。").arg(row.line).arg(target.nameField)));
      if (names.contains(row.name))
        throw ImportRefused(cancelled(QStringLiteral("第%1行的名称“%2”在此列表中已经有了。").arg(row.line).arg(row.name)));
      names.insert(row.name);
    }
    code = NextCodeNumber(QStringLiteral("PJ_Zaxiang"));
    if (code <= 0) throw ImportRefused(cancelled(QStringLiteral("无法取得新的代码。")));
    if (code + static_cast<qint64>(rows.size()) - 1 > 32767) throw ImportRefused(cancelled(QStringLiteral("代码将超过 32767。")));
    position = static_cast<qint64>(VariantNumber(Db().scalar(QStringLiteral("select max(排序) from PJ_Zaxiang where 类别=?"), {request.category}))) + 1;
  }

  const int total = static_cast<int>(rows.size());
  if (progress) progress(0, total);
  int done = 0;
  for (const Row& row : rows) {
    QVariantList params = row.values;
    if (target.mnemonic) params << GetPinyinInitials(row.name) << gUserName;
    if (lookup) params << QVariant(static_cast<int>(request.category)) << QVariant(code++) << QVariant(position++);
    Db().Execute(insert, params);
    ++done;
    if (progress) progress(done, total);
  }
  transaction.Commit();
  return done;
}
