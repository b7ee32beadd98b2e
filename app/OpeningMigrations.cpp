/*
 * Updates an opened paper in three steps: legacy markers, a title taken from a leading heading,
 * then the order of the abstracts. Each step reads the paper again, so it works on what the step
 * before wrote, and sets the text only when there is something to change. The result says whether
 * any step did.
 */
#include "app/OpeningMigrations.h"

#include "document/PaperContent.h"
#include "export/AbstractsFirst.h"
#include "model/LegacyMarkers.h"
#include "platform/Unicode.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<AdoptedTitleLine> adoptedTitleLine(const QString& manuscript)
{
    QStringList lines = manuscript.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(lines.at(index));
        if (trimmed.startsWith(u"# ")) {
            const QString title = unicode::trimmingSpacesAndTabs(trimmed.mid(2));
            if (title.isEmpty())
                return std::nullopt;
            // With "\n# Title\n\nText", removing the heading leaves two blank lines before "Text";
            // the loop drops both.
            lines.removeAt(index);
            // The blank lines before the heading are the leading ones now,
            // and those right after it follow on.
            while (!lines.isEmpty() && unicode::trimmedSpacesAndTabs(lines.first()).isEmpty())
                lines.removeFirst();
            return AdoptedTitleLine{title, lines.join(u'\n')};
        }
        // Only blank lines may precede the heading; other text ends the search, so a later "# "
        // line is not taken.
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

    // A title already in the settings wins, and a leading heading then stays in the text.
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

    const QString reordered = abstractsFirst(paper.manuscript(), paper.settings().language);
    if (reordered != paper.manuscript()) {
        paper.setManuscript(reordered);
        changed = true;
    }
    return changed;
}

} // namespace lumivarka
