#pragma once

// RevisionDiffView — an earlier version of the text against the current one
// in one read-only, selectable column: shared words plain, words a restore
// would remove struck through in red, words it would bring back underlined
// in green. The column is at most `columnWidth` wide, centred, with
// `horizontalPadding` kept free on both sides. Main thread only.

#include "model/RevisionDiff.h"

#include <QTextBrowser>

namespace lumivarka {

class RevisionDiffView final : public QTextBrowser {
    Q_OBJECT
public:
    RevisionDiffView(const QString& old, const QString& current, double columnWidth, double horizontalPadding,
        QWidget* parent = nullptr);

    // The look of one run.
    static QTextCharFormat styled(RevisionDiffKind kind);
    // The ink and fill of the runs a restore changes (the banner's legend too).
    static QColor ink(RevisionDiffKind kind);
    static QColor fill(RevisionDiffKind kind);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumn();

    double m_columnWidth;
    double m_horizontalPadding;
};

} // namespace lumivarka
