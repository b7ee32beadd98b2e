#include "review/RevisionViewing.h"

#include "document/PaperDocument.h"
#include "document/VersionHistory.h"
#include "editor/EditingRoad.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/PreferencesStore.h"
#include "review/CommentAuthors.h"
#include "richtext/MarkdownRichText.h"
#include "theme/PaperTheme.h"

#include <QApplication>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

RevisionViewing::RevisionViewing(PaperDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
}

void RevisionViewing::setViewingRevision(const std::optional<SavedRevision>& revision)
{
    if (revision == m_viewing)
        return;
    m_viewing = revision;
    Q_EMIT viewingRevisionChanged();
}

std::optional<QString> RevisionViewing::revisionText(const PaperDocument& document, const SavedRevision& revision)
{
    // Base64 text with anything outside the alphabet (white space too) is no heads.
    for (const QChar c : revision.headsBase64)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'/' && c != u'=')
            return std::nullopt;
    const auto heads
        = QByteArray::fromBase64Encoding(revision.headsBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!heads || heads.decoded.isEmpty() || heads.decoded.size() % 32 != 0)
        return std::nullopt;
    return document.crdtStore().textAtHeads(heads.decoded);
}

std::optional<QString> RevisionViewing::viewedText() const
{
    if (!m_viewing.has_value() || m_document == nullptr)
        return std::nullopt;
    return revisionText(*m_document, *m_viewing);
}

QString RevisionViewing::displayText(const QString& markdown)
{
    const std::unique_ptr<QTextDocument> rendered
        = MarkdownRichText::attributedString(markdown, PaperTheme::standard(), {}, {}, ComputeCache{}, {});
    QString text = rendered != nullptr ? rendered->toPlainText() : QString();
    text.remove(QChar(0xFFFC));
    return text;
}

QString RevisionViewing::authorName() const
{
    if (!m_viewing.has_value() || m_document == nullptr)
        return QString();
    const HistoryContext context = commentAuthors::historyContext(*m_document);
    return authorDisplayName(m_viewing->authorID, context, m_document->participants(), PreferencesStore::standard());
}

bool RevisionViewing::restore(MarkdownTextView* editor, bool isEditable)
{
    const std::optional<QString> text = viewedText();
    if (!text.has_value() || !isEditable || editor == nullptr || editor->coordinator() == nullptr
        || m_document == nullptr) {
        QApplication::beep();
        return false;
    }
    m_document->requestEditorFlush();
    if (*text != m_document->manuscript())
        editor->coordinator()->road().applyMarkdownUndo(*text, {0, 0}, u"Restore Version"_s);
    setViewingRevision(std::nullopt);
    return true;
}

} // namespace lumivarka
