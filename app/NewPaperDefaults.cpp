/*
 * Builds a new paper's settings and media from the author library, leaving the authors or the logo
 * at their defaults when the library has no "me" or no logo bytes. The logo gets a generated file
 * name, which links its media entry to the title page field.
 */
#include "app/NewPaperDefaults.h"

#include "platform/Json.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// "png" for an extension that is empty once its dots are gone.
QString logoExtension(const QString& fileExtension)
{
    qsizetype begin = 0;
    qsizetype end = fileExtension.size();
    while (begin < end && fileExtension.at(begin) == u'.')
        ++begin;
    while (end > begin && fileExtension.at(end - 1) == u'.')
        --end;
    // Only outer dots are gone by now: ".PNG" gives "png", "tar.gz" keeps its inner dot.
    const QString extension = fileExtension.sliced(begin, end - begin).toLower();
    return extension.isEmpty() ? u"png"_s : extension;
}

} // namespace

NewPaperDefaults newPaperDefaults(const AuthorLibrary& library)
{
    NewPaperDefaults defaults;
    TitlePage& titlePage = defaults.settings.titlePage;

    if (const std::optional<AuthorEntry> me = library.freshCopyOfMe()) {
        titlePage.structuredAuthors = {*me};
        titlePage.authors = me->name;
        titlePage.affiliation = me->affiliationLine();
    }

    if (library.logo && !library.logo->data.isEmpty()) {
        const QString name
            = json::uuidString(QUuid::createUuid()).first(8) + u'.' + logoExtension(library.logo->fileExtension);
        defaults.media.insert(name, library.logo->data);
        MetadataField field;
        field.label = u"Logo"_s;
        // The media map is keyed by the bare name, while the field's value includes the folder.
        field.value = u"media/"_s + name;
        titlePage.customFields.append(field);
    }
    return defaults;
}

} // namespace lumivarka
