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

class MetadataImageStore;

class MetadataFieldRow final : public QWidget {
    Q_OBJECT
public:
    // `language` absent: English labels and the user's current locale.
    // `images` (not owned, may be null) must outlive the row.
    MetadataFieldRow(const MetadataField& field, MetadataScope scope, int labelWidth,
        std::optional<DocumentLanguage> language, MetadataImageStore* images = nullptr, QWidget* parent = nullptr);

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
    // A read-only row shows the entry and offers no way to change or remove it.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Lets the user choose an image file and stores it as the value; a
    // failure shows below the button until a pick succeeds.
    void pickImage();
    // The last failed pick's text, or empty.
    QString imageError() const { return m_imageError; }
    // Whether the image button shows the value's image (else "Choose image…").
    bool showsImagePreview() const { return m_showsPreview; }

Q_SIGNALS:
    void fieldEdited(const lumivarka::MetadataField& field);
    void removeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildKeywords();
    void buildImagePicker();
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
    MetadataImageStore* m_images = nullptr;
    QString m_imageError;
    bool m_showsPreview = false;
    bool m_readOnly = false;
};

} // namespace lumivarka
