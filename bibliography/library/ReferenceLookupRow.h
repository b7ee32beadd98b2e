#pragma once

// ReferenceLookupRow — the top row of the reference form: the user pastes or
// types a DOI, PubMed id, arXiv id or ISBN (bare or in a link); the button
// is offered only while the text holds one. Return or the button looks it
// up through the public metadata services and hands the record on; the line
// under the field explains the row, names what the fields were filled from,
// or shows the failure in a banner. The pasted text stays in the field. One
// lookup at a time: while it runs the field is disabled; a lookup still
// running when the row goes is cancelled and its answer dropped. BibTeX
// pasted or typed into the field is no identifier: the row hands it on as
// entries to import (bibTeXEntered) and empties the field.

#include "references/ReferenceLookupService.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;

namespace lumivarka {

class LibraryErrorBanner;
class RowIconButton;

class ReferenceLookupRow final : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceLookupRow(const LookupEndpoints& endpoints, QWidget* parent = nullptr);
    ~ReferenceLookupRow() override;

    QLineEdit* field() const { return m_field; }
    QAbstractButton* lookUpButton() const;
    // The failure of the last lookup; empty when there is none.
    QString note() const;
    // The line under the field while no failure shows.
    QString explanation() const;
    bool isLookingUp() const { return m_lookup != nullptr; }

    // Looks up what the field holds; nothing when it holds no identifier or
    // a lookup is running.
    void lookUp();
    // As new: an empty field, no failure, no note of a fill, and a running
    // lookup cancelled with its answer dropped. The form calls it for every
    // reference it opens, so nothing of one reference shows on the next.
    void reset();

Q_SIGNALS:
    void fetched(const lumivarka::Reference& reference);
    // Text holding at least one BibTeX entry, as it was pasted or typed.
    void bibTeXEntered(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancelLookup();
    // True when the text held BibTeX entries and was handed on.
    bool takeBibTeX(const QString& text);
    void finishLookup();
    void refresh();

    LookupEndpoints m_endpoints;
    QNetworkAccessManager* m_network = nullptr; // child
    QLineEdit* m_field = nullptr;
    RowIconButton* m_button = nullptr;
    QProgressBar* m_progress = nullptr;
    LibraryErrorBanner* m_banner = nullptr;
    QLabel* m_explanation = nullptr;
    std::optional<QString> m_filledFrom;
    // The field's length before and after its last change.
    qsizetype m_previousLength = 0;
    qsizetype m_currentLength = 0;
    std::optional<ReferenceIdentifier> m_lookingUp;
    QPointer<ReferenceLookup> m_lookup;
};

} // namespace lumivarka
