#pragma once

// The sentences the program shows for a file it could not open or save. Every
// layer that reads or writes the writer's files (papers, brands) says the same
// thing for the same problem, naming the file by the last component of its
// path in curly quotes.

#include <QString>
#include <QStringView>

namespace lumivarka {

enum class FileProblem {
    missing, // "The file “x” doesn’t exist."
    openMissing,
    openNotPermitted,
    openWrongFormat, // not in a form this program reads
    openTooLarge,
    openTooDeep, // folders nested beyond what is read
    openManuscriptNotAFile, // a package whose manuscript.md is a folder, link, pipe…
    openFailed,
    saveNotPermitted,
    saveOutOfSpace,
    saveFailed,
};

QString fileProblemSentence(FileProblem problem, QStringView path);

// "b" for "a/b", "a/b/" and "b".
QString lastPathComponent(QStringView path);

} // namespace lumivarka
