/*
 * Shows three optional design choices of a brand as flat buttons with menus, and turns each menu
 * choice into a change of the brand draft. The constructor builds the buttons and fills their
 * menus from the title tables. A choice copies the current draft, changes one field and hands the
 * copy to commit(). The button faces are written only in render(), which reads them back from
 * draft().
 */
#include "settings/BrandDesigns.h"

#include "settings/BrandPartTitle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// These tables supply both the menu entries, in this order, and the text on the buttons. A title
// needn't match its enumerator: HTMLExportTheme::standard appears as Article. A new value needs an
// entry here before it can be picked.
const std::array pdfTitles{std::pair{PDFStyle::manuscript, u"Manuscript"}, std::pair{PDFStyle::journal, u"Journal"},
    std::pair{PDFStyle::report, u"Report"}, std::pair{PDFStyle::book, u"Book"}, std::pair{PDFStyle::margin, u"Margin"}};
const std::array htmlTitles{std::pair{HTMLExportTheme::standard, u"Article"},
    std::pair{HTMLExportTheme::paper, u"Paper"}, std::pair{HTMLExportTheme::journal, u"Journal"},
    std::pair{HTMLExportTheme::feature, u"Feature"}, std::pair{HTMLExportTheme::margin, u"Margin"}};
const std::array schemeTitles{std::pair{DesignScheme::light, u"Light"}, std::pair{DesignScheme::dark, u"Dark"},
    std::pair{DesignScheme::automatic, u"Auto"}};

// The table's value type and the optional's must agree, so a PDF table can't be searched with an
// HTML theme by mistake.
template <typename Value, std::size_t N>
QString titleOf(const std::array<std::pair<Value, const char16_t*>, N>& titles, const std::optional<Value>& value)
{
    if (!value)
        return u"Not set"_s;
    for (const auto& [candidate, title] : titles) {
        if (candidate == *value)
            return QString::fromUtf16(title);
    }
    return u"Not set"_s;
}

// The menu face: the value, or "Not set" in the secondary colour.
void showValue(QPushButton* button, const QString& title, bool isSet)
{
    button->setText(title);
    QPalette palette = button->palette();
    palette.setColor(
        QPalette::ButtonText, isSet ? PlatformColors::labelColor() : PlatformColors::secondaryLabelColor());
    button->setPalette(palette);
}

} // namespace

BrandDesigns::BrandDesigns(QWidget* parent)
    : BrandSection(parent)
{
    setObjectName(u"brandDesigns"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    layout->addWidget(new BrandPartTitle(u"Lumivarka designs"_s, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(24);

    // Captures the local layouts by reference, which works because it is called only while the
    // constructor runs.
    auto addPicker = [&](const QString& label, const QString& name) {
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        auto* caption = new QLabel(label, this);
        caption->setFont(SystemFonts::systemFont(11));
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
        caption->setPalette(palette);
        column->addWidget(caption);
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFont(SystemFonts::systemFont(13));
        button->setStyleSheet(u"QPushButton { text-align: left; padding: 0; }"_s);
        // setMenu() doesn't take ownership, so the menu gets the button as its parent and is
        // deleted with it.
        button->setMenu(new QMenu(button));
        column->addWidget(button);
        row->addLayout(column);
        return button;
    };
    m_pdf = addPicker(u"PDF"_s, u"pdfDesign"_s);
    m_html = addPicker(u"HTML"_s, u"htmlDesign"_s);
    m_scheme = addPicker(u"Scheme"_s, u"scheme"_s);
    row->addStretch(1);
    layout->addLayout(row);

    // `field` points to one optional member of BrandDraft, which lets the same code serve three
    // different value types. The actions run long after the constructor has returned, so they
    // capture `field` and the value by copy.
    auto fill = [this](QPushButton* button, const auto& titles, auto field) {
        QMenu* menu = button->menu();
        menu->addAction(u"Not set"_s, this, [this, field] {
            // The draft is fetched when the action runs, not when the menu is built, so other
            // edits made in between are kept. Only this field is emptied.
            BrandDraft changed = draft();
            (changed.*field).reset();
            commit(std::move(changed));
        });
        menu->addSeparator();
        for (const auto& [value, title] : titles) {
            // A copy of its own for each action, since the loop's names are gone by the time it is
            // triggered. Picking Journal in the PDF menu sets pdfStyle to journal and leaves
            // htmlTheme and scheme as they were.
            const auto chosen = value;
            menu->addAction(QString::fromUtf16(title), this, [this, field, chosen] {
                BrandDraft changed = draft();
                changed.*field = chosen;
                commit(std::move(changed));
            });
        }
    };
    fill(m_pdf, pdfTitles, &BrandDraft::pdfStyle);
    fill(m_html, htmlTitles, &BrandDraft::htmlTheme);
    fill(m_scheme, schemeTitles, &BrandDraft::scheme);
}

void BrandDesigns::render()
{
    const BrandDraft& brand = draft();
    showValue(m_pdf, titleOf(pdfTitles, brand.pdfStyle), brand.pdfStyle.has_value());
    showValue(m_html, titleOf(htmlTitles, brand.htmlTheme), brand.htmlTheme.has_value());
    showValue(m_scheme, titleOf(schemeTitles, brand.scheme), brand.scheme.has_value());
}

} // namespace lumivarka
