#pragma once

// TitlePageHeader — the paper's title page over the first line of its text:
// the logo, the title (and subtitle), the author byline with numbered
// affiliations, a study protocol's other people by group, and the title
// page's remaining fields as label and value
// lines. Entries with nothing to show take no space.
//
// Everything is read from the paper's settings and media whenever they, the
// window's appearance or the edit permission change; the view keeps no copy
// of what it shows. The title and subtitle are the things edited here: a
// click on either puts a field in its place (TitleLineField, as tall as its
// text). Every keystroke writes the line to the paper's settings as typed;
// Return or leaving the field (for anything but a menu) ends the edit as one
// undoable step, Escape puts back what the line held before the edit. A
// flush of the paper's pending edits (PaperDocument::editorFlushRequested:
// before every save, and when the menu bar is opened) finds the line written
// and leaves it in edit. A double click on
// the logo or the properties asks for the document properties, on the byline
// or the other people for the authors (the window opens the panels).
//
// HostedHeaderFrame is the padded stack the text view hosts above the text.
// The view measures the frame at the column's width; the frame reports every
// change of the height it needs so the window can hand it back to the text
// view.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QUndoStack;

namespace lumivarka {

class LogoImageMemo;
class PaperContent;
class TitleLineField;

class TitlePageHeader final : public QWidget {
    Q_OBJECT
public:
    // `logoMemo` (the window's) and `undoStack` must outlive the header; the
    // paper may go first, after which the header shows what it last showed.
    TitlePageHeader(PaperContent* document, LogoImageMemo* logoMemo, QUndoStack* undoStack, bool isEditable,
        QWidget* parent = nullptr);
    ~TitlePageHeader() override;

    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable);

    enum class Line { title, subtitle };

    // No effect unless the header is editable. A line being edited is
    // written first.
    void beginEdit(Line line);
    std::optional<Line> editingLine() const { return m_editing; }
    // Leaves the field; an edit that changed the line becomes one undoable
    // step.
    void commitEdit();
    // Writes the line being edited (when it changed); the field stays.
    void writeEditedLine();
    // Puts back what the line held when the edit began and leaves the field.
    void cancelEdit();

    // Rereads the paper; the header does this itself on every change.
    void refresh();

Q_SIGNALS:
    void metadataInspectorRequested();
    void setupDrawerRequested();
    // Return wrote the title: the caret goes on into the text.
    void continueIntoBodyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A line in edit is written once the keyboard has gone on from it to
    // anything but a menu.
    void focusMoved(QWidget* old, QWidget* now);
    // Writes the line's text to the settings, without an undo step.
    void storeLine(Line line, const QString& text);
    void refreshLogo();
    void refreshTitleBlock();
    void refreshByline();
    void refreshContributors();
    void refreshProperties();
    void remeasure();
    QLabel* labelOf(Line line) const;
    TitleLineField* editorOf(Line line) const;
    QFont headerFont(double size, int weight) const;

    QPointer<PaperContent> m_document;
    LogoImageMemo* m_logoMemo;
    QPointer<QUndoStack> m_undoStack;
    bool m_isEditable;
    std::optional<Line> m_editing;
    // What the line being edited held when the edit began.
    QString m_textBeforeEdit;
    bool m_serif = false;
    bool m_isRefreshingLook = false;

    QLabel* m_logo = nullptr;
    QLabel* m_title = nullptr;
    TitleLineField* m_titleEditor = nullptr;
    QLabel* m_subtitle = nullptr;
    TitleLineField* m_subtitleEditor = nullptr;
    QWidget* m_byline = nullptr;
    QWidget* m_bylineNames = nullptr;
    QLabel* m_affiliations = nullptr;
    // The people of a study protocol who are not its authors.
    QLabel* m_contributors = nullptr;
    QLabel* m_properties = nullptr;
};

class HostedHeaderFrame final : public QWidget {
    Q_OBJECT
public:
    // Holds `header` with 30 points above and 8 below, at the full width.
    explicit HostedHeaderFrame(QWidget* header, QWidget* parent = nullptr);

    // The height the frame needs at its current width.
    int neededHeight() const;

Q_SIGNALS:
    void neededHeightChanged(int height);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkHeight();

    int m_reportedHeight = -1;
};

} // namespace lumivarka
