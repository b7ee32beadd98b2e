#pragma once

// FormatBarOverlay — keeps a paper window's format bar over the bottom of
// its text, centred, at the bar's own size. The bar exists only while the
// paper can be edited in the window (not for read-only papers, nor while a
// shared paper's session does not allow editing), and is hidden while one of
// the window's drawers covers the text. Main thread only.

#include <QObject>
#include <QPointer>

namespace lumivarka {

class EditorView;
class FormatBar;
class PaperColumnTextView;
class WindowPanels;

class FormatBarOverlay final : public QObject {
    Q_OBJECT
public:
    // Lives as long as `view`.
    FormatBarOverlay(EditorView* view, WindowPanels* panels);

    FormatBar* bar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();

    QPointer<EditorView> m_view;
    QPointer<WindowPanels> m_panels;
    QPointer<FormatBar> m_bar;
    QPointer<PaperColumnTextView> m_text;
};

} // namespace lumivarka
