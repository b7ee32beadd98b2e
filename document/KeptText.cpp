#include "document/KeptText.h"

#include <QAnyStringView>
#include <QUtf8StringView>

namespace lumivarka {

QString KeptText::text() const
{
    return m_isUtf8 ? QString::fromUtf8(m_utf8) : m_text;
}

void KeptText::follow(const QString& manuscript, const KeptText* alike)
{
    if (m_isUtf8 || m_text.isEmpty() || m_text.constData() == manuscript.constData())
        return;
    if (!QStringView(m_text).isValidUtf16())
        return;
    if (alike != nullptr && alike->m_isUtf8 && *alike == m_text) {
        m_utf8 = alike->m_utf8;
    } else {
        // Encoded with room for three bytes a character; only what it needs is kept.
        m_utf8 = m_text.toUtf8();
        m_utf8.squeeze();
    }
    m_text = QString();
    m_isUtf8 = true;
}

bool operator==(const KeptText& kept, const QString& text)
{
    if (!kept.m_isUtf8)
        return kept.m_text == text;
    return QAnyStringView::equal(QUtf8StringView(kept.m_utf8), QStringView(text));
}

} // namespace lumivarka
