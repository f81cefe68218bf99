#include "core/shell/Schema.h"

#include "core/database/Database.h"
#include "core/database/PaidLineTotals.h"
#include "core/shell/SerialNumbers.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Type words of the original schema, translated for SQLite:
// Counter → INTEGER PRIMARY KEY AUTOINCREMENT; VarChar(n)/text/memo → TEXT; int → INTEGER;
// Single → REAL; yesno → INTEGER 0/1; image → BLOB; Money → INTEGER ten-thousandths of a yuan;
// Datetime → TEXT in ISO form.
struct TableDef
{
    const char *name;
    const char *create;
};

struct ColumnDef
{
    const char *table;
    const char *column;
    const char *alter;
};

// The eight base tables. A new database gets every column at once; an older file gains
// the missing ones through the column list below.
const TableDef baseTables[] = {
    {"yeda", "CREATE TABLE yeda (id INTEGER PRIMARY KEY AUTOINCREMENT, xh TEXT, xm TEXT, bm TEXT, xb TEXT, csny TEXT, "
             "nj TEXT, bj TEXT, mq TEXT, sj TEXT, jtdz TEXT, email TEXT, bydh TEXT, bydh1 TEXT, rysj TEXT, sfgl TEXT, "
             "kqcode TEXT, yesfzh TEXT, jzsfzh TEXT, mz TEXT, jg TEXT, dzf TEXT DEFAULT '是', ybf TEXT DEFAULT '是', "
             "jzgzdw TEXT, jkdaf TEXT DEFAULT '是', zkl REAL DEFAULT 0, yjf TEXT DEFAULT '否', "
             "isly INTEGER NOT NULL DEFAULT 0, zp BLOB, a1 INTEGER, a2 INTEGER, a3 INTEGER, a4 INTEGER, a5 INTEGER, "
             "a6 INTEGER, a7 INTEGER, a8 INTEGER, a9 INTEGER, a10 INTEGER, a11 INTEGER, a12 INTEGER)"},
    {"nj", "CREATE TABLE nj (njmc TEXT, bz TEXT)"},
    {"bj", "CREATE TABLE bj (bjmc TEXT, njmc TEXT, bz TEXT)"},
    {"sflx", "CREATE TABLE sflx (sflx TEXT, bz TEXT)"},
    {"sfxm", "CREATE TABLE sfxm (ID INTEGER PRIMARY KEY AUTOINCREMENT, sfbm TEXT, sfxm TEXT, sfje INTEGER, sflx TEXT, "
             "bz TEXT, a1 TEXT, a2 TEXT, a3 TEXT, a4 TEXT, a5 TEXT, a6 TEXT, a7 TEXT, a8 TEXT, a9 TEXT, a10 TEXT, "
             "a11 TEXT, a12 TEXT, yybj TEXT, printwz TEXT NOT NULL DEFAULT '1')"},
    {"jfjl",
     "CREATE TABLE jfjl (ID INTEGER PRIMARY KEY AUTOINCREMENT, xh TEXT, lsh TEXT, jfje INTEGER, ssje INTEGER, "
     "jmje INTEGER, jfsj TEXT, jffs TEXT, jfy TEXT, jfm TEXT, jsf TEXT, jssj TEXT, djlb TEXT, bz TEXT, jydh TEXT)"},
    {"jflsb", "CREATE TABLE jflsb (ID INTEGER PRIMARY KEY AUTOINCREMENT, lsh TEXT, jfxm TEXT, jfje INTEGER, "
              "sfbm TEXT NOT NULL DEFAULT '', xh TEXT NOT NULL DEFAULT '', jfy TEXT NOT NULL DEFAULT '', "
              "jfm TEXT NOT NULL DEFAULT '', wz TEXT, jflb TEXT)"},
    {"yfb", "CREATE TABLE yfb (ID INTEGER PRIMARY KEY AUTOINCREMENT, yfm TEXT, yfmm TEXT, yfjs TEXT, yflb TEXT, "
            "yfzt TEXT, yfcjsj TEXT, sfgl INTEGER DEFAULT 0, yegl INTEGER DEFAULT 0, zhtj INTEGER DEFAULT 0, "
            "jczl INTEGER DEFAULT 0, yfgl INTEGER DEFAULT 0, csh INTEGER DEFAULT 0, sjgl INTEGER DEFAULT 0, "
            "cwgl INTEGER DEFAULT 0, qyxx INTEGER DEFAULT 0, wpgl INTEGER DEFAULT 0, gdzc INTEGER DEFAULT 0, "
            "dsf INTEGER DEFAULT 0, issf INTEGER DEFAULT 0, ywgl INTEGER DEFAULT 0, czrz INTEGER DEFAULT 0)"},
};

// One row per payment line with the child's grade, the item code, the payment date and the amount.
const char *const paymentLineView =
    "CREATE VIEW v_flxm AS SELECT yeda.nj AS nj, jflsb.sfbm AS sfbm, jfjl.jfsj AS jfsj, jflsb.jfje AS je "
    "FROM jflsb INNER JOIN jfjl ON jfjl.lsh = jflsb.lsh INNER JOIN yeda ON yeda.xh = jflsb.xh";

// The fifteen program tables, in their fixed order.
const TableDef programTables[] = {
    {"tempkq", "CREATE TABLE tempkq (ID INTEGER PRIMARY KEY AUTOINCREMENT, kqsj TEXT, kqid TEXT)"},
    {"addwplog", "CREATE TABLE addwplog (ID INTEGER PRIMARY KEY AUTOINCREMENT, wpdm TEXT, wpmc TEXT, wpsl INTEGER, "
                 "addtime TEXT)"},
    {"tempkqtotal", "CREATE TABLE tempkqtotal (ID INTEGER PRIMARY KEY AUTOINCREMENT, kqid TEXT, kqts INTEGER)"},
    {"sftemp",
     "CREATE TABLE sftemp (ID INTEGER PRIMARY KEY AUTOINCREMENT, xh TEXT, xm TEXT, nj TEXT, bj TEXT, je INTEGER)"},
    {"templqwpxd",
     "CREATE TABLE templqwpxd (ID INTEGER PRIMARY KEY AUTOINCREMENT, lqr TEXT, lqsj TEXT, lsh TEXT, lqxd TEXT)"},
    {"printxp", "CREATE TABLE printxp (ID INTEGER PRIMARY KEY AUTOINCREMENT, jfxm TEXT, sfje INTEGER, wz TEXT)"},
    {"kcb", "CREATE TABLE kcb (ID INTEGER PRIMARY KEY AUTOINCREMENT, hwbm TEXT, hwmc TEXT, hwgg TEXT, jldw TEXT, "
            "cgj INTEGER, kcl INTEGER, spms TEXT)"},
    {"wplbb", "CREATE TABLE wplbb (ID INTEGER PRIMARY KEY AUTOINCREMENT, bm TEXT, mc TEXT)"},
    {"wplqlsb", "CREATE TABLE wplqlsb (ID INTEGER PRIMARY KEY AUTOINCREMENT, bm TEXT, mc TEXT, sl INTEGER, lqr TEXT, "
                "jsr TEXT, lqsj TEXT, lsh TEXT)"},
    {"clxx", "CREATE TABLE clxx (cphm TEXT PRIMARY KEY, scdh TEXT, sjxm TEXT, sjdh TEXT, gcsj TEXT, bz TEXT, zp BLOB, "
             "cllb TEXT, isprint INTEGER NOT NULL DEFAULT 1)"},
    {"jyjl", "CREATE TABLE jyjl (ID INTEGER PRIMARY KEY AUTOINCREMENT, cphm TEXT, jysj TEXT, jyje INTEGER)"},
    {"lssjb", "CREATE TABLE lssjb (ID INTEGER PRIMARY KEY AUTOINCREMENT, lsh TEXT NOT NULL, xm TEXT, xb TEXT, rq TEXT, "
              "xslb TEXT, bj TEXT, sfnr TEXT, sfje INTEGER, zkl REAL, ssje INTEGER, bz TEXT)"},
    {"yjgl",
     "CREATE TABLE yjgl (ID INTEGER PRIMARY KEY AUTOINCREMENT, xh TEXT, lsh TEXT NOT NULL, xm TEXT, bj TEXT, "
     "yjsj TEXT, yjlb TEXT, je INTEGER, ytje INTEGER, yjyy TEXT, bz TEXT, printcount INTEGER NOT NULL DEFAULT 0, "
     "jffs TEXT, jydh TEXT)"},
    {"mzb", "CREATE TABLE mzb (mzmc TEXT NOT NULL)"},
    {"backconfig", "CREATE TABLE backconfig (fini BLOB)"},
};

// The highest serial number ever issued per series ("lsh", "yjlsh", "spid") and period, so a deleted number is
// not issued again. It travels with the database file, so a restored file brings its own.
const TableDef issuedNumbers = {"issued_numbers",
                                "CREATE TABLE issued_numbers (series TEXT NOT NULL, period TEXT NOT NULL, "
                                "highest TEXT NOT NULL, PRIMARY KEY (series, period))"};

// Arrears brought forward from before the program, at most one amount per child; collected by receipts whose lines
// carry the code "qcqf".
const TableDef openingBalances = {"qcqf",
                                  "CREATE TABLE qcqf (ID INTEGER PRIMARY KEY AUTOINCREMENT, xh TEXT NOT NULL UNIQUE, "
                                  "je INTEGER NOT NULL, bz TEXT, djsj TEXT)"};

// The results of reconciling a day's receipts of one payment method with the statement of that method, as the
// clerk saved them: counts and sums of the matched receipts, the receipts without money and the money without a
// receipt. Nothing of the statement itself is kept.
const TableDef reconciliations = {"dzjl",
                                  "CREATE TABLE dzjl (ID INTEGER PRIMARY KEY AUTOINCREMENT, dzrq TEXT NOT NULL, "
                                  "jffs TEXT NOT NULL, ppbs INTEGER NOT NULL, ppje INTEGER NOT NULL, "
                                  "wdzbs INTEGER NOT NULL, wdzje INTEGER NOT NULL, wkjbs INTEGER NOT NULL, "
                                  "wkjje INTEGER NOT NULL, czy TEXT, dzsj TEXT NOT NULL)"};

// The record of every change to money and access (AuditTrail): rows are only ever added, each carrying the hash of
// the one before it.
const TableDef auditTrail = {"czrz", "CREATE TABLE czrz (ID INTEGER PRIMARY KEY AUTOINCREMENT, czsj TEXT NOT NULL, "
                                     "czy TEXT NOT NULL, jqm TEXT NOT NULL, czlx TEXT NOT NULL, czxq TEXT NOT NULL, "
                                     "qhash TEXT NOT NULL, hash TEXT NOT NULL)"};

// The added columns, in their fixed order. SQLite cannot add a NOT NULL column
// without a default, so those get an empty-text default.
const ColumnDef addedColumns[] = {
    {"clxx", "isprint", "ALTER TABLE clxx ADD COLUMN isprint INTEGER NOT NULL DEFAULT 1"},
    {"printxp", "sfje", "ALTER TABLE printxp ADD COLUMN sfje INTEGER"},
    {"sfxm", "printwz", "ALTER TABLE sfxm ADD COLUMN printwz TEXT NOT NULL DEFAULT '1'"},
    {"jfjl", "bz", "ALTER TABLE jfjl ADD COLUMN bz TEXT"},
    {"jflsb", "sfbm", "ALTER TABLE jflsb ADD COLUMN sfbm TEXT NOT NULL DEFAULT ''"},
    {"jflsb", "xh", "ALTER TABLE jflsb ADD COLUMN xh TEXT NOT NULL DEFAULT ''"},
    {"jflsb", "jfy", "ALTER TABLE jflsb ADD COLUMN jfy TEXT NOT NULL DEFAULT ''"},
    {"jflsb", "jfm", "ALTER TABLE jflsb ADD COLUMN jfm TEXT NOT NULL DEFAULT ''"},
    {"yeda", "isly", "ALTER TABLE yeda ADD COLUMN isly INTEGER NOT NULL DEFAULT 0"},
    {"yeda", "bydh1", "ALTER TABLE yeda ADD COLUMN bydh1 TEXT"},
    {"yeda", "yesfzh", "ALTER TABLE yeda ADD COLUMN yesfzh TEXT"},
    {"yeda", "jzsfzh", "ALTER TABLE yeda ADD COLUMN jzsfzh TEXT"},
    {"yeda", "mz", "ALTER TABLE yeda ADD COLUMN mz TEXT"},
    {"yeda", "jg", "ALTER TABLE yeda ADD COLUMN jg TEXT"},
    {"yeda", "dzf", "ALTER TABLE yeda ADD COLUMN dzf TEXT DEFAULT '是'"},
    {"yeda", "ybf", "ALTER TABLE yeda ADD COLUMN ybf TEXT DEFAULT '是'"},
    {"yeda", "jzgzdw", "ALTER TABLE yeda ADD COLUMN jzgzdw TEXT"},
    {"yeda", "kqcode", "ALTER TABLE yeda ADD COLUMN kqcode TEXT"},
    {"yeda", "jkdaf", "ALTER TABLE yeda ADD COLUMN jkdaf TEXT DEFAULT '是'"},
    {"yeda", "zkl", "ALTER TABLE yeda ADD COLUMN zkl REAL DEFAULT 0"},
    {"yeda", "yjf", "ALTER TABLE yeda ADD COLUMN yjf TEXT DEFAULT '否'"},
    {"jfjl", "djlb", "ALTER TABLE jfjl ADD COLUMN djlb TEXT"},
    {"yfb", "qyxx", "ALTER TABLE yfb ADD COLUMN qyxx INTEGER DEFAULT 0"},
    {"yfb", "wpgl", "ALTER TABLE yfb ADD COLUMN wpgl INTEGER DEFAULT 0"},
    {"yfb", "gdzc", "ALTER TABLE yfb ADD COLUMN gdzc INTEGER DEFAULT 0"},
    {"yfb", "dsf", "ALTER TABLE yfb ADD COLUMN dsf INTEGER DEFAULT 0"},
    {"yfb", "issf", "ALTER TABLE yfb ADD COLUMN issf INTEGER DEFAULT 0"},
    {"yfb", "ywgl", "ALTER TABLE yfb ADD COLUMN ywgl INTEGER DEFAULT 0"},
    {"yfb", "czrz", "ALTER TABLE yfb ADD COLUMN czrz INTEGER DEFAULT 0"},
    {"wplqlsb", "mc", "ALTER TABLE wplqlsb ADD COLUMN mc TEXT"},
    {"wplqlsb", "jldw", "ALTER TABLE wplqlsb ADD COLUMN jldw TEXT"},
    {"jflsb", "wz", "ALTER TABLE jflsb ADD COLUMN wz TEXT"},
    {"jflsb", "jflb", "ALTER TABLE jflsb ADD COLUMN jflb TEXT"},
    {"yjgl", "printcount", "ALTER TABLE yjgl ADD COLUMN printcount INTEGER NOT NULL DEFAULT 0"},
    {"yjgl", "lsh", "ALTER TABLE yjgl ADD COLUMN lsh TEXT NOT NULL DEFAULT ''"},
    {"yjgl", "ytje", "ALTER TABLE yjgl ADD COLUMN ytje INTEGER"},
    {"jfjl", "jydh", "ALTER TABLE jfjl ADD COLUMN jydh TEXT"},
    {"yjgl", "jffs", "ALTER TABLE yjgl ADD COLUMN jffs TEXT"},
    {"yjgl", "jydh", "ALTER TABLE yjgl ADD COLUMN jydh TEXT"},
};

// Indexes for the look-ups every payment makes; they change no result.
const TableDef indexes[] = {
    {"ix_yeda_xh", "CREATE INDEX ix_yeda_xh ON yeda (xh)"},
    {"ix_jfjl_lsh", "CREATE INDEX ix_jfjl_lsh ON jfjl (lsh)"},
    {"ix_jfjl_xh_month", "CREATE INDEX ix_jfjl_xh_month ON jfjl (xh, jfy, jfm)"},
    {"ix_jflsb_lsh", "CREATE INDEX ix_jflsb_lsh ON jflsb (lsh)"},
    {"ix_jflsb_month", "CREATE INDEX ix_jflsb_month ON jflsb (jfy, jfm, xh)"},
    // Covers the year's paid lines of every child, read without touching the table.
    {"ix_jflsb_year", "CREATE INDEX ix_jflsb_year ON jflsb (jfy, xh, jfm, sfbm)"},
    // The lines of one item code and child, whatever the month: what was paid of the arrears brought forward.
    {"ix_jflsb_code", "CREATE INDEX ix_jflsb_code ON jflsb (sfbm, xh)"},
    // Whole-kindergarten reads over years of receipts, each answered from an index alone: the receipts paid in a
    // period with their amounts (cross-table), the takings per payment date, settlement and method (takings list), the
    // lines of a receipt with what the cross-table sums, a child's grade, the receipts of a billing year.
    {"ix_jfjl_paid", "CREATE INDEX ix_jfjl_paid ON jfjl (jfsj, lsh, jfje, ssje)"},
    {"ix_jfjl_takings", "CREATE INDEX ix_jfjl_takings ON jfjl (jfsj, jsf, jssj, jffs, djlb, ssje)"},
    {"ix_jflsb_receipt", "CREATE INDEX ix_jflsb_receipt ON jflsb (lsh, xh, sfbm, jfje)"},
    {"ix_yeda_xh_grade", "CREATE INDEX ix_yeda_xh_grade ON yeda (xh, nj)"},
    {"ix_jfjl_year", "CREATE INDEX ix_jfjl_year ON jfjl (jfy, xh, jfm, bz)"},
    // The receipts of one billing month by kind, with their child, number and amount (the payment status).
    {"ix_jfjl_month", "CREATE INDEX ix_jfjl_month ON jfjl (jfy, jfm, djlb, xh, lsh, jfje)"},
};

// A server's own: the first receipt of every child and month of a billing year with its remark, in order, so the
// owed months need no sort (SQLite reads the same from ix_jfjl_year and its row numbers).
const TableDef serverIndexes[] = {
    {"ix_jfjl_first_receipt", "CREATE INDEX ix_jfjl_first_receipt ON jfjl (jfy, xh, jfm, ID) INCLUDE (bz)"},
};

// The 56 ethnic groups of China, the most common first.
const char *const ethnicGroups[] = {
    "汉族",     "蒙古族",   "回族",       "藏族",     "维吾尔族",   "苗族",   "彝族",     "壮族",
    "布依族",   "朝鲜族",   "满族",       "侗族",     "瑶族",       "白族",   "土家族",   "哈尼族",
    "哈萨克族", "傣族",     "黎族",       "傈僳族",   "佤族",       "畲族",   "高山族",   "拉祜族",
    "水族",     "东乡族",   "纳西族",     "景颇族",   "柯尔克孜族", "土族",   "达斡尔族", "仫佬族",
    "羌族",     "布朗族",   "撒拉族",     "毛南族",   "仡佬族",     "锡伯族", "阿昌族",   "普米族",
    "塔吉克族", "怒族",     "乌孜别克族", "俄罗斯族", "鄂温克族",   "德昂族", "保安族",   "裕固族",
    "京族",     "塔塔尔族", "独龙族",     "鄂伦春族", "赫哲族",     "门巴族", "珞巴族",   "基诺族",
};

// Tables without a counter of their own keep their rows in the order they were written through SQLite's implicit
// rowid ("ORDER BY rowid"); on PostgreSQL they get a real column of that name.
bool needsRowOrder(const char *table)
{
    for (const char *name : {"nj", "bj", "sflx", "mzb", "clxx", "backconfig"}) {
        if (qstrcmp(table, name) == 0)
            return true;
    }
    return false;
}

// The statement for the engine in use. PostgreSQL gets the same tables and columns with its own type words:
// every whole number 64 bits wide as in SQLite (money in ten-thousandths included), counters as identity
// columns, REAL as double precision, BLOB as bytea.
QString ddl(Database &db, const char *statement, const char *table = nullptr)
{
    QString sql = QString::fromUtf8(statement);
    if (!db.isPostgresql())
        return sql;
    sql.replace(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"));
    static const QRegularExpression real(QStringLiteral("\\bREAL\\b"));
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
    sql.replace(integer, QStringLiteral("BIGINT"));
    sql.replace(real, QStringLiteral("DOUBLE PRECISION"));
    sql.replace(blob, QStringLiteral("BYTEA"));
    if (table && needsRowOrder(table) && sql.endsWith(u')'))
        sql.insert(sql.size() - 1, QStringLiteral(", rowid BIGINT GENERATED BY DEFAULT AS IDENTITY"));
    return sql;
}

void ensureTable(Database &db, const TableDef &table)
{
    if (!db.hasTable(QLatin1String(table.name)))
        db.execute(ddl(db, table.create, table.name));
}

void ensureColumn(Database &db, const ColumnDef &column)
{
    if (!db.hasColumn(QLatin1String(column.table), QLatin1String(column.column)))
        db.execute(ddl(db, column.alter));
}

void fillEthnicGroups(Database &db)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM mzb")).toInt() > 0)
        return;
    Transaction transaction(db);
    for (const char *name : ethnicGroups)
        db.execute(QStringLiteral("INSERT INTO mzb (mzmc) VALUES (?)"), {QString::fromUtf8(name)});
    transaction.commit();
}

// The columns each table gets from its own create statement, read once from an in-memory database.
const QHash<QString, QStringList> &referenceColumns()
{
    static const QHash<QString, QStringList> columns = [] {
        QHash<QString, QStringList> result;
        sqlite3 *memory = nullptr;
        sqlite3_open(":memory:", &memory);
        const auto collect = [&](const TableDef &table) {
            sqlite3_exec(memory, table.create, nullptr, nullptr, nullptr);
            sqlite3_stmt *statement = nullptr;
            const QByteArray sql = QByteArrayLiteral("SELECT name FROM pragma_table_info('") + table.name + "')";
            sqlite3_prepare_v2(memory, sql.constData(), -1, &statement, nullptr);
            QStringList names;
            while (sqlite3_step(statement) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
            result.insert(QLatin1String(table.name), names);
        };
        for (const TableDef &table : baseTables)
            collect(table);
        for (const TableDef &table : programTables)
            collect(table);
        sqlite3_close(memory);
        return result;
    }();
    return columns;
}

bool isAddedColumn(const QString &table, const QString &column)
{
    for (const ColumnDef &added : addedColumns) {
        if (table.compare(QLatin1String(added.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(added.column), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The catalogue's kind of an object ("table", "view", ...), or an empty text when there is none by that name.
QString objectType(Database &db, const QString &name)
{
    if (db.isPostgresql())
        return db
            .scalar(QStringLiteral("SELECT CASE WHEN table_type = 'VIEW' THEN 'view' ELSE 'table' END "
                                   "FROM information_schema.tables WHERE table_schema = current_schema() "
                                   "AND lower(table_name) = lower(?) ORDER BY table_type = 'VIEW' LIMIT 1"),
                    {name})
            .toString();
    return db
        .scalar(QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name)=lower(?) "
                               "AND type IN ('table','view') ORDER BY type='table' DESC LIMIT 1"),
                {name})
        .toString();
}

} // namespace

namespace Schema {

QStringList structureProblems(Database &db)
{
    QStringList problems;
    const auto checkTable = [&](const TableDef &table, bool required) {
        const QString name = QLatin1String(table.name);
        const QString type = objectType(db, name);
        if (type.isEmpty()) {
            if (required)
                problems << QStringLiteral("缺少数据表 ") + name;
            return;
        }
        if (type != QLatin1String("table")) {
            problems << name + QStringLiteral(" 不是数据表");
            return;
        }
        const QStringList present = db.columnNames(name);
        for (const QString &column : referenceColumns().value(name)) {
            if (!present.contains(column, Qt::CaseInsensitive) && !isAddedColumn(name, column))
                problems << QStringLiteral("数据表 %1 缺少列 %2").arg(name, column);
        }
    };
    for (const TableDef &table : baseTables)
        checkTable(table, true);
    for (const TableDef &table : programTables)
        checkTable(table, false);
    if (objectType(db, QStringLiteral("v_flxm")) == QLatin1String("table"))
        problems << QStringLiteral("v_flxm 不是视图");
    return problems;
}

void dropForeignObjects(Database &db)
{
    if (db.isPostgresql()) {
        // Everything that could run by itself: triggers, rules, routines; and every view (ours is made again).
        // Names come from the catalogue and are quoted as identifiers (routines by the catalogue's own
        // quoted signature).
        QStringList drops;
        db.forEach(QStringLiteral("SELECT DISTINCT trigger_name, event_object_table FROM information_schema.triggers "
                                  "WHERE trigger_schema = current_schema()"),
                   {}, [&](const QSqlRecord &row) {
                       drops << QStringLiteral("DROP TRIGGER IF EXISTS ") + quotedIdentifier(row.value(0).toString()) +
                                    QStringLiteral(" ON ") + quotedIdentifier(row.value(1).toString());
                   });
        db.forEach(QStringLiteral("SELECT rulename, tablename FROM pg_rules WHERE schemaname = current_schema()"), {},
                   [&](const QSqlRecord &row) {
                       drops << QStringLiteral("DROP RULE IF EXISTS ") + quotedIdentifier(row.value(0).toString()) +
                                    QStringLiteral(" ON ") + quotedIdentifier(row.value(1).toString());
                   });
        db.forEach(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n "
                                  "ON n.oid = p.pronamespace WHERE n.nspname = current_schema()"),
                   {}, [&](const QSqlRecord &row) {
                       drops << QStringLiteral("DROP ROUTINE IF EXISTS ") + row.value(0).toString() +
                                    QStringLiteral(" CASCADE");
                   });
        db.forEach(QStringLiteral("SELECT table_name FROM information_schema.views "
                                  "WHERE table_schema = current_schema()"),
                   {}, [&](const QSqlRecord &row) {
                       drops << QStringLiteral("DROP VIEW IF EXISTS ") + quotedIdentifier(row.value(0).toString()) +
                                    QStringLiteral(" CASCADE");
                   });
        for (const QString &drop : std::as_const(drops))
            db.execute(drop);
        return;
    }
    QList<QPair<QString, QString>> objects;
    db.forEach(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger','view')"), {},
               [&objects](const QSqlRecord &row) {
                   objects.append({row.value(0).toString(), row.value(1).toString()});
               });
    for (const auto &[type, name] : std::as_const(objects)) {
        // Names come from the file, so they are quoted as identifiers; the kind is one of two fixed words.
        const QString kind = type == QLatin1String("view") ? QStringLiteral("VIEW") : QStringLiteral("TRIGGER");
        db.execute(QStringLiteral("DROP ") + kind + QStringLiteral(" IF EXISTS ") + quotedIdentifier(name));
    }
}

void migrate(Database &db)
{
    if (db.isPostgresql()) {
        // Desks starting at the same moment migrate one after the other, each change whole or not at all.
        Transaction transaction(db);
        db.lockUntilCommit(QStringLiteral("tevanu-schema"));
        migrateTables(db);
        PaidLineTotals::ensureKept(db);
        transaction.commit();
        return;
    }
    migrateTables(db);
}

void migrateTables(Database &db)
{
    for (const TableDef &table : baseTables)
        ensureTable(db, table);
    if (!db.hasTable(QStringLiteral("v_flxm")))
        db.execute(ddl(db, paymentLineView));
    for (const TableDef &table : programTables)
        ensureTable(db, table);
    ensureIssuedNumbers(db);
    ensureTable(db, openingBalances);
    ensureTable(db, reconciliations);
    ensureTable(db, auditTrail);
    for (const ColumnDef &column : addedColumns)
        ensureColumn(db, column);
    ensureNewPupilClass(db);
    bool indexed = false;
    const auto ensureIndex = [&](const TableDef &index) {
        if (!db.hasIndex(QLatin1String(index.name))) {
            db.execute(ddl(db, index.create));
            indexed = true;
        }
    };
    for (const TableDef &index : indexes)
        ensureIndex(index);
    if (db.isPostgresql()) {
        for (const TableDef &index : serverIndexes)
            ensureIndex(index);
        PaidLineTotals::ensureTable(db);
    }
    fillEthnicGroups(db);
    // New indexes are planned well only with fresh statistics.
    if (indexed)
        db.analyze();
}

void ensureIssuedNumbers(Database &db)
{
    ensureTable(db, issuedNumbers);
}

void ensureNewPupilClass(Database &db)
{
    const QString grade = QStringLiteral("新生年级");
    const QString klass = QStringLiteral("新生班级");
    if (!db.selectOne(QStringLiteral("SELECT njmc FROM nj WHERE njmc=?"), {grade}))
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {grade});
    if (!db.selectOne(QStringLiteral("SELECT bjmc FROM bj WHERE njmc=? AND bjmc=?"), {grade, klass}))
        db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES (?, ?)"), {klass, grade});
}

QStringList missingParts(Database &db)
{
    QStringList missing;
    for (const TableDef &table : baseTables) {
        if (!db.hasTable(QLatin1String(table.name)))
            missing << QStringLiteral("table ") + QLatin1String(table.name);
    }
    if (!db.hasTable(QStringLiteral("v_flxm")))
        missing << QStringLiteral("view v_flxm");
    for (const TableDef &table : programTables) {
        if (!db.hasTable(QLatin1String(table.name)))
            missing << QStringLiteral("table ") + QLatin1String(table.name);
    }
    for (const TableDef &table : {issuedNumbers, openingBalances, reconciliations, auditTrail}) {
        if (!db.hasTable(QLatin1String(table.name)))
            missing << QStringLiteral("table ") + QLatin1String(table.name);
    }
    for (const ColumnDef &column : addedColumns) {
        const QString table = QLatin1String(column.table);
        if (db.hasTable(table) && !db.hasColumn(table, QLatin1String(column.column)))
            missing << QStringLiteral("column ") + table + u'.' + QLatin1String(column.column);
    }
    return missing;
}

void adoptRestoredCopy(Database &copy)
{
    const QStringList missing = structureProblems(copy);
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("所选文件不是本软件的数据库备份文件（%1）。")
                                .arg(missing.mid(0, 3).join(QStringLiteral("；"))));
    dropForeignObjects(copy);
    migrate(copy);
    if (!missingParts(copy).isEmpty())
        throw DatabaseError(QStringLiteral("所选文件不是本软件的数据库备份文件。"));
    // A restored copy is planned from its own rows, not from statistics of another time (or none).
    copy.analyze();
}

void makeEmptyTables(Database &db)
{
    migrateTables(db);
    // The migration's own rows (the new-pupil grade and class, the ethnic groups) make way for the data; migrate()
    // adds what the data lacks afterwards.
    const auto empty = [&db](const TableDef &table) {
        db.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table.name));
    };
    for (const TableDef &table : baseTables)
        empty(table);
    for (const TableDef &table : programTables)
        empty(table);
    empty(issuedNumbers);
}

QString dumpedDataProblem(Database &made, const QMap<QString, QStringList> &dumped)
{
    const bool anyOfOurs = std::any_of(std::begin(baseTables), std::end(baseTables), [&dumped](const TableDef &table) {
        return dumped.contains(QLatin1String(table.name));
    });
    if (!anyOfOurs)
        return QStringLiteral("所选文件不是本软件的数据库备份文件。");
    QStringList problems;
    for (auto it = dumped.cbegin(); it != dumped.cend(); ++it) {
        const QString &table = it.key();
        const QStringList present = made.hasTable(table) && objectType(made, table) == QLatin1String("table")
                                        ? made.columnNames(table)
                                        : QStringList();
        if (present.isEmpty()) {
            problems << QStringLiteral("数据表 %1 不是本软件的数据表").arg(table);
            continue;
        }
        for (const QString &column : it.value()) {
            if (!present.contains(column))
                problems << QStringLiteral("数据表 %1 多出列 %2").arg(table, column);
        }
        if (it.value().isEmpty())
            continue; // a table without data: nothing to compare
        for (const QString &column : present) {
            if (!it.value().contains(column) && column != QLatin1String("rowid") && !isAddedColumn(table, column))
                problems << QStringLiteral("数据表 %1 缺少列 %2").arg(table, column);
        }
    }
    for (const TableDef &table : baseTables) {
        if (dumped.value(QLatin1String(table.name)).isEmpty())
            problems << QStringLiteral("缺少数据表 %1 的数据").arg(QLatin1String(table.name));
    }
    if (problems.isEmpty())
        return {};
    return QStringLiteral("所选备份文件的数据表与本软件的不符（%1），不能恢复。")
        .arg(problems.mid(0, 3).join(QStringLiteral("；")));
}

DatabaseFiles::RestoreRules restoreRules()
{
    return {&makeEmptyTables, &dumpedDataProblem, &adoptRestoredCopy, &carryIssuedNumbers};
}

} // namespace Schema
