#pragma once

// The one record that travels between the app and every code engine, the
// web page's engines and the native workers alike: one JSON object with a
// required text "kind" and optional members, of which each kind uses a few.
// The kind stays free text; receivers classify it and ignore kinds they do
// not know.

#include "compute/ComputeEvent.h"
#include "model/HostFigure.h"
#include "model/PackageSpec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace lumivarka {

struct ComputeMessage {
    enum class Kind {
        warmUp,
        run,
        interrupt,
        install,
        reset,
        writeFile,
        ready,
        stdoutText,
        stderrText,
        value,
        plot,
        result,
        failed,
        installed,
        written,
        log,
        // What a web engine loads before a run can start, and how far it is.
        progress,
        unknown,
    };

    QString kind;
    std::optional<QString> id;
    std::optional<QString> language;
    std::optional<QString> code;
    std::optional<QString> repr;
    std::optional<QString> text;
    std::optional<QString> mime;
    std::optional<QString> data; // Base64
    std::optional<QList<PackageSpec>> packages;
    std::optional<QString> repos;
    std::optional<bool> ok;
    std::optional<QString> path;
    std::optional<QString> errorMessage;
    std::optional<QString> traceback;
    std::optional<QString> errorKind;
    std::optional<QString> hostContext;
    std::optional<HostFigure> figure;
    // For "writeFile": the data goes after what the file holds, rather than
    // replacing it; a large file travels as a first piece and appended ones.
    std::optional<bool> append;
    // For "writeFile", to engines that keep files in memory: where in the
    // file this piece goes, and the whole file's size (on its last piece:
    // where the file ends), so that its room is made once.
    std::optional<qint64> offset;
    std::optional<qint64> size;

    bool operator==(const ComputeMessage&) const = default;

    Kind classifiedKind() const;
    static QString kindText(Kind kind);

    // Absent members are left out, never written as null.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // Nothing when "kind" is missing or not text, or when another member is
    // present with the wrong type (null counts as absent). A figure that does
    // not read costs only the figure, with a line in the compute log. Unknown
    // members are ignored.
    static std::optional<ComputeMessage> fromJson(const QJsonObject& object);
    // The text must be one JSON object; a text that does not convert to UTF-8
    // without loss gives nothing.
    static std::optional<ComputeMessage> fromJsonText(const QString& text);
    static std::optional<ComputeMessage> fromJsonBytes(const QByteArray& bytes);
    // The body of a message from the web page: a map is read as an object, a
    // text as JSON text; anything else gives nothing.
    static std::optional<ComputeMessage> fromScriptMessageBody(const QVariant& body);

    // For "failed" messages: "cancelled" and "timeout" give their own cases;
    // anything else is an execution failure with the engine's text.
    ComputeError computeError() const;
    // What this reply means for the run `runID`; nothing unless the id is that
    // run's upper-case text exactly.
    std::optional<ComputeEvent> event(const QUuid& runID) const;
};

// The canonical 36-character upper-case text of a run or install id.
QString computeIdText(const QUuid& id);

} // namespace lumivarka
