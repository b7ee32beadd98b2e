#include "export/pdf/PDFFonts.h"

#include "theme/SystemFonts.h"

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {

const QList<FontSubstitute>& fontSubstitutes()
{
    // Liberation: metric-compatible with Times New Roman and Arial.
    // Charis SIL: derived from Charter. TeX Gyre Pagella and Heros: the
    // Palatino and Helvetica designs. Lato: a humanist geometric sans close
    // to Avenir Next in colour and proportions.
    static const QList<FontSubstitute> table{
        {u"Times New Roman"_s, u"Liberation Serif"_s},
        {u"Charter"_s, u"Charis SIL"_s},
        {u"Palatino"_s, u"TeX Gyre Pagella"_s},
        {u"Arial"_s, u"Liberation Sans"_s},
        {u"Helvetica Neue"_s, u"TeX Gyre Heros"_s},
        {u"Avenir Next"_s, u"Lato"_s},
    };
    return table;
}

QString installedFamily(const QString& face)
{
    if (SystemFonts::hasFamily(face))
        return face;
    for (const FontSubstitute& row : fontSubstitutes()) {
        if (row.face.compare(face, Qt::CaseInsensitive) == 0 && SystemFonts::hasFamily(row.family))
            return row.family;
    }
    return face;
}

} // namespace lumivarka::pdf
