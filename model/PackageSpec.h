#pragma once

// One declared package requirement, read from a requirement text as the user
// or the installer wrote it ("numpy", "pandas==2.2", "scipy>=1.11").

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct PackageSpec {
    QString name;
    std::optional<QString> version; // only for an exact "==" requirement

    bool operator==(const PackageSpec&) const = default;

    // Non-empty, beginning and ending with an ASCII letter or digit, and
    // holding nothing containsNonPackageNameCharacter() objects to.
    static bool isValidName(QStringView name);
};

// True when the text holds a character other than an ASCII letter or digit,
// ".", "_" or "-"; false for the empty text.
bool containsNonPackageNameCharacter(QStringView text);

// Reads a requirement text, trimmed of spaces and tabs. With "==", the name is
// the text before its first occurrence and the version the text after it, both
// trimmed (no version when that is empty). Otherwise the name is the text
// before the first of ">", "<", "=", "~", "!", trimmed, with no version; other
// conditions are not kept. Nothing is validated: extras and markers stay in
// the name. An empty text or an empty name gives nothing.
std::optional<PackageSpec> packageSpecFromRequirement(QStringView requirement);

} // namespace lumivarka
