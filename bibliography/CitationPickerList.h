#pragma once

// CitationPickerList — a searchable list of the paper's references to cite.
// Each row shows the reference as its chip would, its title with the year,
// its journal or book when it has one, and its key; the cited key's row
// carries a check mark. A click on a row picks it; so do Return in the field
// or on a row, the arrows walking the rows while the keyboard stays in the
// field. An empty library says so instead of offering a search; a search
// that finds nothing says so in place of the rows. Optionally an
// "Add reference…" row under the list. Not embedded, it shows its title
// above the field; embedded (inside another popover) the field and list
// only. Main thread.

#include "model/Reference.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lumivarka {

struct CitationPickerOptions {
    QString title;
    QList<Reference> references;
    // Year suffix by citation key.
    QMap<QString, QString> yearSuffixes;
    std::optional<QString> currentKey;
    bool offersAddNew = false;
    bool embedded = false;
};

// Whether `reference` matches every word of `query` (case-insensitive, in
// its key, authors, author label, year, title or journal). An empty query
// matches.
bool citationPickerMatches(const Reference& reference, const QString& query);
// "2020a" for a year above 0, the suffix kept; empty without a year.
QString citationPickerYear(const Reference& reference, const QString& suffix);
// A row's second line: the title without braces, then " · " and the year
// when there is one.
QString citationPickerTitleLine(const Reference& reference);

class CitationPickerList final : public QWidget {
    Q_OBJECT
public:
    explicit CitationPickerList(CitationPickerOptions options, QWidget* parent = nullptr);

    // None of these is there when the library is empty.
    QLineEdit* filterField() const { return m_filter; }
    QListWidget* list() const { return m_list; }
    // "No matches", shown in place of the rows; "Your library is empty.",
    // shown in place of the field and rows.
    QLabel* noMatchesLabel() const { return m_noMatches; }
    QLabel* emptyLibraryLabel() const { return m_emptyLibrary; }
    QPushButton* addNewButton() const { return m_addNew; }
    QLabel* titleLabel() const { return m_title; }
    // The widget drawn as row `row` of the list; its labels are named
    // "chipLabel", "titleLine", "containerLine", "checkMark" and "keyLabel".
    QWidget* rowWidget(int row) const;

    // The references in the list's order, as the filter leaves them.
    QList<Reference> shownReferences() const;
    // The reference of the selected row, when one is selected.
    std::optional<Reference> selectedReference() const;
    // Picks the selected row; nothing without one.
    void pickSelected();

Q_SIGNALS:
    void picked(const Reference& reference);
    void addNewRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    QWidget* makeRow(const Reference& reference);

    CitationPickerOptions m_options;
    QLabel* m_title = nullptr;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_noMatches = nullptr;
    QLabel* m_emptyLibrary = nullptr;
    QPushButton* m_addNew = nullptr;
};

} // namespace lumivarka
