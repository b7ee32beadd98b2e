#include "richtext/AttachmentRegistry.h"

#include "richtext/TextAttributes.h"

#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

AttachmentRegistry::AttachmentRegistry(QTextDocument* document)
    : QObject(document)
{
}

AttachmentRegistry& AttachmentRegistry::of(QTextDocument& document)
{
    if (AttachmentRegistry* existing = find(&document))
        return *existing;
    return *new AttachmentRegistry(&document);
}

AttachmentRegistry* AttachmentRegistry::find(const QTextDocument* document)
{
    if (document == nullptr)
        return nullptr;
    return document->findChild<AttachmentRegistry*>(QString(), Qt::FindDirectChildrenOnly);
}

AttachmentID AttachmentRegistry::add(std::shared_ptr<TextAttachment> attachment)
{
    m_attachments.push_back(std::move(attachment));
    return AttachmentID(m_attachments.size());
}

void AttachmentRegistry::reserve(qsizetype count)
{
    // Geometric, as a document takes texts of a few chips again and again.
    const std::size_t needed = m_attachments.size() + std::size_t(std::max<qsizetype>(count, 0));
    if (needed > m_attachments.capacity())
        m_attachments.reserve(std::max(needed, 2 * m_attachments.capacity()));
}

std::shared_ptr<TextAttachment> AttachmentRegistry::attachment(AttachmentID id) const
{
    if (id < 1 || std::size_t(id) > m_attachments.size())
        return nullptr;
    return m_attachments[std::size_t(id) - 1];
}

std::shared_ptr<TextAttachment> AttachmentRegistry::attachment(const QTextFormat& format) const
{
    const std::optional<AttachmentID> id = attachmentID(format);
    if (!id)
        return nullptr;
    return attachment(*id);
}

TextAttachment* AttachmentRegistry::attachmentPointer(const QTextFormat& format) const
{
    const std::optional<AttachmentID> id = attachmentID(format);
    if (!id || *id < 1 || std::size_t(*id) > m_attachments.size())
        return nullptr;
    return m_attachments[std::size_t(*id) - 1].get();
}

QTextCharFormat attachmentCharFormat(AttachmentKind kind, AttachmentID id)
{
    QTextCharFormat format;
    format.setObjectType(objectType(kind));
    format.setProperty(attachmentIDProperty, id);
    return format;
}

std::optional<AttachmentID> attachmentID(const QTextFormat& format)
{
    const QVariant value = format.property(attachmentIDProperty);
    if (value.metaType().id() != QMetaType::Int)
        return std::nullopt;
    return value.toInt();
}

} // namespace lumivarka
