#pragma once

// What a figure drawn in the paper's design is rendered for: the output and
// whether the interactive variant is wanted.

#include "platform/RawEnum.h"

#include <QString>
#include <QtGlobal>

namespace lumivarka {

enum class HostFigureOutput { screen, pdf, html, docx };

template <>
struct EnumInfo<HostFigureOutput> {
    static constexpr std::array table{
        EnumCase{HostFigureOutput::screen, u"screen"},
        EnumCase{HostFigureOutput::pdf, u"pdf"},
        EnumCase{HostFigureOutput::html, u"html"},
        EnumCase{HostFigureOutput::docx, u"docx"},
    };
};

struct HostFigureTarget {
    HostFigureOutput output = HostFigureOutput::screen;
    bool interactive = false;

    bool operator==(const HostFigureTarget&) const = default;

    // Used in folder names and log lines: "pdf", "html-interactive".
    QString name() const { return rawValue(output) + (interactive ? QStringLiteral("-interactive") : QString()); }
};

inline size_t qHash(const HostFigureTarget& target, size_t seed = 0)
{
    return qHashMulti(seed, int(target.output), target.interactive);
}

} // namespace lumivarka
