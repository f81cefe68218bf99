#pragma once

#include "core/report/ReportDataSet.h"

#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <stdexcept>

// A template that cannot be used: missing, unreadable or malformed. text() names the file.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One printed form: page, bands and the named objects on them. Geometry is in millimetres.
//
// The text format (one file per form, UTF-8, '#' starts a comment line):
//
//   [page]                    width = 58 / height = 297 or "endless" / margins = left, top, right, bottom
//                             font = 9 (default point size)
//   [band NAME]               kind = title | pageheader | data | footer | pagefooter, height = mm,
//                             dataset = NAME (data bands)
//   [text NAME]               at = x, y, w, h (mm, relative to its band) / text = ... (\n breaks a line)
//                             font = size[, bold][, italic] / align = left|center|right [top|middle|bottom]
//                             grow = yes (the box and the band grow with the content; growing boxes
//                             with the same top and height keep one height) / format = %g | %.2f
//                             frame = all | none | top bottom left right / wrap = no
//   [picture NAME]            at = x, y, w, h / file = picture file relative to the template's folder
//   [rule NAME]               at = x, y, w, h (a line from x,y to x+w,y+h) / style = solid|dashed|dotted
//                             width = mm
//
// Objects belong to the band section above them. Texts may contain the fields [DATASET."field"],
// [Line#], [Page#] and [TotalPages#].
class ReportTemplate
{
public:
    enum class BandKind { Title, PageHeader, Data, Footer, PageFooter };
    enum class ObjectKind { Text, Picture, Rule };
    enum class RuleStyle { Solid, Dashed, Dotted };

    struct Object
    {
        ObjectKind kind = ObjectKind::Text;
        QString name;
        QRectF rect;
        // Text objects
        QString text;
        double fontSize = 0; // 0: the page's default size
        bool bold = false;
        bool italic = false;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
        bool grow = false;
        bool wrap = true;
        QString format;
        Qt::Edges frame;
        // Picture objects
        QImage picture;
        // Rules
        RuleStyle style = RuleStyle::Solid;
        double lineWidth = 0.2;
    };

    struct Band
    {
        QString name;
        BandKind kind = BandKind::Data;
        double height = 0;
        QString dataSet;
        QList<Object> objects;
    };

    // The largest template file read.
    static constexpr qint64 MaxTemplateBytes = qint64(8) << 20;
    // Reads a template file (a regular file of at most MaxTemplateBytes); throws ReportError naming the file when it
    // is missing, not such a file, or malformed.
    static ReportTemplate load(const QString &fileName);
    // Parses template text; `fileName` only names the source in error messages.
    static ReportTemplate parse(const QString &text, const QString &fileName, const QString &folder = {});

    const QString &fileName() const { return m_fileName; }
    double pageWidth() const { return m_pageWidth; }
    // 0 for an endless page (a strip ticket: the page ends with its content).
    double pageHeight() const { return m_pageHeight; }
    bool isEndless() const { return m_pageHeight <= 0; }
    const QMarginsF &margins() const { return m_margins; }
    double defaultFontSize() const { return m_fontSize; }
    const QList<Band> &bands() const { return m_bands; }

    // Named objects, found ignoring case. False when the template has no such object.
    bool hasObject(const QString &name) const;
    bool setText(const QString &name, const QString &text);
    bool setPicture(const QString &name, const QImage &picture);
    QString text(const QString &name) const;

    // Binds rows to the data set a data band names; a band whose data set is unbound prints no rows.
    void bindDataSet(const QString &name, ReportDataSet rows);
    const ReportDataSet *dataSet(const QString &name) const;

private:
    Object *findObject(const QString &name);
    const Object *findObject(const QString &name) const;

    QString m_fileName;
    double m_pageWidth = 210;
    double m_pageHeight = 297;
    QMarginsF m_margins{10, 10, 10, 10};
    double m_fontSize = 10;
    QList<Band> m_bands;
    QList<std::pair<QString, ReportDataSet>> m_dataSets;
};
