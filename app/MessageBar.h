#pragma once

// MessageBar — the strip of notices under a document window's toolbar: what
// the window must tell the user about the paper without stopping the work (a
// member that could not be read and where its bytes are kept, a text that was
// simplified on opening, a paper brought back after the program ended).
//
// One row per notice (wrapped when it is wider than the window), each with
// its own dismiss button. A notice is said
// once: adding a text the bar has shown before, dismissed or not, does
// nothing. The bar hides itself while it holds no notice.
//
// Main thread.

#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace lumivarka {

class MessageBar final : public QWidget {
    Q_OBJECT
public:
    explicit MessageBar(QWidget* parent = nullptr);

    // Shows `notice` unless the bar has shown it before.
    void addNotice(const QString& notice);
    void addNotices(const QStringList& notices);
    // The notices on show, oldest first.
    QStringList notices() const;
    // Takes the notice off the bar; false when it is not on show.
    bool dismiss(const QString& notice);

Q_SIGNALS:
    void noticesChanged();

private:
    QVBoxLayout* m_rows = nullptr;
    QStringList m_seen;
};

} // namespace lumivarka
