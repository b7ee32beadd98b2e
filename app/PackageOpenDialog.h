#pragma once

// PackageOpenDialog — the Open dialog. A paper is a folder ("Name.lumivarka")
// that the dialog shows and opens as a document: choosing a package (a
// double-click, Open, or its name typed) closes the dialog with it, and the
// dialog never walks into one; other folders are entered as usual, and a
// file inside a package stands for its package. Files that are no paper may
// be chosen too, so that opening can say why they are none.
//
// The dialog is Qt's own, never the platform's, which cannot be told that
// some folders are documents. Main thread.

#include <QFileDialog>
#include <QStringList>

#include <memory>

class QFileIconProvider;

namespace lumivarka {

class PackageOpenDialog final : public QFileDialog {
    Q_OBJECT
public:
    PackageOpenDialog(QWidget* parent, const QString& folder);
    ~PackageOpenDialog() override;

    // What the user chose, once the dialog was accepted.
    const QStringList& chosenPapers() const { return m_chosen; }

protected:
    void accept() override;

private:
    void choose(const QStringList& papers);

    std::unique_ptr<QFileIconProvider> m_icons;
    QStringList m_chosen;
    bool m_isChoosing = false;
};

} // namespace lumivarka
