/*
 * Turns a problem and a path into one finished sentence for the user, which names the file without
 * its folders.
 */
#include "platform/FileProblems.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

QString lastPathComponent(QStringView path)
{
    // Trailing slashes go first, or "a/b/" would give an empty name. The size test leaves a lone
    // "/" in place, for which the result is empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Without a slash lastIndexOf() gives -1, so the text is taken from 0, which is all of it.
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

QString fileProblemSentence(FileProblem problem, QStringView path)
{
    // The name is put in by a single arg() call per sentence, so a file name that itself contains
    // "%1" is shown unchanged.
    const QString name = u"“"_s + lastPathComponent(path) + u"”"_s;
    // There is no default label, so a compiler with switch warnings on can point out a new
    // FileProblem that has no sentence here.
    switch (problem) {
    case FileProblem::missing:
        return u"The file %1 doesn’t exist."_s.arg(name);
    case FileProblem::openMissing:
        return u"The file %1 couldn’t be opened because there is no such file."_s.arg(name);
    case FileProblem::openNotPermitted:
        return u"The file %1 couldn’t be opened because you don’t have permission to view it."_s.arg(name);
    case FileProblem::openWrongFormat:
        return u"The file %1 couldn’t be opened because it isn’t in the correct format."_s.arg(name);
    case FileProblem::openTooLarge:
        return u"The file %1 couldn’t be opened because it is too large."_s.arg(name);
    case FileProblem::openTooDeep:
        return u"The file %1 couldn’t be opened because its folders are nested too deeply."_s.arg(name);
    case FileProblem::openManuscriptNotAFile:
        return u"The file %1 couldn’t be opened because its manuscript.md isn’t a regular file."_s.arg(name);
    case FileProblem::openFailed:
        return u"The file %1 couldn’t be opened."_s.arg(name);
    case FileProblem::saveNotPermitted:
        return u"You don’t have permission to save the file %1."_s.arg(name);
    case FileProblem::saveOutOfSpace:
        return u"The file %1 couldn’t be saved because there isn’t enough space."_s.arg(name);
    case FileProblem::saveFailed:
        return u"The file %1 couldn’t be saved."_s.arg(name);
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return u"The file %1 couldn’t be used."_s.arg(name);
}

} // namespace lumivarka
