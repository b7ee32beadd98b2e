#pragma once

// EditorEmptyState — what a drawer's or sheet's list shows while it has no
// entries: a symbol, a title and an optional explanation that wraps onto as
// many centred lines as it needs. Main thread only.

#include <QIcon>
#include <QWidget>

class QLabel;

namespace lumivarka {

class EditorEmptyState final : public QWidget {
    Q_OBJECT
public:
    EditorEmptyState(const QString& title, const QString& detail, const QIcon& symbol, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // None for an empty detail.
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
};

} // namespace lumivarka
