#pragma once

// LibraryDuplicateNotice — while a new reference is drafted, says that the
// library already holds the same work and offers "Merge Into It" and "Keep
// Both". Owns nothing: the form decides when it shows and what it says.

#include "model/Reference.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace lumivarka {

class LibraryDuplicateNotice final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryDuplicateNotice(QWidget* parent = nullptr);

    // "Already in the library as @key — Author (Year)."
    static QString noticeText(const Reference& candidate);

    QString text() const;
    void setText(const QString& text);
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* keepBothButton() const { return m_keepBoth; }

Q_SIGNALS:
    void mergeRequested();
    void keepBothRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QPushButton* m_merge = nullptr;
    QPushButton* m_keepBoth = nullptr;
};

} // namespace lumivarka
