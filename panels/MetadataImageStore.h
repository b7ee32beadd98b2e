#pragma once

// MetadataImageStore — where a metadata row keeps the image picked for a
// logo field, and how it finds the image a field's value names again. The
// paper's properties keep them among the paper's media; people's fields have
// no images, so their rows get no store and offer no picking.

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka {

class MetadataImageStore {
public:
    virtual ~MetadataImageStore() = default;

    // Keeps the bytes of a picked image (`extension` as the file name has it)
    // and returns the text the field stores to name them.
    virtual QString storeImage(const QByteArray& bytes, const QString& extension) = 0;
    // The bytes a stored value names, or none.
    virtual std::optional<QByteArray> imageBytes(const QString& value) const = 0;
};

} // namespace lumivarka
