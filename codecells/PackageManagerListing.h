#pragma once

// PackageManagerListing — what a Python interpreter has installed, read by
// running a short script on it: used for the packages of the interpreter a
// paper runs on when it has no environment of its own (no uv on this
// computer). Blocking: run it off the main thread.

#include "model/InstalledPackage.h"

#include <QList>
#include <QString>

namespace lumivarka {

struct PackageManagerListing {
    // The interpreter listing's output: one package a line, name, version,
    // "1" for a package no other installed one requires (else "0") and the
    // editable source folder (may be empty), tab-separated.
    static QList<InstalledPackage> parsePythonListing(const QString& text);
    // The script the interpreter runs to print that.
    static QString pythonListingScript();
    // Runs the script on `interpreter`; empty when it fails or hangs.
    static QList<InstalledPackage> listPython(const QString& interpreter);
};

} // namespace lumivarka
