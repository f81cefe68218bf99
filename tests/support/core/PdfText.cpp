#include "PdfText.h"

#include <QProcess>

namespace {

// Simplified forms in the CJK Radicals Supplement that share a glyph with a common ideograph.
const char16_t radicalSupplement[][2] = {
    {u'\u2EC5', u'见'}, {u'\u2EC9', u'贝'}, {u'\u2ECB', u'车'}, {u'\u2ED3', u'长'}, {u'\u2ED4', u'门'},
    {u'\u2EDA', u'页'}, {u'\u2EDB', u'风'}, {u'\u2EDC', u'飞'}, {u'\u2EDD', u'食'}, {u'\u2EE2', u'马'},
    {u'\u2EE5', u'鱼'}, {u'\u2EE6', u'鸟'}, {u'\u2EE9', u'黄'}, {u'\u2EEB', u'齐'}, {u'\u2EED', u'齿'},
    {u'\u2EEF', u'龙'}, {u'\u2EF3', u'龟'}, {u'\u2ED8', u'青'}, {u'\u2EA0', u'民'}, {u'\u2E8D', u'小'},
};

} // namespace

QString pdfText(const QString &pdfFile)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return {};
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (QChar &c : text) {
        // Kangxi radicals (⾦ U+2FA6) decompose to their ideographs.
        if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF)
            c = QString(c).normalized(QString::NormalizationForm_KC).at(0);
    }
    for (const auto &pair : radicalSupplement)
        text.replace(QChar(pair[0]), QChar(pair[1]));
    return text;
}
