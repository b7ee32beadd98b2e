#pragma once

// CommentBadge — the small speech-bubble button that the editor shows at the
// right edge of the text column, beside the line holding the caret, while
// the caret stands inside (or just after) highlighted comments. Clicking it
// asks the review sidebar to show those comments
// (MarkdownTextViewCoordinator::openCommentThread).
//
// The badge carries the ids it stands for in its identifier: sorted in
// ascending order and joined with ",". Its title is the number of ids when
// there are two or more, and empty for one.
//
// One badge per editor, made on first need as a child of the text view and
// hidden, not removed, while no comment is under the caret. Main thread.

#include <QColor>
#include <QSet>
#include <QString>
#include <QToolButton>

namespace lumivarka {

class CommentBadge final : public QToolButton {
    Q_OBJECT
public:
    explicit CommentBadge(QWidget* parent = nullptr);

    static QColor tintColor();

    QString identifier() const { return m_identifier; }
    // Shows `ids`: the identifier and the title.
    void setCommentIDs(const QSet<QString>& ids);
    // The ids of the identifier, empty pieces dropped.
    QSet<QString> commentIDs() const;

private:
    QString m_identifier;
};

} // namespace lumivarka
