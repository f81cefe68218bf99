#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// The export of the attendance machine (card clock): a text file with one punch per line. A line begins with the
// date of the punch and ends with the card number: its last 8 characters, blanks included (a shorter line gives
// the whole line). A line whose date is no calendar day is no punch.
namespace PunchFile {

// Files larger than this are not punch exports (a year of a big kindergarten is a few megabytes).
inline constexpr qint64 maxFileSize = 512LL * 1024 * 1024;
// A line longer than this is no punch (a punch line is some 40 characters); it is counted as damaged.
inline constexpr qsizetype maxLineLength = 4096;
// More distinct (date, card) pairs than this are no kindergarten's punches (a thousand cards for a year are
// 365 000); such a file is refused rather than counted without end.
inline constexpr qsizetype maxPunches = 2'000'000;

struct CardDays
{
    QString card;
    int days = 0;
};

// One distinct (date, card) pair: the card's place in Counts::cards and the date as a Julian day.
struct Punch
{
    qint32 card = 0;
    qint32 day = 0;
};

struct Counts
{
    // Distinct dates per card, cards in the order they first occur.
    QList<CardDays> cards;
    // Distinct (date, card) pairs in the order they first occur.
    QList<Punch> punches;
    int lines = 0;           // lines read, blank lines not counted
    int unreadableLines = 0; // lines holding bytes that are no character of the file's encoding
    int damagedLines = 0;    // lines that are no punch: no calendar day at their start, or far too long

    QString card(const Punch &punch) const { return cards.at(punch.card).card; }
    static QDate date(const Punch &punch) { return QDate::fromJulianDay(punch.day); }
};

// The date a line begins with: year, month and day separated by '-', '/' or '.', month and day with or without
// a leading zero, followed by the end of the line or anything but a digit. An invalid date when the line begins
// with no calendar day ("2026-02-30", "abcdefghij").
QDate dateOf(QStringView line);
QString cardOf(QStringView line);

// Counts a punch file fed in pieces of any size, so a file of any length is counted in bounded memory: only one
// line and the distinct (date, card) pairs are kept. The encoding is UTF-16 when the file starts with its mark,
// else each piece is UTF-8 when its bytes are, else GBK (the machines' own code page), a damaged line keeping its
// readable characters. LF or CRLF; blank lines are no punches.
class Counter
{
public:
    // False once the bytes are refused (no text, too many punches): feeding more is of no use.
    bool feed(QByteArrayView bytes);
    // The counts, or nullopt with `error` (a text for the user) when the bytes were refused.
    std::optional<Counts> finish(QString &error);

private:
    enum class Encoding { Unknown, Bytes, Utf16LE, Utf16BE };

    void feedBytes(QByteArrayView bytes);
    void feedText(QStringView text);
    void countLines(QStringView text);
    void countLine(QStringView line);
    void refuse(const QString &reason);

    Encoding m_encoding = Encoding::Unknown;
    QByteArray m_head;         // the first bytes, until the encoding is known
    QByteArray m_pendingBytes; // the start of a line not yet complete
    QString m_pendingText;
    bool m_skipping = false; // inside a line longer than maxLineLength
    std::optional<QStringDecoder> m_utf16;
    QString m_refusal;

    Counts m_counts;
    QHash<QString, qint32> m_cardIndex;
    QSet<quint64> m_seen; // card index << 32 | Julian day
};

// Counts lines already split (blank lines are no punches).
Counts count(const QStringList &lines);

// Reads and counts a regular file of at most maxFileSize bytes, piece by piece; `progress` is called after each
// piece (a window keeps itself painted). nullopt with `error` set (a text for the user) when it cannot be read.
std::optional<Counts> read(const QString &fileName, QString &error, const std::function<void()> &progress = {});

} // namespace PunchFile
