#include "document/FileError.h"

#include <QStringView>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString fileNameOf(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

QString reasonText(int errnoValue)
{
    char buffer[256] = {};
    // The GNU form: returns the text, which may or may not be in `buffer`.
    return QString::fromLocal8Bit(::strerror_r(errnoValue, buffer, sizeof buffer));
}

} // namespace

QString FileError::description() const
{
    const QString name = u"“"_s + fileNameOf(path) + u"”"_s;
    switch (code) {
    case Code::noSuchFile:
        return u"The file %1 doesn’t exist."_s.arg(name);
    case Code::readNoSuchFile:
        return u"The file %1 couldn’t be opened because there is no such file."_s.arg(name);
    case Code::readNoPermission:
        return u"The file %1 couldn’t be opened because you don’t have permission to view it."_s.arg(name);
    case Code::readCorruptFile:
        return u"The file %1 couldn’t be opened because it isn’t in the correct format."_s.arg(name);
    case Code::readTooLarge:
        return u"The file %1 couldn’t be opened because it is too large."_s.arg(name);
    case Code::readTooDeep:
        return u"The file %1 couldn’t be opened because its folders are nested too deeply."_s.arg(name);
    case Code::readManuscriptNotAFile:
        return u"The file %1 couldn’t be opened because its manuscript.md isn’t a regular file."_s.arg(name);
    case Code::readUnknown:
        return u"The file %1 couldn’t be opened."_s.arg(name);
    case Code::writeNoPermission:
        return u"You don’t have permission to save the file %1."_s.arg(name);
    case Code::writeOutOfSpace:
        return u"The file %1 couldn’t be saved because there isn’t enough space."_s.arg(name);
    case Code::writeUnknown:
        return u"The file %1 couldn’t be saved."_s.arg(name);
    }
    return u"The file %1 couldn’t be used."_s.arg(name);
}

FileError FileError::fromReadErrno(int errnoValue, QString path)
{
    Code code = Code::readUnknown;
    switch (errnoValue) {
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
    Code code = Code::writeUnknown;
    switch (errnoValue) {
    case EACCES:
    case EPERM:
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
