#pragma once

#include <QList>
#include <QString>

#include <optional>

// A reusable set of temporary-receipt lines ("收据模板"): a small INI file "<name>.ls" in the home's config
// folder. [sfxm] holds one key per line (item text = amount text), [yyje], [zkl], [ssje], [sffs], [bz] the
// amount due, discount, amount received, payment method (1 cash, 0 card) and note, each under "value".
struct ReceiptTemplateFile
{
    struct Line
    {
        QString item;
        QString amount;
    };

    QList<Line> lines; // in file order; a repeated item text keeps its last amount
    QString due;
    QString discount = QStringLiteral("0"); // as read: "9.5", "0"
    QString received;
    bool cash = true;
    QString note;

    // Why `name` cannot name a template file (a path separator, a character file systems refuse, nothing
    // left); empty when it can. A trailing ".ls" is allowed.
    static QString nameRefusal(const QString &name);
    // "<name>.ls" for a name the user typed ("收费" and "收费.ls" both give "收费.ls").
    static QString fileName(const QString &name);

    // Writes the whole file anew (atomically). False when it cannot be written.
    bool save(const QString &file) const;
    // Reads a template and checks every value that would change an amount: each line's amount is a whole number
    // of fen from 0 up to the grid's 999 999 999.99 (blank counts 0), the discount 0 to 9.9 with one decimal;
    // full-width digits and points count as digits and points, and are returned as plain ones. nullopt when the
    // file does not exist (`problem` empty), or when it cannot be read or holds a value that is refused
    // (`problem` then says so for the clerk, naming the file and the line).
    static std::optional<ReceiptTemplateFile> load(const QString &file, QString *problem = nullptr);
};
