#pragma once

// CitationPickerList — a searchable list of the paper's references to cite:
// a filter field over rows that show the author label, the year with its
// suffix and the title. Return in the field, or Return or a double click on
// a row, picks the row; the cited key is preselected. Optionally an "add new
// reference" action under the list. Not embedded, it shows its title above
// the field; embedded (inside another popover) it shows the field and list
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
// its key, authors, author label, year or title). An empty query matches.
bool citationPickerMatches(const Reference& reference, const QString& query);
// "2020a" for a year above 0, the suffix kept; empty without a year.
QString citationPickerYear(const Reference& reference, const QString& suffix);

class CitationPickerList final : public QWidget {
    Q_OBJECT
public:
    explicit CitationPickerList(CitationPickerOptions options, QWidget* parent = nullptr);

    QLineEdit* filterField() const { return m_filter; }
    QListWidget* list() const { return m_list; }
    QPushButton* addNewButton() const { return m_addNew; }
    QLabel* titleLabel() const { return m_title; }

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

    CitationPickerOptions m_options;
    QLabel* m_title = nullptr;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_addNew = nullptr;
};

} // namespace lumivarka
