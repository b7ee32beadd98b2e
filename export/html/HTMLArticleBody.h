#pragma once

// The content the article themes frame: the rendered body, the lists of
// figures and tables, the back matter (contributors, references,
// supplementary material), and the abstracts with their citations linked.
// Made once per export; the page builders only place it.

#include "export/html/HTMLRenderer.h"
#include "manuscript/AbstractSections.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace lumivarka::HTMLExporter {

struct HTMLArticleBody {
    QString body;
    QString backMatter;
    QString frontContent; // empty unless the paper lists its figures and tables
    QList<AbstractSection> abstracts; // shown ones, citations as links
    QString headMeta;
};

HTMLArticleBody articleBody(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles,
    const QMap<QString, QString>& interactiveFigures);

// A navigation list of figures or tables linking to each; empty without
// entries. `title` and `kindName` are the program's own words.
QString floatList(const QString& title, const QString& kindName, const QList<HTMLRenderer::ListedElement>& entries);
QString floatListItem(const HTMLRenderer::ListedElement& entry, const QString& kindName);

} // namespace lumivarka::HTMLExporter
