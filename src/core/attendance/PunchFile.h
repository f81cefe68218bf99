#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The export of the attendance machine (card clock): a text file with one punch per line. Of each line only the
// first 10 characters (the date, taken as text) and the last 8 (the card number, blanks included) are used;
// a shorter line gives the whole line for either part.
namespace PunchFile {

// Files larger than this are not punch exports (a year of a big kindergarten is a few megabytes).
inline constexpr qint64 maxFileSize = 256LL * 1024 * 1024;

struct Lines
{
    QStringList lines;
    int damagedLines = 0; // lines holding bytes that are no character of the file's encoding
};

// Splits and decodes the file's bytes. UTF-8 (with or without a byte-order mark) when the bytes are valid
// UTF-8, UTF-16 with its byte-order mark, otherwise GBK, the machines' own code page; a damaged line keeps its
// readable characters. LF or CRLF; blank lines at the end are no punches. nullopt for bytes that are no text.
std::optional<Lines> decode(const QByteArray &bytes);

struct CardDays
{
    QString card;
    int days = 0;
};

struct Counts
{
    // Distinct (date, card) pairs in the order they first occur.
    QList<std::pair<QString, QString>> pairs;
    // Distinct dates per card, cards in the order they first occur.
    QList<CardDays> cards;
    int lines = 0;
    int damagedLines = 0;
};

QString dateOf(const QString &line);
QString cardOf(const QString &line);

// Several punches of one card on one date count as one day.
Counts count(const QStringList &lines);

// Reads, decodes and counts a file; nullopt with `error` set (a text for the user) when it cannot be read.
std::optional<Counts> read(const QString &fileName, QString &error);

} // namespace PunchFile
