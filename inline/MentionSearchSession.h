#pragma once

// The @-mention panel: MentionPanelModel holds the sections and the selected
// row; MentionSearchPanelView draws them as a small floating list inside the
// text view; MentionSearchSession owns one open panel: it places it next to
// the "@", takes the navigation keys from the text view while it is open,
// watches clicks outside it and closes it. The editor keeps one session for
// its whole life and opens it again for every "@". Main thread.

#include "inline/MentionCandidates.h"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTextEdit>

#include <optional>

class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumivarka {

class MentionPanelModel final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<MentionSection>& sections() const { return m_sections; }
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    QList<MentionCandidate> allCandidates() const;
    // The first candidate with the selected id.
    std::optional<MentionCandidate> selectedCandidate() const;

    // Stores the sections and selects the very first candidate: every refresh
    // puts the selection back on top.
    void update(const QList<MentionSection>& sections);
    // One step through all sections as one list; stops at both ends.
    void moveSelection(int delta);

Q_SIGNALS:
    void sectionsChanged();
    void selectionChanged();

private:
    QList<MentionSection> m_sections;
    std::optional<QString> m_selectedID;
};

class MentionSearchPanelView final : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    static constexpr int maximumListHeight = 280;

    explicit MentionSearchPanelView(MentionPanelModel& model, QWidget* parent = nullptr);

    // The rows shown now, by candidate id (tests and scrolling).
    QWidget* rowFor(const QString& candidateID) const;
    QLabel* emptyLabel() const { return m_empty; }

Q_SIGNALS:
    void picked(const lumivarka::MentionCandidate& candidate);
    void addReferenceRequested();
    void heightChanged(int height);

private:
    void rebuild();
    void showSelection();

    MentionPanelModel& m_model;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    QHash<QString, QWidget*> m_rowByID;
};

class MentionSearchSession final : public QObject {
    Q_OBJECT
public:
    static constexpr int anchorGap = 4;
    static constexpr int edgeMargin = 12;

    explicit MentionSearchSession(QObject* parent = nullptr);
    ~MentionSearchSession() override;

    MentionPanelModel& panelModel() { return m_model; }
    bool isOpen() const { return m_panel != nullptr; }
    MentionSearchPanelView* panel() const { return m_panel; }
    QTextEdit* textView() const { return m_textView; }

    int anchorLocation = 0;
    int expectedCaret = 0;
    bool editInFlight = false;

    // Shows an empty panel in the text view below (or above) `anchorRect`, in
    // viewport coordinates; an open panel is cancelled first.
    void open(QTextEdit* textView, int anchor, int caret, QRect anchorRect);
    // Closes an open panel and tells dismissed(), once per opening.
    void cancel();
    // Closes without telling anyone.
    void close();
    void position(QRect anchorRect);
    void panelHeightChanged(int height);
    // A row was chosen: closes and tells picked(), never dismissed().
    void pick(const MentionCandidate& candidate);
    // A key pressed in the text view while the panel is open: whether the
    // panel took it.
    bool handleKey(const QKeyEvent& event);

Q_SIGNALS:
    void picked(const lumivarka::MentionCandidate& candidate);
    void dismissed();
    void addReferenceRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleOutsideClick(QObject* watched, QEvent* event);

    MentionPanelModel m_model;
    QPointer<QTextEdit> m_textView;
    // Compared by address only: events also come while the view is being
    // destroyed, when it is no text view any more.
    const QObject* m_watched = nullptr;
    QPointer<MentionSearchPanelView> m_panel;
    QRect m_anchorRect;
    int m_placedHeight = 0;
    bool m_watchingClicks = false;
};

} // namespace lumivarka
