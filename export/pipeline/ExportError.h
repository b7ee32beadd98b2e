#pragma once

// Why an export made no file, in the words the export sheet shows: the whole
// sentence, naming the format and the cause ("The Word document couldn't be
// written: …"). A caller shows it as it is and offers no file.
//
// A plain value; any thread.

#include <QString>

namespace lumivarka {

struct ExportError {
    QString text;

    friend bool operator==(const ExportError&, const ExportError&) = default;
};

} // namespace lumivarka
