#pragma once

// The per-export collector of a DOCX package: the main document's
// relationships, the media files, the numbering instances of ordered lists
// and the running drawing id. One package serves one export: the renderer
// registers into it while it writes the body, then writeWordPackage() packs
// every part through the ZIP writer.

#include "export/docx/WordPageSetup.h"
#include "export/docx/WordPicture.h"
#include "export/docx/ZipArchiveWriter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace lumivarka::docx {

struct WordRelationship {
    QString id; // "rId" and a number, in order of registration
    QString type; // the full relationship type URI
    QString target;
    bool isExternal = false;
};

struct OrderedList {
    int start = 1;
    int level = 0;
};

class WordPackage {
public:
    struct Parts {
        QString body; // the body's content without its final section properties
        QString styles;
        std::optional<QString> header;
        std::optional<QString> footer;
        WordProperties properties;
    };

    // `type` is a relationship type word: "styles", "image", "hyperlink", ...
    QString addRelationship(const QString& type, const QString& target, bool isExternal);
    // One media file and one relationship per distinct byte content.
    QString pictureRelationshipID(const WordPicture& picture);

    // Adds the package's own relationships, then writes every part. Called once.
    std::expected<QByteArray, ZipWriteError> write(const Parts& parts, const WordPageSetup& setup);

    const QList<WordRelationship>& relationships() const { return m_relationships; }
    const QList<std::pair<QString, QByteArray>>& mediaFiles() const { return m_mediaFiles; }

    // Read and changed by the renderer directly.
    QHash<QString, QString> hyperlinkIDs; // target -> relationship id
    QList<OrderedList> orderedLists; // list i uses numbering instance 2 + i
    int nextDrawingID = 1;

    static QString contentTypesXML(bool hasHeader, bool hasFooter);
    static QString packageRelationshipsXML();
    static QString corePropertiesXML(const WordProperties& properties);
    static QString appPropertiesXML();
    static QString settingsXML();
    QString numberingXML() const;
    QString documentRelationshipsXML() const;

private:
    QList<WordRelationship> m_relationships;
    QList<std::pair<QString, QByteArray>> m_mediaFiles;
    QHash<QByteArray, QString> m_pictureIDs;
};

} // namespace lumivarka::docx
