#pragma once

// An abstract in the editor's text: its language and Markdown text, plus the
// rendering context its own editor needs to draw chips (labels, theme,
// references, media, cached values, supplements, citation year suffixes).
// Only the language and the text belong to the manuscript; the context is
// filled again whenever the text is read.

#include "model/ComputeCache.h"
#include "model/DocumentLabels.h"
#include "model/Reference.h"
#include "model/Supplement.h"
#include "richtext/TextAttachment.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

class AbstractTextAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::abstract; }

    // Any other text is read as English wherever a language is needed.
    QString languageRaw = QStringLiteral("en");
    QString contentMarkdown;
    DocumentLabels labels;
    std::optional<PaperTheme> theme; // none: the standard theme
    QList<Reference> references;
    QMap<QString, QByteArray> media;
    ComputeCache computeCache;
    QList<Supplement> supplements;
    QMap<QString, QString> citationSuffixes;
    bool wantsInitialFocus = false;
    bool isCollapsed = false;
};

} // namespace lumivarka
