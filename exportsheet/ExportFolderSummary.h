#pragma once

// ExportFolderSummary — above the preview of a folder export, what the folder
// will hold: "Saves a folder · N files", then its top-level files one by one
// (the previewed file first and marked) and each sub-folder as one line with
// the number of files in it. Main thread only; entries() is pure.

#include <QString>
#include <QStringList>
#include <QWidget>

namespace lumivarka {

class ExportFolderSummary final : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString name; // a top-level file's path, or a folder's name and "/"
        bool isFolder = false;
        int count = 1;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Files: the primary file first, then in file-browser order (case
    // ignored, digit runs by value); folders after them, by plain comparison.
    static QList<Entry> entries(const QStringList& paths, const QString& primaryFile);
    static QString heading(const QStringList& paths);

    ExportFolderSummary(const QStringList& paths, const QString& primaryFile, QWidget* parent = nullptr);
};

} // namespace lumivarka
