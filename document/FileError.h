#pragma once

// A failed file operation, as the document layer reports it to its callers:
// what kind of failure, which file, and the system's reason when there is one.
// The kinds are those a document window tells apart when it explains a failed
// open or save; description() is the sentence it shows.

#include <QString>

namespace lumivarka {

struct FileError {
    enum class Code {
        noSuchFile, // a file the operation needs does not exist
        readNoSuchFile,
        readNoPermission,
        readCorruptFile, // not in a form this program reads
        readTooLarge,
        readTooDeep, // the package's folders nest beyond what is read; `path` is the folder past the limit
        readManuscriptNotAFile, // manuscript.md is a folder, link, pipe…; `path` is the package
        readUnknown,
        writeNoPermission,
        writeOutOfSpace,
        writeUnknown,
    };

    Code code = Code::readUnknown;
    QString path; // the file the error is about
    QString reason; // the system's reason (strerror text), may be empty

    bool operator==(const FileError&) const = default;

    // "The file “name” couldn’t be opened because there is no such file." and
    // the like, naming the file by the last component of `path`.
    QString description() const;

    // The read or write error that `errnoValue` stands for.
    static FileError fromReadErrno(int errnoValue, QString path);
    static FileError fromWriteErrno(int errnoValue, QString path);
};

} // namespace lumivarka
