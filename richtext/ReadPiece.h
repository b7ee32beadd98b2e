#pragma once

// A text read in pieces that follow one another as blocks parted by a blank
// line do: Markdown read as MarkdownRichText::attributedString() reads it, or
// the top-level blocks of a parse made with the reader's pre-pass
// (internal::parseProtected, default options but for source positions), so
// that a caller holding a parse of most of the text does not parse it again.
// Nothing is kept of the blocks' source, as in the print rendering. The
// blocks' document must outlive the call. Main thread.

#include "markdown/Node.h"
#include "model/ComputeCache.h"
#include "model/Reference.h"
#include "model/Supplement.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class QTextDocument;

namespace lumivarka::MarkdownRichText {

struct ReadPiece {
    QString markdown;
    QList<markdown::Node> blocks; // read instead of `markdown` where not empty
};

std::unique_ptr<QTextDocument> attributedString(const QList<ReadPiece>& pieces, const PaperTheme& theme,
    const QList<Reference>& references, const QMap<QString, QByteArray>& media, const ComputeCache& computeCache,
    const QList<Supplement>& supplements);

} // namespace lumivarka::MarkdownRichText
