#pragma once

// PackageManagerListing — answers the package drawer's status requests for
// one paper by reading what the paper's Python interpreter (its external
// environment on this computer, else the one the app runs by default) and
// the paper's R library have installed. The window puts one beside the
// drawer while no paper editor answers these requests itself. Listings run
// off the main thread; each language has at most one running.
//
// Main thread.

#include "model/InstalledPackage.h"
#include "platform/NotificationCenter.h"
#include "runtime/RuntimeResolution.h"

#include <QObject>
#include <QSet>
#include <QUuid>

namespace lumivarka {

class PackageManagerListing final : public QObject {
    Q_OBJECT
public:
    PackageManagerListing(
        QUuid paperID, RuntimeResolution resolution, NotificationCenter& center, QObject* parent = nullptr);

    // The interpreter listing's output: one package a line, name, version,
    // "1" for a package no other installed one requires (else "0") and the
    // editable source folder (may be empty), tab-separated.
    static QList<InstalledPackage> parsePythonListing(const QString& text);
    // The script the interpreter runs to print that.
    static QString pythonListingScript();

Q_SIGNALS:
    // A listing was posted; `forced` when the request asked for a fresh read.
    void listed(const QString& languageRaw, const QList<lumivarka::InstalledPackage>& packages, bool forced);

private:
    void answer(const QString& languageRaw, bool forced);

    QUuid m_paperID;
    RuntimeResolution m_resolution;
    NotificationCenter& m_center;
    NotificationCenter::Observation m_requests;
    QSet<QString> m_running;
    // A forced request that arrives while a listing runs makes that one forced.
    QSet<QString> m_forced;
};

} // namespace lumivarka
