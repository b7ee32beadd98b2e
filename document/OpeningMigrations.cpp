#include "document/OpeningMigrations.h"

#include "document/PaperContent.h"
#include "manuscript/AbstractSections.h"
#include "manuscript/AbstractsFirst.h"
#include "model/LegacyMarkers.h"
#include "platform/Unicode.h"

#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Only a heading line titled like an abstract opens one. A paper without
// such a line has nothing to move, and a long one is spared the parse that
// finds its abstracts.
bool mayHoldAbstract(QStringView manuscript)
{
    const QSet<QString>& titles = DocumentExporter::abstractHeadingTitles();
    for (const QStringView line : manuscript.tokenize(u'\n')) {
        if (!unicode::trimmedSpacesAndTabs(line).startsWith(u'#'))
            continue;
        for (const QString& title : titles) {
            if (line.contains(title, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<AdoptedTitleLine> adoptedTitleLine(const QString& manuscript)
{
    QStringList lines = manuscript.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(lines.at(index));
        if (trimmed.startsWith(u"# ")) {
            const QString title = unicode::trimmingSpacesAndTabs(trimmed.mid(2));
            if (title.isEmpty())
                return std::nullopt;
            lines.removeAt(index);
            // The blank lines before the heading are the leading ones now,
            // and those right after it follow on.
            while (!lines.isEmpty() && unicode::trimmedSpacesAndTabs(lines.first()).isEmpty())
                lines.removeFirst();
            return AdoptedTitleLine{title, lines.join(u'\n')};
        }
        if (!trimmed.isEmpty())
            return std::nullopt;
    }
    return std::nullopt;
}

bool migrateOpenedPaper(PaperContent& paper)
{
    bool changed = false;
    const QString migrated = migrateLegacyMarkers(paper.manuscript());
    if (migrated != paper.manuscript()) {
        paper.setManuscript(migrated);
        changed = true;
    }

    if (paper.settings().titlePage.title.isEmpty()) {
        if (const std::optional<AdoptedTitleLine> adopted = adoptedTitleLine(paper.manuscript())) {
            // The settings first, then the text: two changes, in this order.
            PaperSettings settings = paper.settings();
            settings.titlePage.title = adopted->title;
            paper.setSettings(settings);
            paper.setManuscript(adopted->manuscript);
            changed = true;
        }
    }

    if (!mayHoldAbstract(paper.manuscript()))
        return changed;
    const QString reordered = abstractsFirst(paper.manuscript(), paper.settings().language);
    if (reordered != paper.manuscript()) {
        paper.setManuscript(reordered);
        changed = true;
    }
    return changed;
}

} // namespace lumivarka
