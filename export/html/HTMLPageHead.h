#pragma once

// Small pieces every HTML page places: the abstract lines of the head, the
// logos as data URLs and the preprint notice.

#include "manuscript/AbstractSections.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka::HTMLExporter {

// A description line for the first abstract and a dcterms.abstract line per
// abstract, in the language of each; empty without abstracts.
QString abstractMeta(const QList<AbstractSection>& abstracts);
// The text's non-blank lines, trimmed, joined by spaces, escaped.
QString flatText(const QString& text);

// The logo file named by a field's value (its last path component in
// `media`) as a data URL: a PDF as a PNG of its first page, another image
// as it is when it decodes; nothing when the file is missing or unusable.
std::optional<QString> logoDataURL(const std::optional<QString>& value, const QMap<QString, QByteArray>& media);
// The light and dark logo images, each line after `indent`.
QString logoImages(const PaperSettings& settings, const QMap<QString, QByteArray>& media, const QString& indent);

// The "not peer-reviewed" notice line when the paper asks for it.
QString preprintNotice(const PaperSettings& settings);

} // namespace lumivarka::HTMLExporter
