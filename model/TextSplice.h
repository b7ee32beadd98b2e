#pragma once

// TextSplice — one change to a text: `deleted` Unicode scalars at the scalar
// `position` give way to `inserted`. A list of splices is applied in order,
// each against the text the ones before it left.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace lumivarka {

struct TextSplice {
    qsizetype position = 0;
    qsizetype deleted = 0;
    QString inserted;

    friend bool operator==(const TextSplice&, const TextSplice&) = default;
};

} // namespace lumivarka
