// The save's digests of a paper's text must stay what they were when the package was
// written: another copy of the program, and the preview helper, compare them with digests
// of their own making.

#include "document/TextDigest.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace lumivarka;

namespace {

QByteArray bytesOfLength(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    quint32 state = 12'345;
    for (char& byte : bytes) {
        state = state * 1'664'525u + 1'013'904'223u;
        byte = char(state >> 24);
    }
    return bytes;
}

TEST(TextDigestTest, DigestsAsSha256WholeOrInPieces)
{
    // Around the 64-byte blocks and the 55/56 bytes where the length no longer fits the
    // last block, and a long text.
    for (const qsizetype length : {0, 1, 3, 55, 56, 63, 64, 65, 127, 128, 1'000'003}) {
        SCOPED_TRACE(length);
        const QByteArray bytes = bytesOfLength(length);
        const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        EXPECT_EQ(TextDigest::hash(bytes), expected);
        for (const qsizetype piece : {1, 7, 64, 1000}) {
            TextDigest digest;
            for (qsizetype at = 0; at < length; at += piece)
                digest.addData(QByteArrayView(bytes).sliced(at, std::min(piece, length - at)));
            EXPECT_EQ(digest.result(), expected) << "in pieces of " << piece;
        }
    }
    EXPECT_EQ(TextDigest::hash("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
