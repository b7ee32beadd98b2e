#pragma once

// PaperClipboardPayload — the fragment that copying part of a manuscript puts
// on the clipboard, so that another editor window of the app can paste it
// without loss: the selection's Markdown and the bytes of every figure image
// it shows.
//
// On the clipboard the payload's JSON goes under the app's private type,
// fragmentMimeType(), beside the Markdown as plain text for every other
// program. JSON form: one object with "markdown" (a string) and "media" (an
// object mapping file names to the files' bytes in standard Base64 with
// padding); both members are always written and both are required when
// reading, other members are ignored.
//
// Pasting adds the fragment's images to the target paper. An image whose name
// the paper already uses for other bytes is added under a new name and the
// pasted Markdown is changed to name it, so that the paper's own picture and
// the pasted one both stay what they were. Main thread (it reads and writes
// styled text).

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;
class QTextDocument;

namespace lumivarka {

struct PaperClipboardPayload {
    QString markdown;
    QMap<QString, QByteArray> media; // file name -> bytes

    friend bool operator==(const PaperClipboardPayload&, const PaperClipboardPayload&) = default;

    QJsonObject toJson() const;
    // Nothing when a member is missing or of the wrong type, or an image's
    // Base64 does not decode.
    static std::optional<PaperClipboardPayload> fromJson(const QJsonValue& value);
    // Compact JSON text.
    QByteArray encoded() const;
    static std::optional<PaperClipboardPayload> decoded(const QByteArray& json);

    // The payload of the characters [from, to) of an editor's document: their
    // Markdown, and for each distinct image path in them the file name (its
    // last path component) with the bytes `paperMedia` holds under it; names
    // it holds nothing for are left out. Characters within one paragraph
    // are written as text alone, without the paragraph's list marker,
    // heading or quote.
    static PaperClipboardPayload fromSelection(
        const QTextDocument& document, int from, int to, const QMap<QString, QByteArray>& paperMedia);
};

// The private clipboard type of fragments.
QString fragmentMimeType();

// What copying puts on the clipboard: the payload's JSON under the private
// type and the Markdown as plain text.
std::unique_ptr<QMimeData> fragmentMimeData(const PaperClipboardPayload& payload);
// The payload on the clipboard; nothing when the private type is missing or
// does not decode, so that pasting falls back to rich or plain text.
std::optional<PaperClipboardPayload> fragmentFromMimeData(const QMimeData& data);

// What pasting a payload into a paper does to it.
struct FragmentPaste {
    // The Markdown to read and insert; it names renamed images by their new
    // names.
    QString markdown;
    // The images to add to the paper's media.
    QMap<QString, QByteArray> addedMedia;
    // Old name -> new name, for images the paper already had other bytes for.
    QMap<QString, QString> renamed;

    friend bool operator==(const FragmentPaste&, const FragmentPaste&) = default;
};

// Each image of the payload whose name is a safe file name (one that
// Supplement::safeFileName() leaves unchanged; others are dropped) is added
// when the paper has no file of that name, kept as it is when the paper's
// file has the same bytes, and added under the first free name "stem-2.ext",
// "stem-3.ext" ... when the paper's file of that name is another picture.
FragmentPaste preparePaste(const PaperClipboardPayload& payload, const QMap<QString, QByteArray>& paperMedia);

} // namespace lumivarka
