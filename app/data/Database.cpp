/*
 * Builds SQL text for SQLite or SQL Server, tracks per thread which kind of step is running, and
 * wraps a DbBackend in a Connection that counts nested transactions. It can also refuse statements
 * that quote non-ASCII values instead of binding them. Execute and begin mark the thread's step as
 * Writes while they run, unless the start is running. Only the outermost begin, commit or rollback
 * reaches the backend, and an inner rollback dooms the whole transaction. A Recordset holds a
 * whole result in memory with a cursor, and keeps its ConnectionPtr so that AddNew, setValue,
 * Update and Delete write through that connection and read the row back.
 */
#include "app/data/Database.h"

#include "platform/Money.h"

#include <QRegularExpression>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Dialect

QString SqlDialect::quote(const QString& text) const {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  // Quotes are doubled: O'Neil becomes 'O''Neil' for SQLite and N'O''Neil' on the server, where
  // the N prefix keeps the text as Unicode.
  return (isServer() ? QStringLiteral("N'") : QStringLiteral("'")) + t + QLatin1Char('\'');
}

QString SqlDialect::sumColumn(const QString& field, const QString& alias) const {
  const QString fn = isServer() ? QStringLiteral("isnull") : QStringLiteral("ifnull");
  // sumColumn("金额", "合计") on SQLite gives " ifnull(round(sum(金额),2),0) as 合计 ", so a sum over no
  // rows reads 0 rather than null.
  return QStringLiteral(" %1(round(sum(%2),2),0) as %3 ").arg(fn, field, alias);
}

QString SqlDialect::selectTop(int n, const QString& rest) const {
  // selectTop(5, "* from T order by a") gives "select top 5 * from T order by a".
  if (isServer()) return QStringLiteral("select top %1 %2").arg(n).arg(rest);
  // The same call on SQLite gives "select * from T order by a limit 5", which keeps limit after
  // any order by in rest.
  return QStringLiteral("select %1 limit %2").arg(rest).arg(n);
}

QString SqlDialect::lockedTable(const QString& table) const {
  // The hints hold the rows read until the transaction ends, so a second workstation's same locked
  // read waits. SQLite gets the plain name.
  return isServer() ? table + QStringLiteral(" with (updlock, holdlock)") : table;
}

QString SqlDialect::lastIdSql() const {
  // Both read the key generated by the last insert on this connection, so the call must follow the
  // insert on the same connection.
  return isServer() ? QStringLiteral("select cast(@@IDENTITY as bigint)") : QStringLiteral("select last_insert_rowid()");
}

QString SqlDialect::nowExpr() const {
  // Both give the current local date and time.
  return isServer() ? QStringLiteral("SYSDATETIME()") : QStringLiteral("(datetime('now','localtime'))");
}

QString SqlDialect::escapeLike(const QString& text) const {
  QString out;
  out.reserve(text.size() * 2);
  for (QChar c : text) {
    // A backslash goes before each character LIKE would treat as a wildcard, so the result only
    // works in a LIKE whose ESCAPE is backslash. "50%_a" becomes "50\%\_a". On the server "[" is
    // also escaped, because its LIKE reads brackets as a character set.
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_') ||
        (isServer() && c == QLatin1Char('[')))
      out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString SqlDialect::likeContains(const QString& text) const {
  return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString SqlDialect::likeStartsWith(const QString& text) const { return escapeLike(text) + QLatin1Char('%'); }

// ---------------------------------------------------------------------------------------------
// Steps

namespace {
// Each thread has its own step, and it is Reads until a scope sets another.
thread_local DbFailure::Step tStep = DbFailure::Step::Reads;
}

// The previous step is saved and restored on destruction, so nested scopes unwind in order.
DbStepScope::DbStepScope(DbFailure::Step step) : outer_(tStep) { tStep = step; }
DbStepScope::~DbStepScope() { tStep = outer_; }
DbFailure::Step CurrentDbStep() { return tStep; }

// ---------------------------------------------------------------------------------------------
// Literals

namespace {
// Off by default, and then checkText returns at once.
bool g_refuseNonAsciiLiterals = false;
}

void RefuseQuotedNonAsciiLiterals(bool on) { g_refuseNonAsciiLiterals = on; }

// Returns the first single-quoted literal holding a character above 0x7f without an N prefix, with
// its quotes included, or "" when there is none.
QString QuotedNonAsciiLiteral(const QString& sql) {
  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = sql[i];
    if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
      // A quoted identifier ("]]" or doubled quotes inside it) is a name, not a value.
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
      for (++i; i < n; ++i)
        if (sql[i] == close) {
          // A doubled closing character is an escaped one inside the identifier, so the scan goes
          // on past it.
          if (i + 1 < n && sql[i + 1] == close) ++i;
          else break;
        }
      continue;
    }
    if (c != QLatin1Char('\'')) continue;
    // N counts only when it starts a word. In "a=N'张'" the character before N is "=", so the
    // literal is national; in "IN'张'" the N follows I, so it is not.
    const bool national = i > 0 && (sql[i - 1] == QLatin1Char('N') || sql[i - 1] == QLatin1Char('n')) &&
                          (i < 2 || !(sql[i - 2].isLetterOrNumber() || sql[i - 2] == QLatin1Char('_')));
    bool beyondAscii = false;
    qsizetype j = i + 1;
    for (; j < n; ++j) {
      if (sql[j] == QLatin1Char('\'')) {
        // A doubled quote inside a literal is an escaped quote and does not end it.
        if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
          ++j;
          continue;
        }
        break;
      }
      if (sql[j].unicode() > 0x7f) beyondAscii = true;
    }
    // j stops on the closing quote, so mid() includes both quotes; an unclosed literal runs to the
    // end of the text.
    if (beyondAscii && !national) return sql.mid(i, j - i + 1);
    i = j;
  }
  return {};
}

void Connection::checkText(const QString& sql) const {
  if (!g_refuseNonAsciiLiterals) return;
  // DDL is let through: the first six characters, lowercased, must read "create" or "alter " with
  // its space.
  const QString head = sql.trimmed().left(6).toLower();
  if (head == QLatin1String("create") || head == QLatin1String("alter ")) return;
  const QString literal = QuotedNonAsciiLiteral(sql);
  if (!literal.isEmpty())
    throw AppError(Err::InvalidCall, QStringLiteral("语句中的值 %1 应作为绑定值传递：%2").arg(literal, sql));
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection(std::unique_ptr<DbBackend> backend, SqlDialect dialect)
    : backend_(std::move(backend)), dialect_(dialect) {}

Connection::~Connection() {
  try {
    // A transaction still counted is rolled back before the close; errors are swallowed, since a
    // destructor must not throw.
    if (depth_ > 0) backend_->rollback();
    backend_->close();
  } catch (...) {
  }
}

void Connection::ensureOpen() {
  if (!backend_->isOpen()) backend_->open();
}

void Connection::close() {
  // Closing in the middle of a transaction discards it and its queued actions and resets the
  // count, so a later begin starts clean.
  if (depth_ > 0) {
    afterCommit_.clear();
    backend_->rollback();
    depth_ = 0;
    failed_ = false;
  }
  backend_->close();
}

QueryResult Connection::query(const QString& sql, const QVariantList& params) {
  checkText(sql);
  // A connection closed by close() is opened again here on its next use.
  ensureOpen();
  return backend_->query(sql, params);
}

namespace {
// A statement that writes, and the start of a save, are a writing step from the open of the
// connection on (the start stays the start).
DbFailure::Step writingStep() { return CurrentDbStep() == DbFailure::Step::Starts ? DbFailure::Step::Starts : DbFailure::Step::Writes; }
}  // namespace

qint64 Connection::Execute(const QString& sql, const QVariantList& params) {
  checkText(sql);
  // While the backend runs the statement, CurrentDbStep() reads Writes (or Starts); the earlier
  // step returns when the scope ends, also on a throw.
  const DbStepScope writes(writingStep());
  ensureOpen();
  return backend_->exec(sql, params);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
  QueryResult r = query(sql, params);
  // No rows, or a row with no columns, gives an invalid QVariant.
  if (r.rows.empty() || r.rows.front().isEmpty()) return {};
  return r.rows.front().front();
}

// An invalid or non-numeric answer converts to 0.
qint64 Connection::lastInsertId() { return scalar(dialect_.lastIdSql()).toLongLong(); }

void Connection::begin() {
  const DbStepScope writes(writingStep());
  ensureOpen();
  // Only the outermost begin reaches the backend: begin, begin leaves depth_ at 2 with one backend
  // transaction.
  if (depth_ == 0) {
    backend_->begin();
    failed_ = false;
  }
  ++depth_;
}

void Connection::commit() {
  if (depth_ == 0) throw AppError(Err::InvalidCall, QStringLiteral("没有打开的事务。"));
  // An inner commit only lowers the count; nothing is saved until the outermost one.
  if (depth_ > 1) {
    --depth_;
    return;
  }
  // The count only drops once the backend has ended the transaction one way or the other, so that
  // the program never believes a transaction closed that the database still holds open.
  auto endWithRollback = [this] {
    depth_ = 0;
    failed_ = false;
    afterCommit_.clear();
    try {
      backend_->rollback();
    } catch (...) {
    }
  };
  // failed_ is set by an inner rollback. begin, begin, rollback, commit rolls back everything at
  // the outer commit and throws.
  if (failed_) {
    endWithRollback();
    throw AppError(Err::InvalidCall, QStringLiteral("事务的一部分已回滚，全部未保存。"));
  }
  try {
    backend_->commit();
  } catch (...) {
    // A commit the database refused ("database is locked") leaves the transaction open there.
    endWithRollback();
    throw;
  }
  depth_ = 0;
  // The actions are moved out and depth_ is already 0, so an action that calls afterCommit runs at
  // once instead of joining the list being run.
  const auto actions = std::move(afterCommit_);
  afterCommit_.clear();
  for (const auto& action : actions) action();
}

void Connection::afterCommit(std::function<void()> action) {
  // Outside a transaction the action runs at once; inside one it waits for the outermost commit
  // and is dropped by a rollback.
  if (depth_ == 0) action();
  else afterCommit_.push_back(std::move(action));
}

void Connection::rollback() {
  if (depth_ == 0) return;
  // An inner rollback only marks the transaction; the outer commit will then refuse it.
  if (--depth_ > 0) {
    failed_ = true;
    return;
  }
  failed_ = false;
  afterCommit_.clear();
  // The count and the queue are cleared before the backend call, so a throwing backend rollback
  // still leaves the count at 0.
  backend_->rollback();
}

// ---------------------------------------------------------------------------------------------
// Values

BoundKind ClassifyBound(const QVariant& v) {
  // A null value of any type binds as Null.
  if (!v.isValid() || v.isNull()) return BoundKind::Null;
  switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return BoundKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return BoundKind::Real;
    case QMetaType::QByteArray:
      return BoundKind::Blob;
    default:
      // Strings, dates and every other type bind as text, which BoundText formats.
      return BoundKind::Text;
  }
}

QString BoundText(const QVariant& v) {
  // Dates bind as "2024-03-05"-style text and date-times with a space and seconds, so they sort
  // and compare as text.
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return v.toString();
}

QString VariantText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      double d = v.toDouble();
      // Whole doubles below 1e15 print without a fraction: 12.0 gives "12", while 12.5 prints with
      // up to 15 significant digits as "12.5".
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', 15);
    }
    default:
      return v.toString();
  }
}

double VariantNumber(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  // Anything else is trimmed and parsed as text; " 3.5 " gives 3.5 and text that does not parse,
  // such as "abc", gives 0.
  if (IsNumberVariant(v)) return v.toDouble();
  bool ok = false;
  double d = v.toString().trimmed().toDouble(&ok);
  return ok ? d : 0;
}

// ---------------------------------------------------------------------------------------------
// Recordset

struct Recordset::Data {
  ConnectionPtr conn;
  QString sql;
  QStringList columns;
  std::vector<QVariantList> rows;
  qint64 pos = 0;  // index of the current row; rows.size() = EOF; -1 = BOF
  bool open = false;
  QString table;    // editable when not empty
  int keyColumn = -1;
  // Editing state of the current row.
  bool adding = false;
  // A copy of the current row, taken on the first setValue or made empty by AddNew, that holds the
  // edits until Update.
  QVariantList pending;
  // Which columns the edits touched; Update writes only those.
  std::vector<bool> changed;
};

namespace {
// The table of a single-table select, or "" when the text is anything else.
QString editableTable(const QString& sql, const QStringList& columns, int* keyColumn) {
  // "select * from PJ_Sys where 编号=1" matches with table PJ_Sys. A comma list of tables or a name
  // with non-ASCII letters does not match, and the result stays read-only.
  static const QRegularExpression re(
      QStringLiteral("^\\s*select\\s+(?:top\\s+\\d+\\s+)?(.+?)\\s+from\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?"
                     "(\\s+(where|order)\\b.*|\\s*)$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  auto m = re.match(sql);
  if (!m.hasMatch()) return {};
  QString rest = m.captured(3);
  static const QRegularExpression joins(QStringLiteral("\\b(join|union)\\b"), QRegularExpression::CaseInsensitiveOption);
  // A join or union anywhere after the table, even inside a where clause, makes the result
  // read-only.
  if (rest.contains(joins)) return {};
  // Updates and deletes find their row by 编号, so a result without that column is not editable.
  int k = static_cast<int>(columns.indexOf(QStringLiteral("编号")));
  if (k < 0) return {};
  *keyColumn = k;
  return m.captured(2);
}
}  // namespace

Recordset Recordset::open(const ConnectionPtr& conn, const QString& sql, const QVariantList& params) {
  if (!conn) throw AppError(Err::ObjectNotSet, QStringLiteral("数据库连接未打开。"));
  // The whole result is fetched at once, so RecordCount is exact and later changes in the database
  // are not seen.
  QueryResult r = conn->query(sql, params);
  Recordset rs;
  rs.d_ = std::make_shared<Data>();
  Data& d = *rs.d_;
  d.conn = conn;
  d.sql = sql;
  d.columns = r.columns;
  d.rows = std::move(r.rows);
  d.open = true;
  d.pos = 0;
  d.table = editableTable(sql, d.columns, &d.keyColumn);
  return rs;
}

Recordset::Data& Recordset::data() const {
  // A recordset that was never opened throws ObjectNotSet, while a closed one throws ClosedObject
  // in openData.
  if (!d_) throw AppError(Err::ObjectNotSet, QStringLiteral("对象变量或 With 块变量未设置"));
  return *d_;
}

Recordset::Data& Recordset::openData() const {
  Data& d = data();
  if (!d.open) throw AppError(Err::ClosedObject, QStringLiteral("对象关闭时，不允许操作。"));
  return d;
}

bool Recordset::isOpen() const { return d_ && d_->open; }

void Recordset::Close() {
  Data& d = openData();
  d.open = false;
  // The rows are freed, and every later read throws ClosedObject.
  d.rows.clear();
  d.adding = false;
}

bool Recordset::Eof() const {
  const Data& d = openData();
  // While a new row is being added, Eof stays false even when the cursor is past the last row.
  return d.pos >= static_cast<qint64>(d.rows.size()) && !d.adding;
}

bool Recordset::Bof() const {
  const Data& d = openData();
  // An empty result is both Bof and Eof.
  return d.pos < 0 || d.rows.empty();
}

qint64 Recordset::RecordCount() const { return static_cast<qint64>(openData().rows.size()); }

qint64 Recordset::AbsolutePosition() const {
  const Data& d = openData();
  // The position is 1-based, and off any row it reads 0.
  if (d.pos < 0 || d.pos >= static_cast<qint64>(d.rows.size())) return 0;
  return d.pos + 1;
}

void Recordset::MoveNext() {
  Data& d = openData();
  // The cursor may reach rows.size() (EOF) but not pass it; moving drops any unsaved edit.
  if (d.pos >= static_cast<qint64>(d.rows.size()))
    throw AppError(Err::NoCurrentRecord, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
  CancelUpdate();
  ++d.pos;
}

void Recordset::MovePrevious() {
  Data& d = openData();
  if (d.pos < 0) throw AppError(Err::NoCurrentRecord, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
  CancelUpdate();
  --d.pos;
}

void Recordset::MoveFirst() {
  Data& d = openData();
  CancelUpdate();
  d.pos = 0;
}

void Recordset::MoveLast() {
  Data& d = openData();
  CancelUpdate();
  // On an empty result pos becomes 0, which equals the row count, so Eof holds.
  d.pos = d.rows.empty() ? 0 : static_cast<qint64>(d.rows.size()) - 1;
}

int Recordset::FieldCount() const { return static_cast<int>(openData().columns.size()); }

QString Recordset::FieldName(int index) const {
  const Data& d = openData();
  if (index < 0 || index >= d.columns.size()) throw AppError(Err::ItemNotFound, QStringLiteral("在对应所需名称或序数的集合中，未找到项目。"));
  return d.columns.at(index);
}

const QStringList& Recordset::columns() const { return openData().columns; }

bool Recordset::hasField(const QString& name) const { return openData().columns.contains(name, Qt::CaseInsensitive); }

int Recordset::columnIndex(const QString& name) const {
  const Data& d = openData();
  // An exact name is tried first, then a case-insensitive match; an unknown name throws
  // ItemNotFound.
  int i = static_cast<int>(d.columns.indexOf(name));
  if (i < 0) {
    for (int j = 0; j < d.columns.size(); ++j)
      if (d.columns[j].compare(name, Qt::CaseInsensitive) == 0) return j;
    throw AppError(Err::ItemNotFound, QStringLiteral("在对应所需名称或序数的集合中，未找到项目。(%1)").arg(name));
  }
  return i;
}

QVariant Recordset::value(int index) const {
  const Data& d = openData();
  if (index < 0 || index >= d.columns.size()) throw AppError(Err::ItemNotFound, QStringLiteral("在对应所需名称或序数的集合中，未找到项目。"));
  // While editing, reads come from the pending values, so an edit shows before Update saves it.
  if (d.adding || !d.pending.isEmpty()) return d.pending.value(index);
  if (d.pos < 0 || d.pos >= static_cast<qint64>(d.rows.size()))
    throw AppError(Err::NoCurrentRecord, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
  return d.rows[static_cast<size_t>(d.pos)].value(index);
}

const std::vector<QVariantList>& Recordset::rows() const { return openData().rows; }

QVariant Recordset::value(const QString& name) const { return value(columnIndex(name)); }
QString Recordset::text(const QString& name) const { return VariantText(value(name)); }
QString Recordset::text(int index) const { return VariantText(value(index)); }
double Recordset::number(const QString& name) const { return VariantNumber(value(name)); }
// The number is rounded to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives
// -3.
qint64 Recordset::integer(const QString& name) const { return static_cast<qint64>(std::llround(number(name))); }

bool Recordset::editable() const { return !openData().table.isEmpty(); }
QString Recordset::tableName() const { return openData().table; }

void Recordset::setValue(const QString& name, const QVariant& v) {
  Data& d = openData();
  int i = columnIndex(name);
  if (d.table.isEmpty()) throw AppError(Err::NotUpdatable, QStringLiteral("当前记录集不支持更新。"));
  // The key column cannot be set, since the database assigns it and Update finds the row by it.
  if (i == d.keyColumn) throw AppError(Err::NotUpdatable, QStringLiteral("字段“编号”由数据库分配，不能写入。"));
  // The first setValue on a row copies that row into pending; later calls on it only change that
  // copy.
  if (!d.adding && d.pending.isEmpty()) {
    if (d.pos < 0 || d.pos >= static_cast<qint64>(d.rows.size()))
      throw AppError(Err::NoCurrentRecord, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
    d.pending = d.rows[static_cast<size_t>(d.pos)];
    d.changed.assign(static_cast<size_t>(d.columns.size()), false);
  }
  d.pending[i] = v;
  d.changed[static_cast<size_t>(i)] = true;
}

void Recordset::AddNew() {
  Data& d = openData();
  if (d.table.isEmpty()) throw AppError(Err::NotUpdatable, QStringLiteral("当前记录集不支持更新。"));
  d.adding = true;
  d.pending = QVariantList();
  for (int i = 0; i < d.columns.size(); ++i) d.pending.append(QVariant());
  d.changed.assign(static_cast<size_t>(d.columns.size()), false);
}

void Recordset::CancelUpdate() {
  Data& d = openData();
  d.adding = false;
  d.pending.clear();
  d.changed.clear();
}

void Recordset::Update() {
  Data& d = openData();
  if (d.table.isEmpty()) throw AppError(Err::NotUpdatable, QStringLiteral("当前记录集不支持更新。"));
  // With no pending edit, Update writes nothing and returns without a statement.
  if (!d.adding && d.pending.isEmpty()) return;  // nothing changed
  QStringList names;
  QVariantList values;
  for (int i = 0; i < d.columns.size(); ++i) {
    if (!d.changed[static_cast<size_t>(i)]) continue;
    names << d.columns[i];
    values << d.pending[i];
  }
  auto& conn = *d.conn;
  qint64 key = 0;
  if (d.adding) {
    QString sql;
    if (names.isEmpty()) {
      // AddNew followed by no setValue inserts a row of the table's defaults.
      sql = QStringLiteral("insert into %1 default values").arg(d.table);
    } else {
      QStringList marks;
      for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
      sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(d.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    conn.Execute(sql, values);
    // Read right after the insert on the same connection, so it names the new row.
    key = conn.lastInsertId();
  } else {
    // The key comes from the stored row, not from pending, which cannot change it.
    key = d.rows[static_cast<size_t>(d.pos)].value(d.keyColumn).toLongLong();
    if (!names.isEmpty()) {
      QStringList sets;
      for (const QString& n : names) sets << n + QStringLiteral("=?");
      values << key;
      conn.Execute(QStringLiteral("update %1 set %2 where 编号=?").arg(d.table, sets.join(QLatin1Char(','))), values);
    }
  }
  // Read the row back, so that the key and whatever the database stamped are visible.
  QueryResult r = conn.query(QStringLiteral("select %1 from %2 where 编号=?").arg(d.columns.join(QLatin1Char(',')), d.table), {key});
  // If the row cannot be read back, the pending values are kept as the row.
  QVariantList row = r.rows.empty() ? d.pending : r.rows.front();
  if (d.adding) {
    d.rows.push_back(row);
    // An added row goes to the end of the result and becomes the current row.
    d.pos = static_cast<qint64>(d.rows.size()) - 1;
  } else {
    d.rows[static_cast<size_t>(d.pos)] = row;
  }
  d.adding = false;
  d.pending.clear();
  d.changed.clear();
}

void Recordset::Delete() {
  Data& d = openData();
  if (d.table.isEmpty()) throw AppError(Err::NotUpdatable, QStringLiteral("当前记录集不支持更新。"));
  if (d.pos < 0 || d.pos >= static_cast<qint64>(d.rows.size()))
    throw AppError(Err::NoCurrentRecord, QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
  qint64 key = d.rows[static_cast<size_t>(d.pos)].value(d.keyColumn).toLongLong();
  d.conn->Execute(QStringLiteral("delete from %1 where 编号=?").arg(d.table), {key});
  // After the erase the cursor points at the next row, or at EOF when the last row was deleted.
  d.rows.erase(d.rows.begin() + d.pos);
  CancelUpdate();
}
