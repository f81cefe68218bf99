/*
 * Reads and changes child rows of the yeda table through the shared Database. Both list queries go
 * through children(), which maps the first four selected columns, in order, into Child. Both batch
 * writes open one Transaction, run one UPDATE per child number and commit only after the loop, so
 * an UPDATE that throws leaves the commit undone. transferRefusal checks a requested transfer
 * without touching the database.
 */
#include "core/children/BatchStore.h"

#include "core/database/Database.h"

#include <QSqlQuery>

BatchStore::BatchStore(Database &db)
    : m_db(db)
{}

QList<BatchStore::Child> BatchStore::children(const QString &sql, const QVariantList &values)
{
    QList<Child> rows;
    // Columns are read by position, so every query passed in must select xh, xm, nj and bj in that
    // order.
    m_db.forEachRow(sql, values, [&rows](const QSqlQuery &q) {
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    });
    return rows;
}

QList<BatchStore::Child> BatchStore::classChildren(const QString &grade, const QString &klass)
{
    // isly=0 keeps only children who have not left, unlike linkableChildren.
    return children(QStringLiteral("SELECT xh, xm, nj, bj FROM yeda WHERE nj=? AND bj=? AND isly=0 ORDER BY id"),
                    {grade, klass});
}

QList<BatchStore::Child> BatchStore::linkableChildren(const QString &grade, const QString &klass)
{
    // "WHERE 1=1" lets each optional filter be appended with AND. Placeholders and values are
    // added in the same order. With both filters empty, every child is listed, leavers included.
    QString sql = QStringLiteral("SELECT xh, xm, nj, bj FROM yeda WHERE 1=1");
    QVariantList values;
    if (!grade.isEmpty()) {
        sql += QStringLiteral(" AND nj=?");
        values << grade;
    }
    if (!klass.isEmpty()) {
        sql += QStringLiteral(" AND bj=?");
        values << klass;
    }
    return children(sql + QStringLiteral(" ORDER BY id"), values);
}

QString BatchStore::transferRefusal(const QString &fromGrade, const QString &fromClass, const QString &toGrade,
                                    const QString &toClass)
{
    // The empty checks ignore blanks, but the same-class test compares the texts exactly as given.
    if (fromGrade.trimmed().isEmpty())
        return QStringLiteral("请选择准备调到的年级。");
    if (fromClass.trimmed().isEmpty())
        return QStringLiteral("请选择准备调到的班级。");
    if (toGrade.trimmed().isEmpty())
        return QStringLiteral("请选择准备接收的年级。");
    if (toClass.trimmed().isEmpty())
        return QStringLiteral("请选择准备接收的班级。");
    if (fromGrade == toGrade && fromClass == toClass)
        return QStringLiteral("调动前后班级相同。");
    return {};
}

void BatchStore::transfer(const QStringList &numbers, const QString &grade, const QString &klass)
{
    Transaction transaction(m_db);
    // An empty list commits a transaction with no changes. A number that matches no child updates
    // nothing and raises no error.
    for (const QString &childNumber : numbers)
        m_db.execute(QStringLiteral("UPDATE yeda SET nj=?, bj=? WHERE xh=?"), {grade, klass, childNumber});
    transaction.commit();
}

void BatchStore::link(const QStringList &numbers, const QString &codes)
{
    Transaction transaction(m_db);
    // Every listed child receives the same codes text, replacing whatever it held before.
    for (const QString &childNumber : numbers)
        m_db.execute(QStringLiteral("UPDATE yeda SET sfgl=? WHERE xh=?"), {codes, childNumber});
    transaction.commit();
}
