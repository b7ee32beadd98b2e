/*
 * Collects what a document refers to while its body is written, then packs all parts into one ZIP.
 * Relationships and pictures are registered during rendering and get their ids at once, because
 * the body XML has to contain them. write() adds the fixed parts' relationships, builds the
 * document around the finished body and writes the relationship list from everything registered.
 * Content types, relationships and ZIP entries describe the same set of parts, so adding a part
 * means changing all three.
 */
#include "export/docx/WordPackage.h"

#include "export/docx/WordML.h"

using namespace Qt::StringLiterals;

namespace lumivarka::docx {

namespace {

const QString relationshipTypes = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// Used in two roles: as the namespace of both relationship files and as the start of the core
// properties' relationship type.
const QString packageRelationships = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString contentTypes = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");

// Recognises PNG, JPEG and GIF by their first bytes, not by the file extension. Such data hardly
// shrinks when compressed again, so write() passes a different flag for it.
bool isAlreadyCompressedImage(const QByteArray& data)
{
    return data.startsWith("\x89PNG") || data.startsWith("\xFF\xD8\xFF") || data.startsWith("GIF8");
}

// Writes one level of a list definition. The three bullets repeat, so level 4 uses the second one
// again. The indent grows by 360 twips per level: level 0 stands at 720, level 1 at 1080, each
// with its marker hanging 360 to the left. Word counts the placeholders from 1, so decimal level 2
// has the text "%3.".
QString lvl(int level, bool bullet)
{
    static const QString bullets[] = {u"\u2022"_s, u"\u25E6"_s, u"\u25AA"_s};
    // The decimal level text is itself a Word placeholder ("%1."), so it is
    // joined in rather than passed through arg(), which would fill it again.
    const QString text = bullet ? bullets[level % 3] : u'%' + QString::number(level + 1) + u'.';
    return u"<w:lvl w:ilvl=\""_s + QString::number(level) + u"\"><w:start w:val=\"1\"/><w:numFmt w:val=\""_s
        + (bullet ? u"bullet"_s : u"decimal"_s) + u"\"/><w:lvlText w:val=\""_s + text
        + u"\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\""_s + QString::number(360 * (level + 2))
        + u"\" w:hanging=\"360\"/></w:pPr></w:lvl>"_s;
}

} // namespace

// The id comes from the list's length, which stays unique because entries are only added, not
// removed. Equal targets aren't merged here: a second call with the same target gives a second
// relationship. `type` is the short word and is expanded to the full URI.
QString WordPackage::addRelationship(const QString& type, const QString& target, bool isExternal)
{
    const QString id = QStringLiteral("rId%1").arg(m_relationships.size() + 1);
    m_relationships.append({id, QString(relationshipTypes) + u'/' + type, target, isExternal});
    return id;
}

// The complete picture data is the key, so a picture used twice is stored once and keeps its first
// id. File numbers and relationship ids count separately: the first picture is image1 even if its
// relationship is rId4. The path is relative to the word folder, as the document's relationships
// expect; write() puts "word/" in front for the ZIP entry.
QString WordPackage::pictureRelationshipID(const WordPicture& picture)
{
    if (const auto it = m_pictureIDs.constFind(picture.data); it != m_pictureIDs.constEnd())
        return *it;
    const QString path = QStringLiteral("media/image%1.%2").arg(m_mediaFiles.size() + 1).arg(picture.fileExtension);
    m_mediaFiles.append({path, picture.data});
    const QString id = addRelationship(QStringLiteral("image"), path, false);
    m_pictureIDs.insert(picture.data, id);
    return id;
}

// Both flags must match the header and footer parts that are really written, since an override
// names a part by its path.
QString WordPackage::contentTypesXML(bool hasHeader, bool hasFooter)
{
    QString x = QString(WordML::xmlDeclaration) + u"<Types xmlns=\""_s + contentTypes + u"\">"_s;
    // Defaults go by file extension and cover the media files. A picture's extension has to be
    // png, jpeg or gif, spelled as here, or its part would have no content type.
    const std::pair<QString, QString> defaults[] = {
        {u"rels"_s, u"application/vnd.openxmlformats-package.relationships+xml"_s},
        {u"xml"_s, u"application/xml"_s},
        {u"png"_s, u"image/png"_s},
        {u"jpeg"_s, u"image/jpeg"_s},
        {u"gif"_s, u"image/gif"_s},
    };
    for (const auto& [ext, type] : defaults)
        x += u"<Default Extension=\""_s + ext + u"\" ContentType=\""_s + type + u"\"/>"_s;
    // The parts below are XML files too, but need a more exact type than the default for "xml", so
    // each is overridden by name.
    auto override = [&x](const QString& part, const QString& kind) {
        x += u"<Override PartName=\""_s + part + u"\" ContentType=\"application/vnd.openxmlformats-"_s + kind
            + u"\"/>"_s;
    };
    override(u"/word/document.xml"_s, u"officedocument.wordprocessingml.document.main+xml"_s);
    override(u"/word/styles.xml"_s, u"officedocument.wordprocessingml.styles+xml"_s);
    override(u"/word/numbering.xml"_s, u"officedocument.wordprocessingml.numbering+xml"_s);
    override(u"/word/settings.xml"_s, u"officedocument.wordprocessingml.settings+xml"_s);
    override(u"/docProps/core.xml"_s, u"package.core-properties+xml"_s);
    override(u"/docProps/app.xml"_s, u"officedocument.extended-properties+xml"_s);
    if (hasHeader)
        override(u"/word/header1.xml"_s, u"officedocument.wordprocessingml.header+xml"_s);
    if (hasFooter)
        override(u"/word/footer1.xml"_s, u"officedocument.wordprocessingml.footer+xml"_s);
    return x + u"</Types>"_s;
}

// These ids belong to the package's root relationships and don't clash with the rId numbers of the
// document, which live in a separate file. The targets are relative to the root of the package.
QString WordPackage::packageRelationshipsXML()
{
    return QString(WordML::xmlDeclaration) + u"<Relationships xmlns=\""_s + packageRelationships + u"\">"_s
        + u"<Relationship Id=\"rId1\" Type=\""_s + relationshipTypes
        + u"/officeDocument\" Target=\"word/document.xml\"/>"_s + u"<Relationship Id=\"rId2\" Type=\""_s
        + packageRelationships + u"/metadata/core-properties\" Target=\"docProps/core.xml\"/>"_s
        + u"<Relationship Id=\"rId3\" Type=\""_s + relationshipTypes
        + u"/extended-properties\" Target=\"docProps/app.xml\"/>"_s + u"</Relationships>"_s;
}

QString WordPackage::corePropertiesXML(const WordProperties& properties)
{
    QString x = QString(WordML::xmlDeclaration)
        + u"<cp:coreProperties"_s
          u" xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""_s
          u" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"_s;
    // The title element is written even when the title is empty, while the creator is left out if
    // there are no authors. Several authors share one element, as in "A; B".
    x += u"<dc:title>"_s + WordML::escape(properties.title) + u"</dc:title>"_s;
    if (!properties.authors.isEmpty())
        x += u"<dc:creator>"_s + WordML::escape(properties.authors.join(QStringLiteral("; "))) + u"</dc:creator>"_s;
    // The tag is one of four program values.
    x += u"<dc:language>"_s + properties.languageTag + u"</dc:language>"_s;
    return x + u"</cp:coreProperties>"_s;
}

QString WordPackage::appPropertiesXML()
{
    return QString(WordML::xmlDeclaration)
        + u"<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"_s
          u"<Application>Lumivarka</Application></Properties>"_s;
}

// Tab stops default to 720 twips, half an inch. Compatibility mode 15 makes current Word versions
// use their modern layout and not an older one.
QString WordPackage::settingsXML()
{
    return QString(WordML::xmlDeclaration) + u"<w:settings xmlns:w=\""_s + WordML::nsW + u"\">"_s
        + u"<w:defaultTabStop w:val=\"720\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>"_s
          u"<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\""_s
          u" w:val=\"15\"/></w:compat></w:settings>"_s;
}

QString WordPackage::numberingXML() const
{
    QString x = QString(WordML::xmlDeclaration) + u"<w:numbering xmlns:w=\""_s + WordML::nsW + u"\">"_s;
    // Definition 0 holds the bullets and definition 1 the decimal numbers, each with nine levels,
    // the most Word knows. The definitions must all come before the first w:num element.
    for (int abstract = 0; abstract < 2; ++abstract) {
        x += QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\"><w:multiLevelType w:val=\"hybridMultilevel\"/>")
                 .arg(abstract);
        for (int level = 0; level < 9; ++level)
            x += lvl(level, abstract == 0);
        x += u"</w:abstractNum>"_s;
    }
    // Instance 1 is the bullet list. It needs no start value, so it can serve any number of lists.
    x += u"<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"_s;
    // Each ordered list gets its own instance, because lists sharing one would go on counting. The
    // second list (i = 1), starting at 5 on level 0, becomes numId 3 with a start override of 5.
    // The offset of 2 must match the number the body uses.
    for (qsizetype i = 0; i < orderedLists.size(); ++i) {
        x += QStringLiteral("<w:num w:numId=\"%1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"%2\">"
                            "<w:startOverride w:val=\"%3\"/></w:lvlOverride></w:num>")
                 .arg(2 + i)
                 .arg(orderedLists[i].level)
                 .arg(orderedLists[i].start);
    }
    return x + u"</w:numbering>"_s;
}

QString WordPackage::documentRelationshipsXML() const
{
    QString x = QString(WordML::xmlDeclaration) + u"<Relationships xmlns=\""_s + packageRelationships + u"\">"_s;
    for (const auto& r : m_relationships) {
        // Only the target is escaped, since a link address may contain "&". Id and type are built
        // from program values.
        x += u"<Relationship Id=\""_s + r.id + u"\" Type=\""_s + r.type + u"\" Target=\""_s + WordML::escape(r.target)
            + u'"';
        if (r.isExternal)
            x += u" TargetMode=\"External\""_s;
        x += u"/>"_s;
    }
    return x + u"</Relationships>"_s;
}

// Registers the fixed parts as well as writing them, so a second call would list those
// relationships twice. The first entry the ZIP writer refuses ends the export with its error, and
// no partial data is returned.
std::expected<QByteArray, ZipWriteError> WordPackage::write(const Parts& parts, const WordPageSetup& setup)
{
    addRelationship(QStringLiteral("styles"), QStringLiteral("styles.xml"), false);
    addRelationship(QStringLiteral("numbering"), QStringLiteral("numbering.xml"), false);
    addRelationship(QStringLiteral("settings"), QStringLiteral("settings.xml"), false);
    std::optional<QString> headerID;
    std::optional<QString> footerID;
    // Header and footer are registered before the document text is built, because the section
    // properties refer to them by id.
    if (parts.header)
        headerID = addRelationship(QStringLiteral("header"), QStringLiteral("header1.xml"), false);
    if (parts.footer)
        footerID = addRelationship(QStringLiteral("footer"), QStringLiteral("footer1.xml"), false);

    // The section properties must be the last child of w:body; they apply to the final section,
    // here the whole text unless the body brings its own.
    const QString document = QString(WordML::xmlDeclaration) + u"<w:document"_s + WordML::bodyNamespaces()
        + u"><w:body>"_s + parts.body + setup.sectionProperties(headerID, footerID) + u"</w:body></w:document>"_s;

    std::vector<std::pair<QString, QByteArray>> entries = {
        {QStringLiteral("[Content_Types].xml"),
            contentTypesXML(parts.header.has_value(), parts.footer.has_value()).toUtf8()},
        {QStringLiteral("_rels/.rels"), packageRelationshipsXML().toUtf8()},
        {QStringLiteral("docProps/core.xml"), corePropertiesXML(parts.properties).toUtf8()},
        {QStringLiteral("docProps/app.xml"), appPropertiesXML().toUtf8()},
        {QStringLiteral("word/document.xml"), document.toUtf8()},
        {QStringLiteral("word/styles.xml"), parts.styles.toUtf8()},
        {QStringLiteral("word/numbering.xml"), numberingXML().toUtf8()},
        {QStringLiteral("word/settings.xml"), settingsXML().toUtf8()},
    };
    // The same conditions decide the content type, the relationship and this entry, so a part is
    // either complete in all three places or absent.
    if (parts.header)
        entries.emplace_back(QStringLiteral("word/header1.xml"), parts.header->toUtf8());
    if (parts.footer)
        entries.emplace_back(QStringLiteral("word/footer1.xml"), parts.footer->toUtf8());
    entries.emplace_back(QStringLiteral("word/_rels/document.xml.rels"), documentRelationshipsXML().toUtf8());

    ZipArchiveWriter zip;
    for (const auto& [name, data] : entries) {
        if (auto added = zip.add(name, data, true); !added)
            return std::unexpected(added.error());
    }
    for (const auto& [path, data] : m_mediaFiles) {
        // The stored paths start at "media/", so the folder is added here. The flag is true for
        // the XML parts and false for image data that is already compressed.
        if (auto added = zip.add(u"word/"_s + path, data, !isAlreadyCompressedImage(data)); !added)
            return std::unexpected(added.error());
    }
    return zip.finish();
}

} // namespace lumivarka::docx
