/*
 * Builds fonts from ordered family lists and answers whether a named family exists. Sans and
 * monospaced fonts share one helper, and the serif design is made by swapping the families of an
 * existing font. Family lookups share a process-wide table guarded by a mutex.
 */
#include "theme/SystemFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace lumivarka::SystemFonts {

namespace {

QFont fontOf(const QStringList& families, QFont::StyleHint hint, double size, QFont::Weight weight)
{
    QFont font;
    // Qt tries the families in order; the style hint guides its choice when none of them matches.
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

} // namespace

const QStringList& sansFamilies()
{
    static const QStringList families{u"TeX Gyre Heros"_s, u"Liberation Sans"_s, u"DejaVu Sans"_s};
    return families;
}

const QStringList& serifFamilies()
{
    static const QStringList families{u"TeX Gyre Termes"_s, u"Liberation Serif"_s, u"DejaVu Serif"_s};
    return families;
}

const QStringList& monospacedFamilies()
{
    static const QStringList families{u"Liberation Mono"_s, u"DejaVu Sans Mono"_s};
    return families;
}

QFont systemFont(double size, QFont::Weight weight)
{
    return fontOf(sansFamilies(), QFont::SansSerif, size, weight);
}

QFont withSerifDesign(const QFont& font)
{
    QFont serif = font;
    serif.setFamilies(serifFamilies());
    serif.setStyleHint(QFont::Serif);
    return serif;
}

QFont monospacedSystemFont(double size, QFont::Weight weight)
{
    QFont font = fontOf(monospacedFamilies(), QFont::Monospace, size, weight);
    font.setFixedPitch(true);
    return font;
}

bool hasFamily(const QString& family)
{
    // Asking the font database for its family list is slow; a theme asks for
    // the same few names on every run of text.
    static QMutex mutex;
    static QHash<QString, bool> known;
    // Folding the case lets "DejaVu Sans" and "dejavu sans" share one entry, in line with the
    // comparison below.
    const QString key = family.toCaseFolded();
    {
        // The lock ends with this block, so the slow listing does not hold up other threads. Two
        // threads may then list the families for the same name, and the second insert overwrites
        // the first.
        const QMutexLocker lock(&mutex);
        const auto found = known.constFind(key);
        if (found != known.constEnd())
            return *found;
    }
    bool exists = false;
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : families) {
        if (candidate.compare(family, Qt::CaseInsensitive) == 0) {
            exists = true;
            break;
        }
    }
    const QMutexLocker lock(&mutex);
    // Misses are stored too, so an unknown name costs one listing rather than one per run of text.
    known.insert(key, exists);
    return exists;
}

QFont namedFont(const QString& family, double size)
{
    QFont font(family);
    font.setPointSizeF(size);
    return font;
}

} // namespace lumivarka::SystemFonts
