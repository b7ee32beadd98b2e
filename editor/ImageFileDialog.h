#pragma once

// The file dialog that picks the picture of a figure, wherever a figure gets
// one (Insert menu, the @ panel, an empty figure, Replace Image…): one file,
// shown under a filter of every kind of picture a figure can be made of, and
// an accept button that names what choosing the file does ("Insert",
// "Replace").

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace lumivarka {

// "Images (*.png *.jpg …)", the suffixes of figureImageSuffixes().
QString figureImageNameFilter();

// A window-modal dialog on `parent`, not yet shown; the caller opens it.
QFileDialog* makeFigureImageDialog(QWidget* parent, const QString& acceptLabel);

// Runs that dialog to its end; the chosen file, none when cancelled (or when
// `parent` went away meanwhile).
std::optional<QString> chooseFigureImageFile(QWidget* parent, const QString& acceptLabel);

} // namespace lumivarka
