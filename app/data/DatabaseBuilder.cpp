/*
 * Creates a database from a schema and a JSON list of seed rows, or brings an existing one up to
 * that schema. BuildDatabase runs every table's DDL, inserts the seed rows and records the
 * interest correction as done, all in one transaction. UpgradeDatabase first reads what the
 * database already has into a Catalogue. It then writes DDL only for the missing tables, columns
 * and indexes, seeds only the tables it created, and runs the old-data corrections, all in one
 * transaction. `beforeChange` runs at most once, through the shared `once` guard, before the first
 * write made through it.
 */
#include "app/data/DatabaseBuilder.h"

#include "app/data/SettledInterest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QMap>
#include <QSet>

#include <cmath>

#include "app/data/DefaultSettings.h"

namespace {
// Created and seeded only when building the local file; on SQL Server `skipped` leaves it out.
const QString kLocalOnlyTable = QStringLiteral("PJ_Sys");
// The table of the one-time corrections a database has had, and the lowering of the interest the
// builders before charged on plans that take interest ahead: done once, on the plans they stored.
const QString kUpgradesTable = QStringLiteral("PJ_Upgrades");
const QString kInterestAheadLowered = QStringLiteral("先付计划利息按未还本金调整");

// UpgradeDatabase counts rows with this 名称 and treats any count above zero as done, so the mark is
// only written where none was found.
void markInterestAheadLowered(Connection& conn) {
  conn.Execute(QStringLiteral("insert into %1 (名称) values (?)").arg(kUpgradesTable), {kInterestAheadLowered});
}

// A whole double below 9e15, where doubles still hold every whole number exactly, becomes an
// integer so integer columns get integers. For example 3.0 is bound as 3, while 2.5 and 1e16 stay
// doubles.
QVariant seedValue(const QJsonValue& v) {
  if (v.isDouble()) {
    double d = v.toDouble();
    if (d == std::floor(d) && std::fabs(d) < 9e15) return QVariant(static_cast<qint64>(d));
    return QVariant(d);
  }
  // JSON null binds as SQL NULL.
  if (v.isNull()) return {};
  QString s = v.toString();
  // The default settings list is written out by the program's own definition of it.
  static const QString token = QStringLiteral("@default-settings:");
  // The rest of the text after the token is handed to DefaultSettingsList, and its result is
  // stored in place of the text.
  if (s.startsWith(token)) return DefaultSettingsList(s.mid(token.size()));
  return s;
}
}  // namespace

namespace {
// Throws when the text is not valid JSON or its top level is not an array.
QJsonArray seedBlocks(const QByteArray& seedJson) {
  QJsonParseError err{};
  QJsonDocument doc = QJsonDocument::fromJson(seedJson, &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray())
    throw AppError(Err::InvalidCall, QStringLiteral("seed rows: %1").arg(err.errorString()));
  return doc.array();
}

// Inserts the seed rows of every table `wanted` accepts.
void insertSeedRows(Connection& conn, const Schema& schema, const QJsonArray& blocks, const BuildOptions& options,
                    const std::function<bool(const QString&)>& wanted) {
  // Each block is an object with "table", "rows" and an optional "localOnly" flag. A block naming
  // a table the schema lacks throws even when `wanted` would have skipped it.
  for (const QJsonValue& block : blocks) {
    QJsonObject b = block.toObject();
    QString table = b.value(QStringLiteral("table")).toString();
    if (b.value(QStringLiteral("localOnly")).toBool() && !options.localFile) continue;
    const SchemaTable* st = schema.table(table);
    if (!st) throw AppError(Err::InvalidCall, QStringLiteral("seed rows for unknown table %1").arg(table));
    if (!wanted(st->name)) continue;
    for (const QJsonValue& rowValue : b.value(QStringLiteral("rows")).toArray()) {
      QJsonObject row = rowValue.toObject();
      QStringList names, marks;
      QVariantList values;
      // Column names go into the SQL text while values are bound. Names and values are appended in
      // the same pass, so they stay paired.
      for (auto it = row.begin(); it != row.end(); ++it) {
        if (!st->column(it.key())) throw AppError(Err::InvalidCall, QStringLiteral("seed column %1.%2 is not in the schema").arg(table, it.key()));
        names << it.key();
        marks << QStringLiteral("?");
        values << seedValue(it.value());
      }
      conn.Execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))), values);
    }
  }
}

// Only the exact name PJ_Sys is left out, and only for the server.
bool skipped(const SchemaTable& t, const BuildOptions& options) { return !options.localFile && t.name == kLocalOnlyTable; }

// Runs `work` in one transaction of its own: all or nothing.
void inOneTransaction(Connection& conn, const std::function<void()>& work) {
  // Connection nests transactions by counting. Inside an outer transaction, this rollback makes
  // the outer commit refuse, so nothing of `work` survives either way.
  conn.begin();
  try {
    work();
    conn.commit();
  } catch (...) {
    conn.rollback();
    throw;
  }
}

// Both engines may report a name in a different case than the schema, so every comparison goes
// through lower case.
QString key(const QString& name) { return name.toLower(); }

// What a database already has: its tables, their columns, and the columns of each index in order,
// joined by "," ("u:" for a unique index, "i:" for any index), all in lower case.
struct Catalogue {
  QSet<QString> tables;
  QHash<QString, QSet<QString>> columns;
  QHash<QString, QSet<QString>> indexes;
};


// Columns and indexes are read only for schema tables that exist. Other tables appear only in
// `tables`.
Catalogue readCatalogue(Connection& conn, const Schema& schema) {
  Catalogue c;
  const bool server = conn.dialect().isServer();
  for (const auto& row : conn.query(server ? QStringLiteral("select name from sys.tables")
                                           : QStringLiteral("select name from sqlite_master where type='table'")).rows)
    c.tables << key(row.value(0).toString());
  for (const auto& t : schema.tables) {
    const QString k = key(t.name);
    if (!c.tables.contains(k)) continue;
    auto& cols = c.columns[k];
    auto& idx = c.indexes[k];
    if (server) {
      for (const auto& row : conn.query(QStringLiteral("select name from sys.columns where object_id = object_id(?)"), {t.name}).rows)
        cols << key(row.value(0).toString());
      // Key columns in key order, then the carried ones: the order the schema lists them in.
      QMap<int, QStringList> keys;
      QSet<int> uniqueIds;
      // Ordering by index_id groups each index's rows together. Included columns sort after key
      // columns, and key columns sort by key position.
      for (const auto& row : conn.query(QStringLiteral("select i.index_id, c.name, i.is_unique from sys.indexes i "
                                                       "join sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id "
                                                       "join sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id "
                                                       "where i.object_id = object_id(?) "
                                                       "order by i.index_id, ic.is_included_column, ic.key_ordinal, ic.index_column_id"),
                                        {t.name}).rows) {
        keys[row.value(0).toInt()] << key(row.value(1).toString());
        if (row.value(2).toInt() != 0) uniqueIds << row.value(0).toInt();
      }
      // Each index is listed as "i:" and, if unique, also as "u:". A unique index on (A,B) thus
      // gives "i:a,b" and "u:a,b", so it also satisfies a plain index spec on those columns.
      for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        idx << QStringLiteral("i:") + it.value().join(QLatin1Char(','));
        if (uniqueIds.contains(it.key())) idx << QStringLiteral("u:") + it.value().join(QLatin1Char(','));
      }
      continue;
    }
    const QString quoted = QLatin1Char('"') + QString(t.name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    const QueryResult info = conn.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoted));
    for (const auto& row : info.rows) cols << key(row.value(info.columnIndex(QStringLiteral("name"))).toString());
    const QueryResult list = conn.query(QStringLiteral("PRAGMA index_list(%1)").arg(quoted));
    // SQLite's index list also holds the indexes it made for UNIQUE and PRIMARY KEY constraints,
    // so a constraint in a table's DDL counts as an existing index.
    for (const auto& row : list.rows) {
      const QString name = row.value(list.columnIndex(QStringLiteral("name"))).toString();
      const bool unique = row.value(list.columnIndex(QStringLiteral("unique"))).toInt() != 0;
      const QueryResult parts = conn.query(QStringLiteral("PRAGMA index_info(\"%1\")").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
      QMap<int, QString> columns;
      for (const auto& col : parts.rows)
        columns[col.value(parts.columnIndex(QStringLiteral("seqno"))).toInt()] = key(col.value(parts.columnIndex(QStringLiteral("name"))).toString());
      const QString joined = QStringList(columns.values()).join(QLatin1Char(','));
      idx << QStringLiteral("i:") + joined;
      if (unique) idx << QStringLiteral("u:") + joined;
    }
  }
  return c;
}
}  // namespace

void BuildDatabase(Connection& conn, const Schema& schema, const QByteArray& seedJson, const BuildOptions& options) {
  const QJsonArray blocks = seedBlocks(seedJson);
  inOneTransaction(conn, [&] {
    for (const auto& t : schema.tables) {
      if (skipped(t, options)) continue;
      for (const QString& sql : TableDdl(t, conn.dialect())) conn.Execute(sql);
    }
    // Every table is wanted, but blocks marked localOnly are still dropped for the server.
    insertSeedRows(conn, schema, blocks, options, [](const QString&) { return true; });
    // A new database holds only plans of today's builders: nothing for the upgrade to lower.
    markInterestAheadLowered(conn);
  });
}

QStringList UpgradeDatabase(Connection& conn, const Schema& schema, const QByteArray& seedJson, const BuildOptions& options,
                            const std::function<void()>& beforeChange, QStringList* corrected) {
  const QJsonArray blocks = seedBlocks(seedJson);
  QStringList added;
  inOneTransaction(conn, [&] {
    // The read runs inside the transaction, so the comparison and the changes see the same state.
    const Catalogue have = readCatalogue(conn, schema);
    // Read before anything changes: a database without the mark holds plans of the builders before.
    const bool lowered =
        have.tables.contains(key(kUpgradesTable)) &&
        conn.scalar(QStringLiteral("select count(*) from %1 where 名称=?").arg(kUpgradesTable), {kInterestAheadLowered}).toLongLong() > 0;
    QStringList statements;
    QSet<QString> newTables;
    for (const auto& t : schema.tables) {
      if (skipped(t, options)) continue;
      const QString k = key(t.name);
      // A new table gets its full DDL and skips the column and index checks. Only these tables
      // receive seed rows later.
      if (!have.tables.contains(k)) {
        statements << TableDdl(t, conn.dialect());
        newTables << t.name;
        added << QStringLiteral("table ") + t.name;
        continue;
      }
      for (const auto& c : t.columns) {
        if (have.columns.value(k).contains(key(c.name))) continue;
        statements << AddColumnDdl(t, c, conn.dialect());
        added << QStringLiteral("column %1.%2").arg(t.name, c.name);
      }
      // For table T and unique columns "A,B" this writes "CREATE UNIQUE INDEX UX_T_A_B ON T"
      // followed by the dialect's column list.
      auto addIndex = [&](const QString& spec, bool unique) {
        const QString columns = IndexColumns(spec);
        if (have.indexes.value(k).contains((unique ? QStringLiteral("u:") : QStringLiteral("i:")) + key(columns))) return;
        statements << QStringLiteral("CREATE %1INDEX %2_%3_%4 ON %3 %5")
                          .arg(unique ? QStringLiteral("UNIQUE ") : QString(), unique ? QStringLiteral("UX") : QStringLiteral("IX"), t.name,
                               QString(columns).replace(QLatin1Char(','), QLatin1Char('_')), IndexColumnsDdl(spec, conn.dialect()));
        added << QStringLiteral("index %1(%2)").arg(t.name, columns);
      };
      for (const QString& c : t.indexes) addIndex(c, false);
      for (const QString& c : t.uniques) addIndex(c, true);
    }
    // Guards `beforeChange` so a schema change, a data correction and the mark trigger it only
    // once between them.
    bool backedUp = false;
    auto once = [&] {
      if (!backedUp && beforeChange) beforeChange();
      backedUp = true;
    };
    if (!statements.isEmpty()) {
      once();
      // Statements run in the order collected: per table its creation, or its missing columns and
      // then its indexes.
      for (const QString& sql : statements) conn.Execute(sql);
      insertSeedRows(conn, schema, blocks, options, [&newTables](const QString& t) { return newTables.contains(t); });
    }
    // The correction of interest ahead is requested only when the mark was absent. `once` is
    // passed along so any change it makes comes after `beforeChange`.
    const QStringList fixed = CorrectOldData(conn, !lowered, once);
    // The mark is written in the same transaction as the correction, so a failure rolls back both
    // and the next upgrade tries again.
    if (!lowered) {
      once();
      markInterestAheadLowered(conn);
    }
    if (corrected) *corrected = fixed;
  });
  // Entries read "table X", "column T.C" or "index T(A,B)"; the list is empty when nothing was
  // missing.
  return added;
}
