#pragma once

// FormatBar — the floating row of formatting and insertion buttons over the
// bottom of a paper's text. Clicks become editor commands sent through the
// window's EditorController; the buttons' active and enabled states follow
// the controller's observed properties (styles, heading level, list kind,
// quote, selection, block selection, abstract editing) and are recomputed
// whenever one of them changes.
//
// The reference button opens a citation picker over the paper's references,
// next to the caret of the text the bar formats; a pick inserts a citation. The Insert menu's request for a citation
// (`wantsCitationPicker`) is the window's: it opens the library, where the
// paper's references are picked and added.
//
// The bar's buttons take no focus, so clicking one leaves the text's caret
// and selection where they were. Main thread only.

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QMenu;
class QTextEdit;
class QToolButton;

namespace lumivarka {

class CitationPickerList;
class EditorController;
class PaperContent;

class FormatBar final : public QWidget {
    Q_OBJECT
public:
    enum class Control {
        bold,
        italic,
        underline,
        bulletList,
        numberedList,
        quote,
        insertReference,
        insertFigure,
        insertTable,
        insertCodeCell,
        comment,
    };

    // `text` is the text the bar formats, where the citation picker opens;
    // without one it opens over the bar's reference button.
    FormatBar(EditorController* controller, PaperContent* paper, QTextEdit* text = nullptr, QWidget* parent = nullptr);

    // "Body" without a level, else "Heading " and the level.
    static QString paragraphStyleTitle(std::optional<int> level);

    QAbstractButton* button(Control control) const;
    QToolButton* paragraphStyleButton() const { return m_paragraphStyle; }
    QMenu* paragraphStyleMenu() const { return m_paragraphMenu; }
    bool isActive(Control control) const;

    // Whether the picker offers to add a new reference; a choice of it closes
    // the picker and emits addReferenceRequested().
    void setOffersAddReference(bool offers);
    // The open citation picker, else none.
    CitationPickerList* citationPicker() const;
    void openCitationPicker();
    void closeCitationPicker();

Q_SIGNALS:
    void addReferenceRequested();

private:
    void refresh();
    void send(int control);

    QPointer<EditorController> m_controller;
    QPointer<PaperContent> m_paper;
    QPointer<QTextEdit> m_text;
    QToolButton* m_paragraphStyle = nullptr;
    QMenu* m_paragraphMenu = nullptr;
    QList<QAbstractButton*> m_buttons; // by Control
    QPointer<QWidget> m_picker;
    QPointer<CitationPickerList> m_pickerList;
    // Where the keyboard was when the picker opened; it goes back there.
    QPointer<QWidget> m_focusBeforePicker;
    bool m_offersAddReference = false;
};

} // namespace lumivarka
