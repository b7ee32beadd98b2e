#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

namespace lumivarka {

// SHA-256 for the digests a save takes of a paper's text (its Markdown's digest, the
// preview's signature): QCryptographicHash's own implementation spends a fifth of a long
// paper's save on them, libcrypto's, which uses the processor's SHA instructions, a
// tenth of that. The digests are the same.
class TextDigest {
public:
    TextDigest();
    ~TextDigest();
    TextDigest(const TextDigest&) = delete;
    TextDigest& operator=(const TextDigest&) = delete;

    void addData(QByteArrayView data);
    // The 32 bytes of the digest of everything added; once.
    QByteArray result();

    static QByteArray hash(QByteArrayView data);

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> m_context;
};

} // namespace lumivarka
