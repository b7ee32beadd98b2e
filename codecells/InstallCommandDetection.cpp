/*
 * Searches the lower-cased source for package commands: for Python a tool name and "install"
 * anywhere in the text, for R one of a few command names, for LaTeX nothing.
 */
#include "codecells/InstallCommandDetection.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace lumivarka {

bool containsPackageCommand(QStringView source, ComputeLanguage language)
{
    const QString text = source.toString().toLower();
    switch (language) {
    case ComputeLanguage::python:
        // "uninstall" holds "install", so removals count too.
        return (text.contains(u"pip"_s) || text.contains(u"uv"_s)) && text.contains(u"install"_s);
    case ComputeLanguage::r:
        // Also matches longer names, such as remotes::install_github.
        for (const QString& command : {u"install.packages"_s, u"remove.packages"_s, u"pak::pkg_install"_s,
                 u"remotes::install"_s, u"devtools::install"_s}) {
            if (text.contains(command))
                return true;
        }
        return false;
    case ComputeLanguage::latex:
        return false;
    }
    return false;
}

} // namespace lumivarka
