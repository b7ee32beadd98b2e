#include "document/KeptText.h"

#include <QAnyStringView>
#include <QUtf8StringView>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace lumivarka {

namespace {

// Manuscripts are megabytes: compared a block at a time with memcmp, which
// is vectorised, and character by character only within the block that
// differs.
constexpr qsizetype comparedBlock = 2048;

// How many characters `a` and `b` have in common from their start.
qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same + comparedBlock <= limit
        && std::memcmp(a.data() + same, b.data() + same, comparedBlock * sizeof(QChar)) == 0)
        same += comparedBlock;
    while (same < limit && a[same] == b[same])
        ++same;
    return same;
}

// How many characters `a` and `b` have in common from their end.
qsizetype commonSuffix(QStringView a, QStringView b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    const QChar* aEnd = a.data() + a.size();
    const QChar* bEnd = b.data() + b.size();
    qsizetype same = 0;
    while (same + comparedBlock <= limit
        && std::memcmp(aEnd - same - comparedBlock, bEnd - same - comparedBlock, comparedBlock * sizeof(QChar)) == 0)
        same += comparedBlock;
    while (same < limit && *(aEnd - same - 1) == *(bEnd - same - 1))
        ++same;
    return same;
}

} // namespace

qsizetype KeptText::size() const
{
    qsizetype size = m_base.size();
    for (const Patch& patch : m_patches)
        size += patch.text.size() - patch.length;
    return size;
}

KeptText::Form KeptText::form() const
{
    if (m_isUtf8)
        return Form::utf8;
    return m_follows ? Form::difference : Form::whole;
}

QString KeptText::text() const
{
    if (m_isUtf8)
        return QString::fromUtf8(m_utf8);
    if (m_patches.empty())
        return m_base;
    const QStringView base(m_base);
    QString text;
    text.reserve(size());
    qsizetype from = 0;
    for (const Patch& patch : m_patches) {
        text.append(base.sliced(from, patch.at - from)).append(patch.text);
        from = patch.at + patch.length;
    }
    text.append(base.sliced(from));
    return text;
}

void KeptText::follow(const QString& manuscript, const KeptText* alike)
{
    if (m_isUtf8 || (m_base.constData() == manuscript.constData() && m_base.size() == manuscript.size()))
        return;
    if (size() == 0) {
        *this = KeptText();
        return;
    }
    const QStringView base(m_base);
    const QStringView now(manuscript);
    // The manuscript followed before gave way to this one in one stretch:
    // base's [changedFrom, changedTo) is now's [changedFrom, changedTo + shift).
    // A text kept beside this one that followed the same change found it
    // already (the base, held here, is still the same characters).
    Change change{.before = quintptr(base.data()), .beforeSize = base.size()};
    if (alike != nullptr && alike->m_follows && alike->m_base.constData() == now.data()
        && alike->m_base.size() == now.size() && alike->m_lastChange.before == change.before
        && alike->m_lastChange.beforeSize == change.beforeSize) {
        change.from = alike->m_lastChange.from;
        change.to = alike->m_lastChange.to;
    } else {
        change.from = commonPrefix(base, now);
        change.to = base.size() - commonSuffix(base.sliced(change.from), now.sliced(change.from));
    }
    const qsizetype changedFrom = change.from;
    const qsizetype changedTo = change.to;
    const qsizetype shift = now.size() - base.size();

    // The stretches before it stay, the ones after it move with the change,
    // and the ones it meets join it: the kept text there, base's characters
    // and the stretches' own, becomes one stretch.
    std::vector<Patch> patches;
    patches.reserve(m_patches.size() + 1);
    auto patch = m_patches.begin();
    for (; patch != m_patches.end() && patch->at + patch->length < changedFrom; ++patch)
        patches.push_back(std::move(*patch));
    const auto firstMet = patch;
    for (; patch != m_patches.end() && patch->at <= changedTo; ++patch) { }
    const auto pastMet = patch;
    const qsizetype from = firstMet != pastMet ? std::min(changedFrom, firstMet->at) : changedFrom;
    const qsizetype to
        = firstMet != pastMet ? std::max(changedTo, std::prev(pastMet)->at + std::prev(pastMet)->length) : changedTo;
    QString kept;
    qsizetype at = from;
    for (auto met = firstMet; met != pastMet; ++met) {
        kept.append(base.sliced(at, met->at - at)).append(met->text);
        at = met->at + met->length;
    }
    kept.append(base.sliced(at, to - at));
    // Less what it has in common with the manuscript at its ends (text typed
    // and taken out again).
    const QStringView shown = now.sliced(from, to + shift - from);
    const qsizetype front = commonPrefix(kept, shown);
    const qsizetype back = commonSuffix(QStringView(kept).sliced(front), shown.sliced(front));
    if (front + back < std::max(kept.size(), shown.size())) {
        patches.push_back({.at = from + front,
            .length = shown.size() - front - back,
            .text = QStringView(kept).sliced(front, kept.size() - front - back).toString()});
    }
    for (; patch != m_patches.end(); ++patch) {
        patch->at += shift;
        patches.push_back(std::move(*patch));
    }
    m_patches = std::move(patches);
    m_base = manuscript;
    m_follows = true;
    m_lastChange = change;

    // UTF-16 of the stretches against UTF-8 of the whole, a byte a character
    // for most Markdown.
    qsizetype patched = 0;
    for (const Patch& own : m_patches)
        patched += own.text.size();
    if (patched * qsizetype(sizeof(QChar)) > size())
        keepAsUtf8(alike);
}

void KeptText::keepAsUtf8(const KeptText* alike)
{
    const QString whole = text();
    if (!QStringView(whole).isValidUtf16())
        return;
    if (alike != nullptr && alike->m_isUtf8 && *alike == whole) {
        m_utf8 = alike->m_utf8;
    } else {
        // Encoded with room for three bytes a character; only what it needs is kept.
        m_utf8 = whole.toUtf8();
        m_utf8.squeeze();
    }
    m_base = QString();
    m_patches.clear();
    m_follows = false;
    m_lastChange = {};
    m_isUtf8 = true;
}

bool operator==(const KeptText& kept, const QString& text)
{
    if (kept.m_isUtf8)
        return QAnyStringView::equal(QUtf8StringView(kept.m_utf8), QStringView(text));
    if (text.size() != kept.size())
        return false;
    const QStringView base(kept.m_base);
    const QStringView other(text);
    // Against the manuscript it follows (Revert's question after every
    // change), base's characters standing where they stood need no
    // comparing.
    const bool sameCharacters = base.data() == other.data() && base.size() == other.size();
    const auto sameAs = [&](qsizetype from, qsizetype to, qsizetype length) {
        return (sameCharacters && from == to) || base.sliced(from, length) == other.sliced(to, length);
    };
    qsizetype from = 0;
    qsizetype to = 0;
    for (const KeptText::Patch& patch : kept.m_patches) {
        if (!sameAs(from, to, patch.at - from))
            return false;
        to += patch.at - from;
        if (other.sliced(to, patch.text.size()) != patch.text)
            return false;
        to += patch.text.size();
        from = patch.at + patch.length;
    }
    return sameAs(from, to, base.size() - from);
}

} // namespace lumivarka
