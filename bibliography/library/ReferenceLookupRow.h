#pragma once

// ReferenceLookupRow — the top row of the reference form: the user pastes or
// types a DOI, PubMed id, arXiv id or ISBN (bare or in a link) and presses
// Return or "Look Up"; the public metadata services fill a reference, which
// the row hands on, or the failure is shown in words under the field.

#include "references/ReferenceLookupService.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;

namespace lumivarka {

class ReferenceLookupRow final : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceLookupRow(const LookupEndpoints& endpoints, QWidget* parent = nullptr);
    ~ReferenceLookupRow() override;

    QLineEdit* field() const { return m_field; }
    QPushButton* lookUpButton() const { return m_button; }
    // The failure or progress note; empty when there is none.
    QString note() const;
    bool isLookingUp() const { return m_lookup != nullptr; }

    // Starts a lookup of what the field holds; a running one is cancelled.
    void lookUp();

Q_SIGNALS:
    void fetched(const lumivarka::Reference& reference);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishLookup();
    void showNote(const QString& text, bool isError);
    void refreshButton();

    LookupEndpoints m_endpoints;
    QNetworkAccessManager* m_network = nullptr; // child
    QLineEdit* m_field = nullptr;
    QPushButton* m_button = nullptr;
    QLabel* m_note = nullptr;
    QPointer<ReferenceLookup> m_lookup;
};

} // namespace lumivarka
