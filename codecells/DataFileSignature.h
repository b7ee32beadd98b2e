#pragma once

// The size and modification time by which a data file counts as unchanged
// since it was last hashed or sent to a runtime, so that an unchanged file is
// neither read nor sent again.

#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace lumivarka {

struct DataFileSignature {
    qint64 size = 0;
    QDateTime modified;

    bool operator==(const DataFileSignature&) const = default;
};

// Nothing when the file is not there or its size or date cannot be read.
std::optional<DataFileSignature> dataFileSignature(const QString& path);

// `languageRaw`, a line feed and `name`: the key the staging and hashing
// records of one data file share.
QString dataSourceKey(const QString& languageRaw, const QString& name);

// The language a stored source belongs to: "r", "latex", and Python for
// any other text.
ComputeLanguage dataSourceLanguage(const DataSourceRef& source);

// A data or script file's name becomes a path inside the runtime ("/data/"
// and the name), so only a single path component is taken: not empty, not
// "." or "..", no "/" or "\", no control character. A paper received from
// someone else may hold any text here.
bool isDataSourceName(const QString& name);

} // namespace lumivarka
