#pragma once

// Recognising a public identifier of a work (DOI, PubMed id, arXiv id, ISBN)
// in whatever the user pastes: a bare identifier, a sentence holding one, or a
// link carrying one. Pure value code, callable from any thread.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

class ReferenceIdentifier {
public:
    enum class Kind { doi, pubmed, arxiv, isbn };

    static ReferenceIdentifier doi(const QString& value) { return {Kind::doi, value}; }
    static ReferenceIdentifier pubmed(const QString& value) { return {Kind::pubmed, value}; }
    static ReferenceIdentifier arxiv(const QString& value) { return {Kind::arxiv, value}; }
    static ReferenceIdentifier isbn(const QString& value) { return {Kind::isbn, value}; }

    Kind kind() const { return m_kind; }
    // The DOI as found (case kept), the PubMed digits, the arXiv id in lower
    // case without version, or the normalised, checksum-valid ISBN.
    const QString& value() const { return m_value; }

    // How messages name it: the DOI alone, "PMID 123", "arXiv:2101.12345",
    // "ISBN 9783161484100".
    QString displayText() const;

    // The first identifier the text yields, trying in turn: a DOI anywhere, an
    // arXiv id after "arXiv" or in an arXiv link, a PubMed id after "PMID" or
    // in a PubMed link, an ISBN after "ISBN", then the whole text as a bare
    // new-style arXiv id, ISBN or PubMed id (5 to 9 digits).
    static std::optional<ReferenceIdentifier> detect(QStringView text);

    // The digits and "X" of the upper-cased text when they form a valid
    // ISBN-10 or ISBN-13.
    static std::optional<QString> normalizedISBN(QStringView text);
    static bool isValidISBN10(QStringView candidate);
    static bool isValidISBN13(QStringView candidate);

    bool operator==(const ReferenceIdentifier&) const = default;

private:
    ReferenceIdentifier(Kind kind, QString value)
        : m_kind(kind)
        , m_value(std::move(value))
    {
    }

    Kind m_kind;
    QString m_value;
};

} // namespace lumivarka
