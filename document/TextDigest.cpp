/*
 * Computes SHA-256 through libcrypto's EVP interface: the constructor starts the digest, addData
 * feeds it piece by piece, and result closes it, so data must come before that call.
 */
#include "document/TextDigest.h"

#include <openssl/evp.h>

namespace lumivarka {

void TextDigest::FreeContext::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

TextDigest::TextDigest()
    : m_context(EVP_MD_CTX_new())
{
    Q_CHECK_PTR(m_context.get());
    EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
}

TextDigest::~TextDigest() = default;

void TextDigest::addData(QByteArrayView data)
{
    EVP_DigestUpdate(m_context.get(), data.data(), std::size_t(data.size()));
}

QByteArray TextDigest::result()
{
    // Room for the longest digest libcrypto knows; SHA-256 reports a length of 32, and truncate
    // cuts the rest.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
    digest.truncate(qsizetype(length));
    return digest;
}

QByteArray TextDigest::hash(QByteArrayView data)
{
    TextDigest digest;
    digest.addData(data);
    return digest.result();
}

} // namespace lumivarka
