#pragma once

// The Word export: a paper in, a complete .docx file out (see
// ExportInputs.h). Synchronous, on the caller's thread; it fails only when the
// package passes the limits of the ZIP format.

#include "export/docx/ZipArchiveWriter.h"
#include "export/pipeline/ExportInputs.h"

#include <QString>

namespace lumivarka::docx {

// Reads the manuscript, settings, media, host figures and today's date.
ExportResult exportWord(const ExportInputs& inputs);

// The failure's text: "The Word document couldn't be written: " and why.
QString wordExportFailureMessage(const ZipWriteError& error);

} // namespace lumivarka::docx
