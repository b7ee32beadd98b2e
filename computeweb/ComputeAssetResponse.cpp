/*
 * Finds a response's header field by name and picks a MIME type from a file name's extension.
 */
#include "computeweb/ComputeAssetResponse.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace lumivarka {

QByteArray ComputeAssetResponse::header(const QByteArray& name) const
{
    // Field names match in either case. The first match wins, and a field that is absent reads as
    // an empty value.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString computeMimeType(const QString& name)
{
    static const QHash<QString, QString> types{
        {u"html"_s, u"text/html; charset=utf-8"_s},
        {u"htm"_s, u"text/html; charset=utf-8"_s},
        {u"js"_s, u"text/javascript; charset=utf-8"_s},
        {u"mjs"_s, u"text/javascript; charset=utf-8"_s},
        {u"json"_s, u"application/json; charset=utf-8"_s},
        {u"map"_s, u"application/json; charset=utf-8"_s},
        {u"wasm"_s, u"application/wasm"_s},
        {u"css"_s, u"text/css; charset=utf-8"_s},
        {u"png"_s, u"image/png"_s},
        {u"svg"_s, u"image/svg+xml"_s},
        {u"ico"_s, u"image/x-icon"_s},
        {u"txt"_s, u"text/plain; charset=utf-8"_s},
    };
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder, not to an extension: "a.b/c" has its dot at
    // 1 and its slash at 3, so it gets the generic type, as does a name without a dot.
    if (dot < 0 || dot < slash)
        return u"application/octet-stream"_s;
    return types.value(name.mid(dot + 1).toLower(), u"application/octet-stream"_s);
}

} // namespace lumivarka
