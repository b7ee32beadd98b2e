/*
 * Turns the text of a brand file into a BrandDefinition and suggests an editor typeface for a font
 * family. fromYaml() refuses a text by size, then by anchors and aliases, then by YAML syntax and
 * top-level shape; after that nothing can fail, and each section is read by helpers that answer a
 * missing or odd value with nothing. The helpers hand around pointers into the loaded YAML tree,
 * where null means absent, so lookups can be chained without checks in between. Colours, logos and
 * fonts each have their own small resolver, and the list of referenced files is gathered in a
 * separate pass.
 */
#include "brands/BrandDefinition.h"

#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "yaml/Value.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using yaml::Value;

// The longest chain of palette names followed from one colour value; it also
// ends cycles.
constexpr int maximumColorDepth = 7;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A scalar that YAML reads as a string, trimmed; none when empty.
std::optional<QString> textValue(const Value* value)
{
    // The YAML type counts, not the look of the text: an unquoted 112233 is a number and gives
    // nothing, while "112233" in quotes is a string and can become #112233.
    if (!value || !value->isString())
        return std::nullopt;
    QString text = unicode::trimmingWhitespaceAndNewlines(fromUtf8(value->text()));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A mapping all of whose keys are strings; anything else reads as empty.
const Value* mappingOf(const Value* value)
{
    // One key that is not a string, such as a plain 1, makes the whole mapping read as absent, not
    // just that pair.
    return value && value->hasTextKeys() ? value : nullptr;
}

// Null in gives null out, which is what lets fromYaml() write member(mappingOf(member(root,
// "meta")), "name") without testing each level.
const Value* member(const Value* mapping, std::string_view key)
{
    return mapping ? mapping->find(key) : nullptr;
}

// Both token kinds are looked for in the raw text, quoted scalars included,
// exactly as people write them; only a text holding both is refused.
bool usesAnchorsAndAliases(const QString& text)
{
    // The sign must stand at a line start or after white space or YAML punctuation, and a name
    // must follow at once, so "R&D" and "a & b" do not count as anchors.
    static const QRegularExpression anchor(
        uR"((?m)(?:^|[\s\[{,:?-])&[^\s\[\]{},]+)"_s, QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression alias(
        uR"((?m)(?:^|[\s\[{,:?-])\*[^\s\[\]{},]+)"_s, QRegularExpression::UseUnicodePropertiesOption);
    return anchor.match(text).hasMatch() && alias.match(text).hasMatch();
}

// Follows palette names until a text reads as a colour. With primary "brand", palette brand: blue
// and blue: "#03f", depth 0 sees "brand", depth 1 "blue" and depth 2 gives "#0033FF". A cycle such
// as a: b, b: a runs until the depth passes the maximum and gives none.
std::optional<QString> resolveBrandColor(const Value* value, const Value* palette, int depth)
{
    const std::optional<QString> text = textValue(value);
    if (!text || depth > maximumColorDepth)
        return std::nullopt;
    // The colour reading comes before the palette lookup, so a palette entry called "bad" cannot
    // be reached by name: the text already means #BBAADD.
    if (std::optional<QString> hex = normalizedBrandHex(*text))
        return hex;
    const Value* entry = member(palette, text->toStdString());
    if (!entry)
        return std::nullopt;
    return resolveBrandColor(entry, palette, depth + 1);
}

// Lists the three leading roles first and then the palette in file order, each colour value once.
// The first name wins: with primary: blue and palette blue: "#0033FF" the list holds a single
// entry named "primary".
QList<BrandDefinition::NamedColor> brandColors(const Value* color)
{
    const Value* palette = mappingOf(member(color, "palette"));
    struct Candidate {
        QString name;
        const Value* value;
    };
    QList<Candidate> candidates{
        {u"primary"_s, member(color, "primary")},
        {u"secondary"_s, member(color, "secondary")},
        {u"tertiary"_s, member(color, "tertiary")},
    };
    if (palette) {
        for (const yaml::ValuePair& pair : palette->pairs())
            candidates.append({fromUtf8(pair.key.text()), &pair.value});
    }
    QList<BrandDefinition::NamedColor> colors;
    for (const Candidate& candidate : candidates) {
        // Candidates that lead to no colour are dropped here, so every listed entry has a
        // normalized hex and the comparison below can be a plain one.
        const std::optional<QString> hex = resolveBrandColor(candidate.value, palette, 0);
        if (!hex)
            continue;
        const bool taken
            = std::ranges::any_of(colors, [&hex](const BrandDefinition::NamedColor& kept) { return kept.hex == *hex; });
        if (!taken)
            colors.append({candidate.name, *hex});
    }
    return colors;
}

std::optional<QString> brandFamily(const Value* value)
{
    // A family is written either as plain text or as a mapping with a `family` key; other keys of
    // the mapping are not looked at.
    if (value && value->isMapping())
        return textValue(member(mappingOf(value), "family"));
    return textValue(value);
}

// A path from a list item or an image: a mapping's `path`, else the value as text.
std::optional<QString> pathOf(const Value& item)
{
    if (item.isMapping())
        return textValue(member(mappingOf(&item), "path"));
    return textValue(&item);
}

QStringList fontFiles(const Value* font)
{
    QStringList files;
    const Value* list = member(font, "files");
    if (!list || !list->isList())
        return files;
    // Items without a usable path are skipped and the others keep their order.
    for (const Value& item : list->items()) {
        if (std::optional<QString> path = pathOf(item))
            files.append(*path);
    }
    return files;
}

QList<BrandDefinition::FontSource> readFontSources(const Value* fonts)
{
    QList<BrandDefinition::FontSource> sources;
    if (!fonts || !fonts->isList())
        return sources;
    for (const Value& item : fonts->items()) {
        const Value* font = mappingOf(&item);
        if (!font)
            continue;
        const std::optional<QString> family = textValue(member(font, "family"));
        if (!family)
            continue;
        QStringList files = fontFiles(font);
        // Without a `source` the files decide: a font that lists at least one usable path counts
        // as "file", otherwise as "system". A written source is only lower-cased, so "Google"
        // becomes "google".
        QString source = textValue(member(font, "source")).value_or(files.isEmpty() ? u"system"_s : u"file"_s);
        sources.append({*family, source.toLower(), std::move(files)});
    }
    return sources;
}

// A logo value: a mapping's `path`; or a text naming an image of `images`
// (followed once), else the text itself as a path.
std::optional<QString> logoImagePath(const Value* value, const Value* images)
{
    if (!value)
        return std::nullopt;
    if (value->isMapping())
        return textValue(member(mappingOf(value), "path"));
    const std::optional<QString> text = textValue(value);
    if (!text)
        return std::nullopt;
    // An entry found under that name settles the matter: if it has no usable path the result is
    // none, and the name is not tried as a path. The path found is not looked up in `images`
    // again.
    if (const Value* image = member(images, text->toStdString()))
        return pathOf(*image);
    return text;
}

struct LogoPaths {
    std::optional<QString> logo;
    std::optional<QString> dark;
};

LogoPaths logoPaths(const Value* logo)
{
    const Value* images = mappingOf(member(logo, "images"));
    // The order is the preference: the first size that yields a usable path wins, and light and
    // dark are taken from the same size, never mixed across sizes.
    for (const std::string_view size : {"medium", "large", "small"}) {
        const Value* value = member(logo, size);
        if (!value)
            continue;
        if (value->isMapping()) {
            const Value* variants = mappingOf(value);
            const std::optional<QString> light = logoImagePath(member(variants, "light"), images);
            const std::optional<QString> dark = logoImagePath(member(variants, "dark"), images);
            if (light)
                return {light, dark};
            // A dark variant alone takes the place of the main logo, so {dark: d.png} gives logo
            // d.png and no dark logo.
            if (dark)
                return {dark, std::nullopt};
            // A mapping with neither variant usable does not end the search; the next size is
            // tried.
            continue;
        }
        if (std::optional<QString> path = logoImagePath(value, images))
            return {path, std::nullopt};
    }
    return {};
}

// Unlike logoPaths(), this visits every size and every entry of `images`, used or not, because it
// answers which files belong to the brand and not which one is shown. A file reached both through
// `images` and through a size is listed twice.
QStringList collectReferencedFiles(const Value* fonts, const Value* logo)
{
    QStringList files;
    if (fonts && fonts->isList()) {
        for (const Value& item : fonts->items()) {
            const Value* font = mappingOf(&item);
            if (!font)
                continue;
            // Compared as written: "File" or "google" fonts are not the brand's own files.
            const std::optional<QString> source = textValue(member(font, "source"));
            if (!source || *source == u"file")
                files.append(fontFiles(font));
        }
    }
    const Value* images = mappingOf(member(logo, "images"));
    if (images) {
        for (const yaml::ValuePair& pair : images->pairs()) {
            if (std::optional<QString> path = pathOf(pair.value))
                files.append(*path);
        }
    }
    for (const std::string_view size : {"small", "medium", "large"}) {
        const Value* value = member(logo, size);
        if (!value)
            continue;
        if (value->isMapping()) {
            const Value* variants = mappingOf(value);
            for (const std::string_view variant : {"light", "dark"}) {
                if (std::optional<QString> path = logoImagePath(member(variants, variant), images))
                    files.append(*path);
            }
        } else if (std::optional<QString> path = logoImagePath(value, images)) {
            files.append(*path);
        }
    }
    return files;
}

// Matches without regard to case by lower-casing the text first, so this works for enums whose raw
// values are lower case.
template <typename Enum>
std::optional<Enum> designValue(const Value* designs, std::string_view key)
{
    const std::optional<QString> text = textValue(member(designs, key));
    if (!text)
        return std::nullopt;
    return enumFromRawValue<Enum>(text->toLower());
}

std::optional<HTMLExportTheme> htmlThemeValue(const Value* designs)
{
    const std::optional<QString> text = textValue(member(designs, "html"));
    // "article" is the file's word for the standard theme. designName() in BrandDraft.cpp writes
    // the same word, so the two have to change together.
    if (text && text->toLower() == u"article")
        return HTMLExportTheme::standard;
    return designValue<HTMLExportTheme>(designs, "html");
}

bool containsAny(const QString& text, std::initializer_list<QStringView> words)
{
    // The search is case-sensitive and matches inside words, so the text must already be
    // lower-cased, as the caller does.
    return std::ranges::any_of(words, [&text](QStringView word) { return text.contains(word); });
}

} // namespace

QString BrandParseError::errorDescription() const
{
    switch (kind) {
    case Kind::invalidYAML:
        return u"The file isn't valid YAML: "_s + yamlDescription;
    case Kind::notAMapping:
        return u"The file isn't a brand.yml: its top level is not a set of sections."_s;
    case Kind::usesAliases:
        return u"The file uses YAML anchors and aliases (&name, *name). Lumivarka reads brand files without them "
               u"\u2014 write the values out."_s;
    case Kind::tooLarge:
        return u"The file is too large for a brand.yml."_s;
    }
    return {};
}

std::expected<BrandDefinition, BrandParseError> BrandDefinition::fromYaml(QStringView yaml)
{
    // The limit applies to UTF-8 bytes, not to characters: 600,000 times "é" makes 1,200,000 bytes
    // and is refused, while a text of exactly 1,048,576 bytes passes. Checking first spares the
    // pattern search and the parser an oversized text.
    const QByteArray bytes = yaml.toUtf8();
    if (bytes.size() > maximumTextBytes)
        return std::unexpected(BrandParseError{.kind = BrandParseError::Kind::tooLarge});
    const QString text = yaml.toString();
    if (usesAnchorsAndAliases(text))
        return std::unexpected(BrandParseError{.kind = BrandParseError::Kind::usesAliases});

    const auto loaded = yaml::load(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        yaml::ParseOptions{.maximumBytes = static_cast<std::size_t>(maximumTextBytes)});
    if (!loaded) {
        return std::unexpected(BrandParseError{
            .kind = BrandParseError::Kind::invalidYAML,
            .yamlDescription = fromUtf8(loaded.error().description()),
        });
    }
    // A text without any value ends here too, as does a top level with a key that is not a string.
    if (!*loaded || !(*loaded)->hasTextKeys())
        return std::unexpected(BrandParseError{.kind = BrandParseError::Kind::notAMapping});
    // All Value pointers below point into `loaded`, which lives until the function returns. The
    // definition therefore takes copies as QString and keeps none of them.
    const Value* root = &**loaded;

    BrandDefinition definition;
    const Value* name = member(mappingOf(member(root, "meta")), "name");
    // A name given in parts prefers `full`; `short` steps in when `full` is missing, empty or not
    // a string.
    if (name && name->isMapping()) {
        const Value* names = mappingOf(name);
        definition.name = textValue(member(names, "full"));
        if (!definition.name)
            definition.name = textValue(member(names, "short"));
    } else {
        definition.name = textValue(name);
    }

    const Value* color = mappingOf(member(root, "color"));
    // Only `primary` gives the accent. A file with a palette but no primary has colours and no
    // accentHex.
    definition.accentHex = resolveBrandColor(member(color, "primary"), mappingOf(member(color, "palette")), 0);
    definition.colors = brandColors(color);

    const Value* typography = mappingOf(member(root, "typography"));
    definition.baseFamily = brandFamily(member(typography, "base"));
    definition.headingFamily = brandFamily(member(typography, "headings"));
    definition.fontSources = readFontSources(member(typography, "fonts"));

    const Value* logo = mappingOf(member(root, "logo"));
    const LogoPaths logos = logoPaths(logo);
    definition.logoPath = logos.logo;
    definition.darkLogoPath = logos.dark;

    const Value* designs = mappingOf(member(mappingOf(member(root, "defaults")), "varkel"));
    definition.pdfStyle = designValue<PDFStyle>(designs, "pdf");
    definition.htmlTheme = htmlThemeValue(designs);
    definition.scheme = designValue<DesignScheme>(designs, "scheme");

    definition.referencedFiles = collectReferencedFiles(member(typography, "fonts"), logo);
    return definition;
}

std::optional<QString> normalizedBrandHex(QStringView text)
{
    // One leading "#" is removed; in "##abc" the second one fails the digit test. After that "abc"
    // becomes "#AABBCC" and "a1b2c3" becomes "#A1B2C3", while an empty text or eight digits fail
    // on length.
    if (text.startsWith(u'#'))
        text = text.sliced(1);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Spelled out as ASCII ranges because QChar::isDigit() also accepts the decimal digits of
        // other scripts.
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return std::nullopt;
    }
    QString digits;
    if (text.size() == 3) {
        for (const QChar c : text)
            digits += QString(2, c);
    } else if (text.size() == 6) {
        digits = text.toString();
    } else {
        return std::nullopt;
    }
    return u'#' + digits.toUpper();
}

std::optional<EditorTypeface> editorTypefaceFromFontTraits(const QString& family)
{
    // Font matching needs the GUI platform; without it, no decision.
    if (family.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QFont font(family);
    // Qt quietly substitutes another font for a family that is not installed. Comparing the name
    // of the font really chosen keeps a substitute's class from being taken for the brand's.
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
    // sFamilyClass: the class is the high byte of the 16-bit field at offset 30.
    if (os2.size() < 32)
        return std::nullopt;
    // Font tables are big-endian, so the byte at 30 is the high one. The cast avoids negative
    // values where char is signed.
    switch (static_cast<unsigned char>(os2.at(30))) {
    case 8:
        return EditorTypeface::sans;
    case 1: // old-style serifs
    case 2: // transitional
    case 3: // modern
    case 4: // clarendon
    case 5: // slab
    case 7: // free-form
        return EditorTypeface::serif;
    default:
        return std::nullopt;
    }
}

std::optional<EditorTypeface> editorTypefaceForBrandFamily(const QString& family)
{
    // The installed font outranks the words in its name; the words serve when the font is absent,
    // unclassified or cannot be asked.
    if (const std::optional<EditorTypeface> installed = editorTypefaceFromFontTraits(family))
        return installed;
    const QString lowered = family.toLower();
    // The sans words are tried before the serif words because "serif" is also part of "sans
    // serif", which must come out as sans.
    if (containsAny(lowered,
            {u"sans", u"helvetica", u"arial", u"inter", u"roboto", u"frutiger", u"univers", u"avenir", u"futura",
                u"grotesk", u"lato", u"montserrat", u"verdana", u"calibri", u"segoe", u"gill"}))
        return EditorTypeface::sans;
    if (containsAny(lowered,
            {u"serif", u"times", u"georgia", u"garamond", u"palatino", u"charter", u"baskerville", u"cambria",
                u"caslon", u"minion", u"merriweather", u"lora", u"playfair", u"tiempos"}))
        return EditorTypeface::serif;
    return std::nullopt;
}

} // namespace lumivarka
