/*
 * Builds and reads zip archives in memory through libzip for tests. add and workbook fill an
 * ordered list of named entries, and bytes writes that list into a fresh in-memory archive. of
 * reads an existing archive back into the same list, so a test can inspect it with names and
 * entry, or change entries and rebuild it. workbook lays out the fixed parts of a one-sheet .xlsx
 * package around the caller's XML fragments.
 */
#include "core/ZipBuilder.h"

#include <stdexcept>
#include <zip.h>

// A linear scan keeps names unique and replaces in place, so the entry keeps its first position:
// adding "a", then "b", then "a" again gives the order a, b, with the newer bytes for a.
ZipBuilder &ZipBuilder::add(const QString &name, const QByteArray &bytes, bool deflate)
{
    for (Entry &entry : m_entries) {
        if (entry.name == name) {
            entry = {name, bytes, deflate};
            return *this;
        }
    }
    m_entries.append({name, bytes, deflate});
    return *this;
}

QByteArray ZipBuilder::bytes() const
{
    // The archive is opened with ZIP_TRUNCATE on an empty, growable buffer source, so libzip
    // writes the whole file into memory.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive)
        throw std::runtime_error("libzip cannot build an archive in memory");
    // zip_source_keep takes an extra reference, so the buffer that holds the finished file is
    // still alive after zip_close has released the archive's sources.
    zip_source_keep(memory);
    for (const Entry &entry : m_entries) {
        // With freep 0 the source neither copies nor owns entry.bytes and reads them only when
        // zip_close writes. That works because this const method leaves m_entries untouched until
        // then.
        zip_source_t *data = zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error(zip_strerror(archive));
        // The method is chosen per entry after it is added: ZIP_CM_STORE keeps the bytes as given,
        // ZIP_CM_DEFLATE compresses them.
        zip_set_file_compression(archive, zip_uint64_t(index), entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // zip_close is where the entries are actually compressed and written into the buffer. If it
    // fails, the method throws before anything is read.
    if (zip_close(archive) != 0)
        throw std::runtime_error("libzip cannot write the archive");
    QByteArray out;
    zip_stat_t stat;
    // The buffer now holds the complete archive. It is sized with zip_source_stat and read in one
    // call; if stat or open fails, the result stays empty instead of throwing.
    if (zip_source_stat(memory, &stat) == 0 && zip_source_open(memory) == 0) {
        out.resize(qsizetype(stat.size));
        // Trims the array to the number of bytes the read returned.
        out.resize(qsizetype(zip_source_read(memory, out.data(), stat.size)));
        zip_source_close(memory);
    }
    // Drops the reference taken by zip_source_keep.
    zip_source_free(memory);
    return out;
}

// The source points at the caller's bytes and the archive is opened read-only. If opening fails,
// no archive has taken the source over, so it is freed here and an empty builder is returned.
ZipBuilder ZipBuilder::of(const QByteArray &zip)
{
    ZipBuilder entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source);
        return entries;
    }
    // An entry that cannot be stat'ed or opened is skipped without notice, so the result can hold
    // fewer entries than the archive.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_file_t *file = zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0
                               ? zip_fopen_index(archive, zip_uint64_t(i), 0)
                               : nullptr;
        if (!file)
            continue;
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        // zip_fread returns -1 on error, and qMax turns that into an empty entry. A short read
        // trims the array to what was read.
        bytes.resize(qMax<qsizetype>(0, qsizetype(zip_fread(file, bytes.data(), stat.size))));
        zip_fclose(file);
        // add uses its default deflate, so whether the source archive stored or compressed an
        // entry is lost. A name that repeats in the archive replaces the earlier entry.
        entries.add(QString::fromUtf8(stat.name), bytes);
    }
    // zip_discard closes without writing and also releases the source the archive took over.
    zip_discard(archive);
    return entries;
}

QStringList ZipBuilder::names() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names << entry.name;
    return names;
}

// Returns an empty array both for a missing name and for an entry whose bytes are empty.
QByteArray ZipBuilder::entry(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return entry.bytes;
    }
    return {};
}

// rId1 always points at the sheet. rId2 and rId3 are added only for non-empty sharedStrings and
// styles, matching the optional parts added below, so a workbook with neither has a single
// relationship.
ZipBuilder ZipBuilder::workbook(const QByteArray &sheetData, const QByteArray &sharedStrings, const QByteArray &styles,
                                const QByteArray &workbookPr)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray packageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
    QByteArray workbookRels = "<?xml version=\"1.0\"?><Relationships xmlns=\"" + packageRelationships +
                              "\"><Relationship Id=\"rId1\" Type=\"" + relationships +
                              "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!sharedStrings.isEmpty())
        workbookRels +=
            "<Relationship Id=\"rId2\" Type=\"" + relationships + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (!styles.isEmpty())
        workbookRels += "<Relationship Id=\"rId3\" Type=\"" + relationships + "/styles\" Target=\"styles.xml\"/>";
    workbookRels += "</Relationships>";

    ZipBuilder zip;
    // Content types are declared by extension only (rels and xml), so the optional parts need no
    // entry of their own here.
    zip.add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.add(QStringLiteral("_rels/.rels"), "<?xml version=\"1.0\"?><Relationships xmlns=\"" + packageRelationships +
                                               "\"><Relationship Id=\"rId1\" Type=\"" + relationships +
                                               "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // workbookPr is pasted as given between "<workbookPr " and "/>"; with the default empty value
    // the element is an empty <workbookPr />.
    zip.add(QStringLiteral("xl/workbook.xml"), "<?xml version=\"1.0\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                                                   relationships + "\"><workbookPr " + workbookPr +
                                                   "/><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                   "</sheets></workbook>");
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels);
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), "<?xml version=\"1.0\"?><worksheet xmlns=\"" + main +
                                                            "\"><sheetData>" + sheetData + "</sheetData></worksheet>");
    if (!sharedStrings.isEmpty())
        zip.add(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    if (!styles.isEmpty())
        zip.add(QStringLiteral("xl/styles.xml"), styles);
    return zip;
}
