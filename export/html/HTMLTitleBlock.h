#pragma once

// The title block of the article themes: logos, preprint notice, kicker,
// title, subtitle, byline, author notes, the contributors of a study
// protocol, the metadata row, abstracts and keywords. Custom fields that the
// block shows in a place of their own (recognised by their label in any of
// the four document languages) are left out of the metadata row.
//
// Each piece stands on lines of its own and the closing </div> on the last
// line, which the margin theme relies on when it splits the block.

#include "manuscript/AbstractSections.h"
#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace lumivarka::HTMLExporter {

// `abstracts` have their citations set as links already; without any, an
// "Abstract" custom field stands in. `now` dates the preprint stamp when the
// paper has no date field.
QString titleBlock(const PaperSettings& settings, const QList<AbstractSection>& abstracts,
    const QMap<QString, QByteArray>& media, Date now = Date::now());

} // namespace lumivarka::HTMLExporter
