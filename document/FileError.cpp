/*
 * Sorts errno values from failed reads and writes into error codes, and turns codes into the
 * sentence shown to the user. The two factories keep the path and store the system's text in
 * `reason`; description() then picks a FileProblem from the code and passes it on with the path.
 * `reason` plays no part in that sentence.
 */
#include "document/FileError.h"

#include "platform/FileProblems.h"

#include <cerrno>
#include <cstring>

namespace lumivarka {

namespace {

QString reasonText(int errnoValue)
{
    // fromLocal8Bit() copies the text, so the result outlives this buffer.
    char buffer[256] = {};
    // The GNU form: returns the text, which may or may not be in `buffer`.
    return QString::fromLocal8Bit(::strerror_r(errnoValue, buffer, sizeof buffer));
}

} // namespace

QString FileError::description() const
{
    // With no default case, compilers can warn when a new Code has no sentence.
    const auto problem = [this] {
        switch (code) {
        case Code::noSuchFile:
            return FileProblem::missing;
        case Code::readNoSuchFile:
            return FileProblem::openMissing;
        case Code::readNoPermission:
            return FileProblem::openNotPermitted;
        case Code::readCorruptFile:
            return FileProblem::openWrongFormat;
        case Code::readTooLarge:
            return FileProblem::openTooLarge;
        case Code::readTooDeep:
            return FileProblem::openTooDeep;
        case Code::readManuscriptNotAFile:
            return FileProblem::openManuscriptNotAFile;
        case Code::readUnknown:
            return FileProblem::openFailed;
        case Code::writeNoPermission:
            return FileProblem::saveNotPermitted;
        case Code::writeOutOfSpace:
            return FileProblem::saveOutOfSpace;
        case Code::writeUnknown:
            return FileProblem::saveFailed;
        }
        // Reached only if `code` holds a value outside the enumerators.
        return FileProblem::openFailed;
    }();
    return fileProblemSentence(problem, path);
}

FileError FileError::fromReadErrno(int errnoValue, QString path)
{
    Code code = Code::readUnknown;
    switch (errnoValue) {
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
    case ENOENT:
    case ENOTDIR:
        code = Code::readNoSuchFile;
        break;
    case EACCES:
    case EPERM:
        code = Code::readNoPermission;
        break;
    case EFBIG:
    case EOVERFLOW:
        code = Code::readTooLarge;
        break;
    default:
        break;
    }
    return FileError{.code = code, .path = std::move(path), .reason = reasonText(errnoValue)};
}

FileError FileError::fromWriteErrno(int errnoValue, QString path)
{
    // Stays for an errno not listed below: ENOENT on a write, say, gives writeUnknown, with the
    // detail only in `reason`.
    Code code = Code::writeUnknown;
    switch (errnoValue) {
    case EACCES:
    case EPERM:
    // A read-only file system is reported as a lack of permission.
    case EROFS:
        code = Code::writeNoPermission;
        break;
    case ENOSPC:
    case EDQUOT:
        code = Code::writeOutOfSpace;
        break;
    default:
        break;
    }
    return FileError{.code = code, .path = std::move(path), .reason = reasonText(errnoValue)};
}

} // namespace lumivarka
