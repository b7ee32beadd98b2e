#pragma once

// Writes an export's payload where the user chose, so that a failure leaves
// whatever stood there before untouched: a single file goes through a
// temporary file in the same folder that replaces the old one only once it is
// complete; a folder is written whole beside its destination and then takes
// the old folder's place. Any thread; one write per destination at a time.

#include "export/pipeline/ExportPayload.h"

#include <QString>

#include <expected>

namespace lumivarka::exportDestination {

struct WriteFailure {
    ExportWriteError reason = ExportWriteError::cannotWriteFile;
    // "“Paper.pdf” couldn't be saved. A file of the export could not be written."
    QString text;

    friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
};

std::expected<void, WriteFailure> write(const ExportPayload& payload, const QString& destination);

} // namespace lumivarka::exportDestination
