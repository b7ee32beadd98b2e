#pragma once

// MetadataFieldRow — edits one custom metadata entry of the title page or of
// an author. The kind is never stored: it follows from the label each time
// the row is shown, and decides both columns. A label that names no kind is
// editable and gets free text; a known kind shows its fixed label in the
// paper's language and an editor made for it: one line, up to four lines, a
// date that is read from what is typed and stored as "yyyy-MM-dd" on Return
// or focus loss, or keyword chips that turn into one text field on a click.
//
// The row writes label and value through fieldEdited() and never changes the
// entry's id. Main thread only.

#include "model/DocumentLanguage.h"
#include "model/MetadataField.h"
#include "model/MetadataKind.h"

#include <QLocale>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace lumivarka {

class MetadataFieldRow final : public QWidget {
    Q_OBJECT
public:
    // `language` absent: English labels and the user's current locale.
    MetadataFieldRow(const MetadataField& field, MetadataScope scope, int labelWidth,
        std::optional<DocumentLanguage> language, QWidget* parent = nullptr);

    const MetadataField& field() const { return m_field; }
    // Shows an entry changed from outside; rebuilds only when the kind changed.
    void setField(const MetadataField& field);

    // The keyword tokens of a value: split at "," and ";", pieces trimmed of
    // spaces and tabs, empty pieces dropped.
    static QStringList keywordTokens(const QString& value);
    // The value with one token removed, the rest joined with ", ".
    static QString removingToken(const QString& value, qsizetype index);
    // The stored form of a typed date, or nothing when it is no date.
    static std::optional<QString> committedDate(const QString& typed, const QLocale& locale);

    // The kind's label as the row shows it, or the raw label.
    QString shownLabel() const;
    // The widget that edits the value (a QLineEdit, a QPlainTextEdit, or the
    // chip strip while keywords show as chips).
    QWidget* valueEditor() const { return m_valueEditor; }
    QWidget* labelEditor() const { return m_labelWidget; }
    QWidget* removeButton() const { return m_remove; }
    bool showsChips() const { return m_showsChips; }

Q_SIGNALS:
    void fieldEdited(const lumivarka::MetadataField& field);
    void removeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildKeywords();
    void commitDate();
    void write();
    QLocale rowLocale() const;

    MetadataField m_field;
    std::optional<MetadataKind> m_kind;
    int m_labelWidth;
    std::optional<DocumentLanguage> m_language;
    QHBoxLayout* m_layout = nullptr;
    QWidget* m_labelWidget = nullptr;
    QWidget* m_valueEditor = nullptr;
    QWidget* m_remove = nullptr;
    QLineEdit* m_dateField = nullptr;
    std::optional<QString> m_dateDraft;
    bool m_listEditing = false;
    bool m_showsChips = false;
};

} // namespace lumivarka
