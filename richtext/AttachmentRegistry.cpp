#include "richtext/AttachmentRegistry.h"

#include "richtext/TextAttributes.h"

#include <QTextDocument>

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
    const AttachmentID id = m_nextID++;
    m_attachments.insert(id, std::move(attachment));
    return id;
}

void AttachmentRegistry::reserve(qsizetype count)
{
    m_attachments.reserve(m_attachments.size() + count);
}

std::shared_ptr<TextAttachment> AttachmentRegistry::attachment(AttachmentID id) const
{
    return m_attachments.value(id);
}

std::shared_ptr<TextAttachment> AttachmentRegistry::attachment(const QTextFormat& format) const
{
    const std::optional<AttachmentID> id = attachmentID(format);
    if (!id)
        return nullptr;
    return attachment(*id);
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
