#include "document/PaperCRDTStore.h"

#include "document/MarkdownSyntaxUnits.h"
#include "platform/Logging.h"
#include "platform/Unicode.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using crdt::ChangeHash;

constexpr std::string_view manuscriptKey = "manuscript";
constexpr std::string_view commentsKey = "comments";

// The author of the common base change and of nothing else: no document ever
// records under it after the base.
const crdt::ActorId& baseActor()
{
    static const crdt::ActorId actor = [] {
        static constexpr std::uint8_t bytes[]
            = {'l', 'u', 'm', 'i', 'v', 'a', 'r', 'k', 'a', '.', 'p', 'a', 'p', 'e', 'r', '1'};
        return crdt::ActorId::fromBytes(bytes).value();
    }();
    return actor;
}

// The base's first operation makes the text, so every copy names it alike.
const crdt::ObjId baseManuscriptObject{1, baseActor()};

// The common base: one change, identical in bytes and hash in every copy, that
// makes the empty manuscript text and the comments map. Later changes are
// recorded under `actor`.
crdt::Document baseDocument(const crdt::ActorId& actor)
{
    crdt::Document document(baseActor());
    {
        auto scope = document.beginChange({.message = {}, .time = 0});
        // A fresh document takes these two puts; value() would throw otherwise.
        document.putObject(crdt::root, manuscriptKey, crdt::ObjType::Text).value();
        document.putObject(crdt::root, commentsKey, crdt::ObjType::Map).value();
    }
    document.setActor(actor).value();
    return document;
}

std::span<const std::uint8_t> bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

void append(QByteArray& data, std::span<const std::uint8_t> bytes)
{
    data.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Saved blobs are kept for as long as the paper is open (the base of the next incremental
// save, the save copy): each gets just the room it needs, not the doubled room growing
// gives.
QByteArray toByteArray(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Appends changes to a kept blob. The blob is shared with the save copy handed out last,
// so it is copied anyway; the copy is made to measure.
void appendToKeptBlob(QByteArray& blob, std::span<const std::uint8_t> bytes)
{
    const qsizetype size = blob.size() + static_cast<qsizetype>(bytes.size());
    if (blob.isDetached() && size <= blob.capacity()) {
        append(blob, bytes);
        return;
    }
    QByteArray joined(size, Qt::Uninitialized);
    std::copy_n(blob.constData(), blob.size(), joined.data());
    std::copy_n(reinterpret_cast<const char*>(bytes.data()), bytes.size(), joined.data() + blob.size());
    blob = std::move(joined);
}

// The text object under "manuscript", or the error that makes a document unusable here.
PaperCRDTResult<crdt::ObjId> manuscriptObject(const crdt::Document& document)
{
    auto value = document.get(crdt::root, manuscriptKey);
    if (!value)
        return std::unexpected(PaperCRDTFailure(value.error()));
    if (value->has_value()) {
        if (const auto* object = std::get_if<crdt::ObjectRef>(&**value); object && object->type == crdt::ObjType::Text)
            return object->id;
    }
    return std::unexpected(PaperCRDTFailure(PaperCRDTError::missingManuscriptObject));
}

// How many text objects sit under "manuscript" side by side: more than one
// means that the copies made their manuscripts apart and a merge would show
// only one of them.
std::size_t manuscriptCandidates(const crdt::Document& document)
{
    auto values = document.conflicts(crdt::root, manuscriptKey);
    if (!values)
        return 0;
    return static_cast<std::size_t>(std::ranges::count_if(*values, [](const crdt::Value& value) {
        const auto* object = std::get_if<crdt::ObjectRef>(&value);
        return object && object->type == crdt::ObjType::Text;
    }));
}

// Whether `text` holds a surrogate. Most of a manuscript holds none, and there
// its scalars are its UTF-16 units: a table of megabytes is looked at a chunk at
// a time, each chunk in one pass without branches, not walked unit by unit.
constexpr qsizetype surrogateChunk = 512;

bool hasSurrogate(QStringView text)
{
    const char16_t* units = text.utf16();
    for (qsizetype at = 0; at < text.size(); at += surrogateChunk) {
        const qsizetype end = std::min(at + surrogateChunk, text.size());
        unsigned found = 0;
        for (qsizetype i = at; i < end; ++i)
            found |= unsigned((units[i] & 0xF800) == 0xD800);
        if (found != 0)
            return true;
    }
    return false;
}

// The splices, each applied to the text the ones before left, as edits of the
// text they started from, and the length in scalars of the text they make;
// nothing unless they are in order, apart, and within a text of `beforeSize`
// scalars.
struct SplicedEdits {
    std::vector<crdt::TextEdit> edits;
    qsizetype afterSize = 0;
};

std::optional<SplicedEdits> editsOfSplices(const QList<TextSplice>& splices, qsizetype beforeSize)
{
    SplicedEdits result;
    result.edits.reserve(std::size_t(splices.size()));
    qsizetype shift = 0; // scalars the splices so far added
    qsizetype reached = 0; // the end of the last splice in the old text
    for (const TextSplice& splice : splices) {
        const qsizetype position = splice.position - shift;
        const qsizetype inserted = unicode::scalarCount(splice.inserted);
        if (splice.deleted < 0 || position < reached || position + splice.deleted > beforeSize)
            return std::nullopt;
        result.edits.push_back(
            {std::size_t(position), std::size_t(splice.deleted), std::size_t(splice.position), std::size_t(inserted)});
        reached = position + splice.deleted;
        shift += inserted - splice.deleted;
    }
    result.afterSize = beforeSize + shift;
    return result;
}

// The UTF-16 offsets in `text` of the scalar offsets `scalars` (ascending), in one walk
// from `known`, a place of the text whose offsets in both are known: out from there, to
// either side, as far as the farthest of them (a long text is not turned into scalars whole,
// and a place near `known` costs what lies between them).
std::vector<qsizetype> utf16Offsets(QStringView text, const std::vector<qsizetype>& scalars, TextPlace known)
{
    std::vector<qsizetype> offsets(scalars.size());
    const auto firstAfter = std::size_t(std::ranges::lower_bound(scalars, known.scalar) - scalars.begin());
    // Back from the known place, to the places before it.
    qsizetype utf16 = known.utf16;
    qsizetype scalar = known.scalar;
    for (std::size_t k = firstAfter; k-- > 0;) {
        const qsizetype wanted = scalars[k];
        while (scalar - wanted >= surrogateChunk && utf16 >= surrogateChunk
            && !hasSurrogate(text.sliced(utf16 - surrogateChunk, surrogateChunk))) {
            utf16 -= surrogateChunk;
            scalar -= surrogateChunk;
        }
        for (; scalar > wanted && utf16 > 0; --scalar)
            utf16 -= utf16 >= 2 && text[utf16 - 1].isLowSurrogate() && text[utf16 - 2].isHighSurrogate() ? 2 : 1;
        offsets[k] = utf16;
    }
    // On from it, to the places after it.
    utf16 = known.utf16;
    scalar = known.scalar;
    for (std::size_t k = firstAfter; k < scalars.size(); ++k) {
        const qsizetype wanted = scalars[k];
        while (wanted - scalar >= surrogateChunk && text.size() - utf16 >= surrogateChunk
            && !hasSurrogate(text.sliced(utf16, surrogateChunk))) {
            utf16 += surrogateChunk;
            scalar += surrogateChunk;
        }
        for (; scalar < wanted && utf16 < text.size(); ++scalar)
            utf16
                += text[utf16].isHighSurrogate() && utf16 + 1 < text.size() && text[utf16 + 1].isLowSurrogate() ? 2 : 1;
        offsets[k] = utf16;
    }
    return offsets;
}

// Scalars [from, to) of a text.
struct ScalarStretch {
    qsizetype from = 0;
    qsizetype to = 0;
};

// The stretches of `text`, each where it lies in the text's UTF-16, found from `known`.
std::vector<QStringView> utf16Stretches(
    QStringView text, const std::vector<ScalarStretch>& stretches, TextPlace known = {})
{
    std::vector<qsizetype> places;
    places.reserve(stretches.size() * 2);
    for (const ScalarStretch& stretch : stretches) {
        places.push_back(stretch.from);
        places.push_back(stretch.to);
    }
    std::ranges::sort(places);
    const std::vector<qsizetype> offsets = utf16Offsets(text, places, known);
    const auto utf16At = [&](qsizetype scalar) {
        return offsets[std::size_t(std::ranges::lower_bound(places, scalar) - places.begin())];
    };
    std::vector<QStringView> result;
    result.reserve(stretches.size());
    for (const ScalarStretch& stretch : stretches) {
        const qsizetype from = utf16At(stretch.from);
        result.push_back(text.sliced(from, utf16At(stretch.to) - from));
    }
    return result;
}

bool hasUnpairedSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// The UTF-8 of `text`, an unpaired surrogate in it as U+FFFD: the store holds
// the same characters for a text however it came in, whole or spliced (Qt's
// own encoding would write "?").
std::string utf8(const QString& text)
{
    if (hasSurrogate(text) && hasUnpairedSurrogate(text))
        return unicode::fromScalars(unicode::scalars(text)).toStdString();
    return text.toStdString();
}

// The UTF-8 of a text without unpaired surrogates, written straight into the
// string the CRDT takes.
std::string utf8Of(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    std::string bytes;
    // Room for the longest UTF-8 the text can have, left as it is but for
    // what the encoder writes: a stretch of megabytes is written once.
    bytes.resize_and_overwrite(std::size_t(encoder.requiredSpace(text.size())),
        [&](char* data, std::size_t) { return std::size_t(encoder.appendToBuffer(data, text) - data); });
    return bytes;
}

// The stretches of `text`, each as the UTF-8 of what its scalars say (an
// unpaired surrogate as U+FFFD): a table of megabytes filled into the paper
// is encoded once, not taken apart into scalars and put together again.
std::vector<std::string> utf8Stretches(QStringView text, const std::vector<ScalarStretch>& stretches, TextPlace known)
{
    std::vector<std::string> result;
    result.reserve(stretches.size());
    for (const QStringView stretch : utf16Stretches(text, stretches, known))
        result.push_back(hasSurrogate(stretch) && hasUnpairedSurrogate(stretch)
                ? utf8(unicode::fromScalars(unicode::scalars(stretch)))
                : utf8Of(stretch));
    return result;
}

// Applies `edits` of the text as one change, edit k inserting `inserted[k]` (UTF-8
// encoded here); false when the CRDT refused one (those before it stay applied).
bool applyEdits(crdt::Document& document, const crdt::ObjId& textObject, const std::vector<crdt::TextEdit>& edits,
    const std::vector<std::string>& inserted)
{
    if (edits.empty())
        return true;
    // One edit of the writer is one change, however many stretches it touched.
    auto scope = document.beginChange();
    for (std::size_t k = edits.size(); k-- > 0;) {
        const crdt::TextEdit& edit = edits[k];
        if (auto spliced = document.splice(textObject, edit.position, edit.deleteCount, inserted[k]); !spliced) {
            qCWarning(lcCrdt).noquote() << "CRDT refused a splice:" << QString::fromStdString(spliced.error().message);
            return false;
        }
    }
    return true;
}

// What `edits` insert, taken from the scalars of the new text, as UTF-8.
std::vector<std::string> insertedScalars(const std::vector<crdt::TextEdit>& edits, const QList<char32_t>& after)
{
    std::vector<std::string> inserted;
    inserted.reserve(edits.size());
    for (const crdt::TextEdit& edit : edits)
        inserted.push_back(utf8(QString::fromUcs4(after.constData() + edit.insertStart, qsizetype(edit.insertCount))));
    return inserted;
}

} // namespace

QString describe(const PaperCRDTFailure& failure)
{
    if (const auto* error = std::get_if<crdt::Error>(&failure))
        return QString::fromStdString(error->message);
    return u"the CRDT document has no manuscript text"_s;
}

PaperCRDTStore::PaperCRDTStore()
    : m_doc(baseDocument(crdt::ActorId::random()))
    , m_textObject(baseManuscriptObject)
    , m_localActor(m_doc.actor())
{
}

PaperCRDTStore::PaperCRDTStore(crdt::Document document, crdt::ObjId textObject)
    : m_doc(std::move(document))
    , m_textObject(std::move(textObject))
    , m_localActor(m_doc.actor())
{
}

PaperCRDTResult<PaperCRDTStore> PaperCRDTStore::fromBlob(const QByteArray& blob)
{
    // The document keeps its history in the blob's own bytes, which the store
    // keeps anyway as the base of its saves: one copy for both.
    auto shared = std::make_shared<const QByteArray>(blob);
    auto document = crdt::Document::load(bytesOf(*shared), shared);
    if (!document)
        return std::unexpected(PaperCRDTFailure(document.error()));
    auto text = manuscriptObject(*document);
    if (!text)
        return std::unexpected(text.error());
    PaperCRDTStore store(std::move(*document), *text);
    store.m_persistedBlob = blob;
    store.m_persistedBaseCount = blob.size();
    store.m_persistedHeads = store.m_doc.heads();
    return store;
}

QString PaperCRDTStore::baseActorID()
{
    return QString::fromStdString(baseActor().toHex());
}

QString PaperCRDTStore::localActorID() const
{
    return QString::fromStdString(m_localActor.toHex());
}

std::optional<QString> PaperCRDTStore::text() const
{
    auto text = m_doc.text(m_textObject);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

std::optional<QString> PaperCRDTStore::readText()
{
    std::optional<QString> read = text();
    if (read) {
        m_knownText = *read;
        m_knownHeads = m_doc.heads();
        m_knownScalars.reset();
        m_knownPlace = {};
    }
    return read;
}

void PaperCRDTStore::updateText(const QString& text)
{
    // The text the store was last brought to, or last read, with nothing
    // changed since: the CRDT holds it already, and reading and comparing a
    // long text takes a while. A text only read (a paper just opened) still
    // has its comments reconciled with it once.
    if (!m_knownHeads.empty() && m_doc.heads() == m_knownHeads
        && ((m_knownText.constData() == text.constData() && m_knownText.size() == text.size())
            || m_knownText == text)) {
        if (m_reconciledHeads != m_knownHeads)
            reconcileAfterTextChange(text);
        return;
    }
    if (const std::optional<QString> current = this->text()) {
        if (current->isEmpty() && !text.isEmpty()) {
            // A new paper's text: one insertion, without the diff's copies of both texts.
            bool spliced = false;
            {
                auto scope = m_doc.beginChange();
                spliced = m_doc.splice(m_textObject, 0, 0, utf8(text)).has_value();
            }
            if (spliced) {
                reconcileAfterTextChange(text);
                return;
            }
        }
        const QList<char32_t> before = unicode::scalars(*current);
        const QList<char32_t> after = unicode::scalars(text);
        const std::u32string_view old(before.constData(), std::size_t(before.size()));
        const std::vector<crdt::TextEdit> edits = crdt::widenToUnits(
            crdt::diffTexts(old, std::u32string_view(after.constData(), std::size_t(after.size()))),
            markdownSyntaxUnits(old));
        const bool anchorsFollow = anchorsFollowHeads();
        if (applyEdits(m_doc, m_textObject, edits, insertedScalars(edits, after))) {
            const AppliedEdit applied{edits, *current, {}, text, {}};
            reconcileAfterTextChange(text, anchorsFollow ? &applied : nullptr);
            return;
        }
    }
    qCCritical(lcCrdt) << "CRDT text update failed; rebuilding the CRDT";
    rebuild(text);
    reconcileAfterTextChange(text);
}

void PaperCRDTStore::spliceText(const QString& base, const QList<TextSplice>& splices, const QString& text)
{
    const bool knowsBase = !m_knownHeads.empty() && m_doc.heads() == m_knownHeads
        && ((m_knownText.constData() == base.constData() && m_knownText.size() == base.size()) || m_knownText == base);
    if (!knowsBase) {
        updateText(text);
        return;
    }
    // Only the stretches the splices touch are read: a write of a word typed into
    // a long paper costs what the word does and one walk to it, not copies of the
    // whole text.
    const qsizetype beforeSize = m_knownScalars ? *m_knownScalars : unicode::scalarCount(base);
    const std::optional<SplicedEdits> spliced = editsOfSplices(splices, beforeSize);
    // The splices come from a diff of the Markdown too, which may keep a
    // character of an entity because the writer typed the same one: the
    // stretches around them are read, and what they delete, in one walk.
    constexpr auto reach = qsizetype(markdownSyntaxUnitReach);
    std::vector<ScalarStretch> read;
    if (spliced) {
        for (const crdt::TextEdit& edit : spliced->edits)
            read.push_back({std::max<qsizetype>(qsizetype(edit.position) - reach, 0),
                std::min(qsizetype(edit.position + edit.deleteCount) + reach, beforeSize)});
        for (const crdt::TextEdit& edit : spliced->edits)
            read.push_back({qsizetype(edit.position), qsizetype(edit.position + edit.deleteCount)});
    }
    // Found from the place the last splice left known, near where the writer types next.
    const std::vector<QStringView> views = utf16Stretches(base, read, m_knownPlace);
    // They make a text as long as the new one, and what they insert stands in it where
    // they put it: the new text need not be counted in scalars.
    bool fits = spliced.has_value();
    qsizetype shift = 0; // UTF-16 units the splices so far added
    for (std::size_t k = 0; fits && k < spliced->edits.size(); ++k) {
        const QStringView deleted = views[spliced->edits.size() + k];
        const QString& inserted = splices[qsizetype(k)].inserted;
        const qsizetype at = qsizetype(deleted.data() - QStringView(base).data()) + shift;
        fits = at >= 0 && at + inserted.size() <= text.size()
            && QStringView(text).sliced(at, inserted.size()) == inserted;
        shift += inserted.size() - deleted.size();
    }
    if (!fits || base.size() + shift != text.size()) {
        qCWarning(lcCrdt) << "Splices that do not take the known text to the new one; updating the whole text";
        updateText(text);
        return;
    }
    const std::vector<crdt::TextEdit>& edits = spliced->edits;
    const std::vector<ScalarStretch> around(read.begin(), read.begin() + qsizetype(edits.size()));
    std::vector<QList<char32_t>> oldStretches;
    oldStretches.reserve(edits.size());
    for (std::size_t k = 0; k < edits.size(); ++k)
        oldStretches.push_back(unicode::scalars(views[k]));
    std::vector<crdt::TextUnit> units;
    for (std::size_t k = 0; k < edits.size(); ++k) {
        const crdt::TextEdit& edit = edits[k];
        const auto start = std::size_t(around[k].from);
        const std::u32string_view old(oldStretches[k].constData(), std::size_t(oldStretches[k].size()));
        for (const crdt::TextUnit& found :
            markdownSyntaxUnits(old, edit.position - start, edit.position + edit.deleteCount - start)) {
            const crdt::TextUnit unit{found.start + start, found.end + start};
            if (units.empty() || unit.start >= units.back().end)
                units.push_back(unit);
        }
    }
    const std::vector<crdt::TextEdit> widened = crdt::widenToUnits(edits, units);
    std::vector<ScalarStretch> insertions;
    for (const crdt::TextEdit& edit : widened)
        insertions.push_back({qsizetype(edit.insertStart), qsizetype(edit.insertStart + edit.insertCount)});
    // Where the first splice starts, nothing before it changed: that place is the same in
    // the new text.
    TextPlace spliceStart;
    if (!edits.empty()) {
        spliceStart
            = {qsizetype(edits.front().position), qsizetype(views[edits.size()].data() - QStringView(base).data())};
    }
    const bool anchorsFollow = anchorsFollowHeads();
    if (!applyEdits(m_doc, m_textObject, widened, utf8Stretches(text, insertions, spliceStart))) {
        // What was applied is part of the history now; the whole update
        // diffs against it and lands on the same text.
        updateText(text);
        return;
    }
    const AppliedEdit applied{widened, base, m_knownPlace, text, spliceStart};
    reconcileAfterTextChange(text, anchorsFollow ? &applied : nullptr);
    m_knownScalars = spliced->afterSize;
    m_knownPlace = spliceStart;
}

QList<char32_t> PaperCRDTStore::AppliedEdit::scalarsBefore(qsizetype from, qsizetype to) const
{
    return unicode::scalars(utf16Stretches(before, {{from, to}}, beforePlace).front());
}

QList<char32_t> PaperCRDTStore::AppliedEdit::scalarsAfter(qsizetype from, qsizetype to) const
{
    return unicode::scalars(utf16Stretches(after, {{from, to}}, afterPlace).front());
}

void PaperCRDTStore::reconcileAfterTextChange(const QString& text, const AppliedEdit* edit)
{
    if (m_doc.heads() != m_reconciledHeads) {
        // Anchors are advisory: a failed pass leaves them for the next edit.
        (void)reanchor(edit);
        m_reconciledHeads = m_doc.heads();
    }
    m_knownText = text;
    m_knownHeads = m_doc.heads();
    m_knownScalars.reset();
    m_knownPlace = {};
}

void PaperCRDTStore::rebuild(const QString& text)
{
    const std::string newText = utf8(text);
    if (m_persistedBlob && rebuildFromPersistedBlob(newText))
        return;

    // Starting again from the base restarts this document's sequence numbers;
    // under the old actor they would name changes other copies may already
    // hold, so the rebuilt document writes under an actor of its own.
    crdt::ActorId actor = crdt::ActorId::random();
    crdt::Document document = baseDocument(actor);
    if (auto updated = document.updateText(baseManuscriptObject, newText); !updated)
        qCCritical(lcCrdt).noquote() << "Rebuilt CRDT refused the manuscript text:"
                                     << QString::fromStdString(updated.error().message);
    qCWarning(lcCrdt).noquote() << "CRDT rebuilt from the manuscript alone under the new actor"
                                << QString::fromStdString(actor.toHex());
    m_doc = std::move(document);
    m_textObject = baseManuscriptObject;
    m_localActor = actor;
    m_persistedBlob.reset();
    m_persistedHeads.clear();
    invalidateAnchorCache();
}

bool PaperCRDTStore::rebuildFromPersistedBlob(const std::string& text)
{
    auto document = crdt::Document::load(bytesOf(*m_persistedBlob));
    if (!document)
        return false;
    auto textObject = manuscriptObject(*document);
    if (!textObject)
        return false;
    // The changes since the saved blob were never written anywhere, so the
    // local actor can carry on from the blob's sequence numbers. Set it before
    // the edit so that the edit is recorded as this copy's.
    if (!document->setActor(m_localActor) || !document->updateText(*textObject, text))
        return false;
    m_doc = std::move(*document);
    m_textObject = *textObject;
    m_persistedBlob.reset();
    m_persistedHeads.clear();
    invalidateAnchorCache();
    return true;
}

bool PaperCRDTStore::shouldRecompact(qsizetype baseBytes, qsizetype tailBytes, qsizetype floorBytes)
{
    return tailBytes > std::max(baseBytes, floorBytes);
}

QByteArray PaperCRDTStore::saveIncremental()
{
    if (!m_persistedBlob)
        return saveFull();
    // Nothing committed since: the blob stands. Asked first, as saveSince() replays a
    // history the load put off, which holds several times the loaded document.
    if (m_doc.heads() == m_persistedHeads)
        return *m_persistedBlob;
    auto changes = m_doc.saveSince(m_persistedHeads);
    if (!changes)
        return saveFull();
    if (changes->empty())
        return *m_persistedBlob;
    appendToKeptBlob(*m_persistedBlob, *changes);
    m_persistedHeads = m_doc.heads();
    if (shouldRecompact(m_persistedBaseCount, m_persistedBlob->size() - m_persistedBaseCount, m_recompactionFloorBytes))
        return saveFull();
    shareKeptBlob();
    return *m_persistedBlob;
}

QByteArray PaperCRDTStore::saveFull()
{
    auto saved = m_doc.save();
    if (!saved) {
        // A history read from a blob whose changes do not hash to what it records: writing it
        // out again would give the damage hashes that hold. The blob last read or written
        // stays as it is; the manuscript is saved beside it all the same.
        qCCritical(lcCrdt).noquote() << "The CRDT history is damaged and is not written again:"
                                     << QString::fromStdString(saved.error().message);
        return m_persistedBlob.value_or(QByteArray());
    }
    QByteArray blob = toByteArray(*saved);
    m_persistedBlob = blob;
    m_persistedBaseCount = blob.size();
    m_persistedHeads = m_doc.heads();
    shareKeptBlob();
    return blob;
}

void PaperCRDTStore::shareKeptBlob()
{
    // A save that brought the history back leaves it in bytes of the
    // document's own, the same as the kept blob when that holds the history
    // whole: one copy serves both.
    auto shared = std::make_shared<const QByteArray>(*m_persistedBlob);
    (void)m_doc.shareKeptSave(bytesOf(*shared), shared);
}

PaperCRDTResult<PaperCRDTMergeOutcome> PaperCRDTStore::merge(const QByteArray& remoteBlob)
{
    auto remote = crdt::Document::load(bytesOf(remoteBlob));
    if (!remote)
        return std::unexpected(PaperCRDTFailure(remote.error()));

    crdt::Document merged = m_doc.fork();
    if (auto result = merged.merge(*remote); !result) {
        qCCritical(lcCrdt).noquote() << u"Incremental CRDT merge failed (%1) — merging by full load"_s.arg(
            QString::fromStdString(result.error().message));
        auto saved = m_doc.save();
        if (!saved)
            return std::unexpected(PaperCRDTFailure(saved.error()));
        QByteArray both = toByteArray(*saved);
        both.append(remoteBlob);
        auto loaded = crdt::Document::load(bytesOf(both));
        if (!loaded)
            return std::unexpected(PaperCRDTFailure(loaded.error()));
        merged = std::move(*loaded);
    }

    // Changes both sides hold: the common base at most means that the two
    // manuscripts were typed apart (a copy saved without history, a rebuilt
    // one, a foreign one). Merging them would run both texts together, or
    // show only one of two manuscript objects, so keep ours and hand theirs back.
    const std::size_t localCount = m_doc.changeCount();
    const std::size_t remoteCount = remote->changeCount();
    const std::size_t mergedCount = merged.changeCount();
    const std::size_t shared = localCount + remoteCount >= mergedCount ? localCount + remoteCount - mergedCount : 0;
    const bool diverged = mergedCount > localCount && mergedCount > remoteCount;
    if ((diverged && shared <= 1) || manuscriptCandidates(merged) > 1) {
        PaperCRDTMergeOutcome outcome{.historyMerged = false, .recoveredText = std::nullopt};
        std::optional<QString> remoteText;
        if (auto object = manuscriptObject(*remote)) {
            if (auto text = remote->text(*object))
                remoteText = QString::fromStdString(*text);
        }
        if (remoteText && !remoteText->isEmpty() && remoteText != text())
            outcome.recoveredText = remoteText;
        qCWarning(lcCrdt).noquote()
            << u"Remote CRDT (%1 bytes) shares no history with this copy beyond the common base; kept the local text%2"_s
                   .arg(remoteBlob.size())
                   .arg(outcome.recoveredText ? u" and handed back the remote text"_s : QString());
        return outcome;
    }

    if (auto adopted = adopt(std::move(merged)); !adopted)
        return std::unexpected(adopted.error());
    // The merged text is known from here: an edit typed into it goes into the
    // CRDT as the splices the editor made, which place a character typed
    // beside an equal one (a blank beside the other copy's) where it was
    // typed, rather than where a diff of the texts would put it.
    if (const std::optional<QString> mergedText = text()) {
        m_knownText = *mergedText;
        m_knownHeads = m_doc.heads();
        m_knownScalars.reset();
        m_knownPlace = {};
    }
    return PaperCRDTMergeOutcome{};
}

std::optional<QString> PaperCRDTStore::textAtHeads(const QByteArray& headsBytes) const
{
    const std::vector<ChangeHash> heads = headsFromBytes(headsBytes);
    if (heads.empty())
        return std::nullopt;
    auto text = m_doc.textAt(m_textObject, heads);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

std::optional<qsizetype> PaperCRDTStore::placeSince(const QByteArray& headsBytes, qsizetype offset) const
{
    const std::vector<ChangeHash> heads = headsFromBytes(headsBytes);
    if (heads.empty() || offset < 0)
        return std::nullopt;
    const crdt::Result<std::size_t> place = m_doc.placeSince(m_textObject, heads, std::size_t(offset));
    if (!place)
        return std::nullopt;
    return qsizetype(*place);
}

PaperCRDTResult<void> PaperCRDTStore::adopt(crdt::Document&& document)
{
    auto text = manuscriptObject(document);
    if (!text)
        return std::unexpected(text.error());
    // One open paper writes under one actor, whatever document it holds.
    if (auto result = document.setActor(m_localActor); !result)
        return std::unexpected(PaperCRDTFailure(result.error()));
    m_doc = std::move(document);
    m_textObject = *text;
    invalidateAnchorCache();
    return {};
}

QByteArray PaperCRDTStore::headsBytes() const
{
    return headsToBytes(m_doc.heads());
}

QByteArray PaperCRDTStore::headsToBytes(const std::vector<ChangeHash>& heads)
{
    std::vector<ChangeHash> sorted = heads;
    std::ranges::sort(sorted);
    QByteArray bytes;
    for (const ChangeHash& hash : sorted)
        append(bytes, hash.bytes);
    return bytes;
}

std::vector<ChangeHash> PaperCRDTStore::headsFromBytes(const QByteArray& bytes)
{
    constexpr qsizetype hashSize = sizeof(ChangeHash::bytes);
    if (bytes.size() % hashSize != 0)
        return {};
    std::vector<ChangeHash> heads(static_cast<std::size_t>(bytes.size() / hashSize));
    for (std::size_t i = 0; i < heads.size(); ++i)
        std::copy_n(bytesOf(bytes).subspan(i * hashSize, hashSize).begin(), hashSize, heads[i].bytes.begin());
    std::ranges::sort(heads);
    const auto duplicates = std::ranges::unique(heads);
    heads.erase(duplicates.begin(), duplicates.end());
    return heads;
}

} // namespace lumivarka
