/*
 * Converts compute messages to and from JSON, and turns an engine's message into the event or
 * error that a run reports. Bytes, text and script values all end in fromJson(), which reads
 * members through Reader and drops the whole message when one has the wrong type, except for a bad
 * figure. The kind is kept as text, so a message of an unknown kind still parses; event()
 * classifies it later and ignores what does not belong to its run.
 */
#include "compute/ComputeMessage.h"

#include "compute/ComputeLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Read in both directions, by classifiedKind() and kindText(), so the two cannot disagree. The
// texts are what travels in the JSON, and some differ from the enumerator, such as "stdout" for
// stdoutText. Kind::unknown has no row, so kindText() gives an empty string for it. The array size
// has to grow with a new row.
constexpr std::array<std::pair<ComputeMessage::Kind, QStringView>, 17> kindTexts{{
    {ComputeMessage::Kind::warmUp, u"warmUp"},
    {ComputeMessage::Kind::run, u"run"},
    {ComputeMessage::Kind::interrupt, u"interrupt"},
    {ComputeMessage::Kind::install, u"install"},
    {ComputeMessage::Kind::reset, u"reset"},
    {ComputeMessage::Kind::writeFile, u"writeFile"},
    {ComputeMessage::Kind::ready, u"ready"},
    {ComputeMessage::Kind::stdoutText, u"stdout"},
    {ComputeMessage::Kind::stderrText, u"stderr"},
    {ComputeMessage::Kind::value, u"value"},
    {ComputeMessage::Kind::plot, u"plot"},
    {ComputeMessage::Kind::result, u"result"},
    {ComputeMessage::Kind::failed, u"failed"},
    {ComputeMessage::Kind::installed, u"installed"},
    {ComputeMessage::Kind::written, u"written"},
    {ComputeMessage::Kind::log, u"log"},
    {ComputeMessage::Kind::progress, u"progress"},
}};

// A member read with its type checked: absent and null give an empty
// optional, a wrong type fails the whole message.
struct Reader {
    // Held by reference, so the object must outlive the reader.
    const QJsonObject& object;
    // Goes from true to false and never back, so a single test after all the reads covers every
    // member.
    bool valid = true;

    const QJsonValue member(const QString& key) const { return object.value(key); }

    // Absent and null give nothing; a value `isType` refuses fails the
    // message.
    template <typename IsType, typename Convert>
    auto typed(const QString& key, IsType isType, Convert convert) -> std::optional<decltype(convert(QJsonValue()))>
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!isType(value)) {
            valid = false;
            return std::nullopt;
        }
        return convert(value);
    }

    std::optional<QString> text(const QString& key)
    {
        return typed(
            key, [](const QJsonValue& value) { return value.isString(); },
            [](const QJsonValue& value) { return value.toString(); });
    }

    std::optional<bool> flag(const QString& key)
    {
        return typed(
            key, [](const QJsonValue& value) { return value.isBool(); },
            [](const QJsonValue& value) { return value.toBool(); });
    }

    // A whole number of bytes, exact in a JSON number.
    std::optional<qint64> count(const QString& key)
    {
        return typed(
            key,
            [](const QJsonValue& value) {
                // A value that is not a number becomes -1. The upper bound is 2^53, up to which a
                // double holds every whole number exactly; testing it first also keeps the cast to
                // qint64 in range. The cast drops fractions, so 1.5 turns into 1, differs from the
                // original and is refused, while 3.0 passes.
                const double number = value.toDouble(-1);
                return value.isDouble() && number >= 0 && number <= 9007199254740992.0
                    && number == static_cast<double>(static_cast<qint64>(number));
            },
            [](const QJsonValue& value) { return static_cast<qint64>(value.toDouble()); });
    }

    // An empty array gives an empty list, which is not the same as no list. One bad item fails the
    // whole message, so a shortened list is never returned.
    std::optional<QList<PackageSpec>> packages(const QString& key)
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isArray()) {
            valid = false;
            return std::nullopt;
        }
        QList<PackageSpec> specs;
        for (const QJsonValue& item : value.toArray()) {
            // toObject() gives an empty object for an item of another type, so both reads can come
            // before the isObject() test.
            const QJsonValue name = item.toObject().value(u"name"_s);
            const QJsonValue version = item.toObject().value(u"version"_s);
            if (!item.isObject() || !name.isString()
                || !(version.isUndefined() || version.isNull() || version.isString())) {
                valid = false;
                return std::nullopt;
            }
            specs.append(PackageSpec{.name = name.toString(),
                .version = version.isString() ? std::optional<QString>(version.toString()) : std::nullopt});
        }
        return specs;
    }
};

// Only a missing value is left out; an empty string is still written.
void writeText(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

// event() compares ids as text, so an engine has to send back exactly this upper-case form without
// braces; the same id in lower case would not match.
QString computeIdText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The comparison is exact, including case.
ComputeMessage::Kind ComputeMessage::classifiedKind() const
{
    for (const auto& [candidate, name] : kindTexts)
        if (kind == name)
            return candidate;
    return Kind::unknown;
}

QString ComputeMessage::kindText(Kind value)
{
    for (const auto& [candidate, name] : kindTexts)
        if (candidate == value)
            return name.toString();
    return {};
}

QJsonObject ComputeMessage::toJson() const
{
    QJsonObject object{{u"kind"_s, kind}};
    writeText(object, u"id"_s, id);
    writeText(object, u"language"_s, language);
    writeText(object, u"code"_s, code);
    writeText(object, u"repr"_s, repr);
    writeText(object, u"text"_s, text);
    writeText(object, u"mime"_s, mime);
    writeText(object, u"data"_s, data);
    if (packages) {
        QJsonArray list;
        for (const PackageSpec& spec : *packages) {
            QJsonObject item{{u"name"_s, spec.name}};
            if (spec.version)
                item.insert(u"version"_s, *spec.version);
            list.append(item);
        }
        object.insert(u"packages"_s, list);
    }
    writeText(object, u"repos"_s, repos);
    // This tests presence, not the flag itself, so a false is written too.
    if (ok)
        object.insert(u"ok"_s, *ok);
    writeText(object, u"path"_s, path);
    writeText(object, u"errorMessage"_s, errorMessage);
    writeText(object, u"traceback"_s, traceback);
    writeText(object, u"errorKind"_s, errorKind);
    writeText(object, u"hostContext"_s, hostContext);
    if (figure)
        object.insert(u"figure"_s, figure->toJson());
    if (append)
        object.insert(u"append"_s, *append);
    // JSON numbers are read as doubles here, and count() takes them back exactly up to 2^53.
    if (offset)
        object.insert(u"offset"_s, static_cast<double>(*offset));
    if (size)
        object.insert(u"size"_s, static_cast<double>(*size));
    writeText(object, u"url"_s, url);
    return object;
}

QByteArray ComputeMessage::toJsonText() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<ComputeMessage> ComputeMessage::fromJson(const QJsonObject& object)
{
    // The kind is the one member a message cannot do without.
    const QJsonValue kindValue = object.value(u"kind"_s);
    if (!kindValue.isString())
        return std::nullopt;
    Reader read{object};
    ComputeMessage message{
        .kind = kindValue.toString(),
        .id = read.text(u"id"_s),
        .language = read.text(u"language"_s),
        .code = read.text(u"code"_s),
        .repr = read.text(u"repr"_s),
        .text = read.text(u"text"_s),
        .mime = read.text(u"mime"_s),
        .data = read.text(u"data"_s),
        .packages = read.packages(u"packages"_s),
        .repos = read.text(u"repos"_s),
        .ok = read.flag(u"ok"_s),
        .path = read.text(u"path"_s),
        .errorMessage = read.text(u"errorMessage"_s),
        .traceback = read.text(u"traceback"_s),
        .errorKind = read.text(u"errorKind"_s),
        .hostContext = read.text(u"hostContext"_s),
        .append = read.flag(u"append"_s),
        .offset = read.count(u"offset"_s),
        .size = read.count(u"size"_s),
        .url = read.text(u"url"_s),
    };
    // Tested only after all the members above were read, since Reader notes a wrong type and
    // carries on.
    if (!read.valid)
        return std::nullopt;
    // The figure is read outside Reader, so a malformed one does not make the message invalid.
    const QJsonValue figureValue = object.value(u"figure"_s);
    if (!figureValue.isUndefined() && !figureValue.isNull()) {
        message.figure = HostFigure::fromJson(figureValue);
        // The plot's image is still worth showing without its design copy.
        if (!message.figure)
            qCWarning(lcCompute).noquote() << u"[Lumivarka compute] ignored a malformed figure entry: %1"_s.arg(
                u"the figure needs a text \"id\", an object of texts \"files\" and numbers \"width_mm\" and \"height_mm\""_s);
    }
    return message;
}

std::optional<ComputeMessage> ComputeMessage::fromJsonBytes(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is an array is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

std::optional<ComputeMessage> ComputeMessage::fromJsonText(const QString& text)
{
    // toUtf8() would put replacement characters in place of lone surrogates and so change the
    // content unnoticed; such text is refused instead.
    if (!text.isValidUtf16())
        return std::nullopt;
    return fromJsonBytes(text.toUtf8());
}

// The body may arrive as a variant map, a JSON object or JSON text; a value of another type gives
// nothing.
std::optional<ComputeMessage> ComputeMessage::fromScriptMessageBody(const QVariant& body)
{
    if (body.typeId() == QMetaType::QVariantMap)
        return fromJson(QJsonObject::fromVariantMap(body.toMap()));
    if (body.typeId() == QMetaType::QJsonObject)
        return fromJson(body.toJsonObject());
    if (body.typeId() == QMetaType::QString)
        return fromJsonText(body.toString());
    return std::nullopt;
}

// A missing or unfamiliar errorKind counts as an execution failure. The traceback is passed on
// even when the fallback text replaces a blank message.
ComputeError ComputeMessage::computeError() const
{
    if (errorKind == u"cancelled"_s)
        return ComputeError::cancelled();
    if (errorKind == u"timeout"_s)
        return ComputeError::timeout();
    // An empty or blank message would show the writer a failure with nothing
    // to read.
    const bool blank = !errorMessage || errorMessage->trimmed().isEmpty();
    return ComputeError::execution(blank ? u"Execution failed."_s : *errorMessage, traceback);
}

// Nothing is returned for a message without an id, with another run's id, or with no content to
// show, so a caller cannot take an empty result as the end of the run.
std::optional<ComputeEvent> ComputeMessage::event(const QUuid& runID) const
{
    if (!id || *id != computeIdText(runID))
        return std::nullopt;
    switch (classifiedKind()) {
    case Kind::stdoutText:
        return ComputeEvent::stdoutText(text.value_or(QString()));
    case Kind::stderrText:
        return ComputeEvent::stderrText(text.value_or(QString()));
    case Kind::progress:
        return ComputeEvent::progress(text.value_or(QString()));
    case Kind::value:
        // An empty value produces no event, unlike stdout and stderr, where a missing text still
        // gives an event with empty text.
        if (!repr || repr->isEmpty())
            return std::nullopt;
        return ComputeEvent::value(*repr);
    case Kind::plot: {
        if (!data)
            return std::nullopt;
        // Characters outside the alphabet are skipped, as engines may wrap
        // long payloads.
        QByteArray alphabetOnly;
        // The ASCII test is needed because isLetterOrNumber() also accepts letters such as "é",
        // which would not survive the cast to char. A payload "QUJD", line break, "REVG" becomes
        // "QUJDREVG" and decodes to "ABCDEF".
        for (const QChar c : *data)
            if (c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'/' || c == u'='))
                alphabetOnly.append(char(c.unicode()));
        const auto decoded = QByteArray::fromBase64Encoding(
            alphabetOnly, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // Data made up only of skipped characters is refused, but empty data passes and gives a
        // plot without bytes. The length must be a multiple of four, so a payload cut off at
        // "QUJDR", five characters, is refused too.
        if ((alphabetOnly.isEmpty() && !data->isEmpty()) || alphabetOnly.size() % 4 != 0
            || decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            return std::nullopt;
        // An image without a stated type is taken as PNG.
        return ComputeEvent::plotted(
            ComputePlot{.data = decoded.decoded, .mime = mime.value_or(u"image/png"_s), .figure = figure});
    }
    case Kind::result:
        return ComputeEvent::done();
    case Kind::failed:
        return ComputeEvent::failed(computeError());
    // Kinds such as ready, installed, written and log are not output of a run, so they give no
    // event even when the id matches.
    default:
        break;
    }
    return std::nullopt;
}

} // namespace lumivarka
