/*
 * Builds the two family rows of the brand editor and keeps them in step with the draft. A pick in
 * a menu goes through a setter, which changes one field in a copy of the draft and hands it to
 * commit(); that stores it and emits edited(). The setters leave the widgets alone: button texts
 * and previews change when render() runs, which present() calls.
 */
#include "settings/BrandTypography.h"

#include "settings/BrandPartTitle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(SystemFonts::systemFont(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    label->setPalette(palette);
    return label;
}

} // namespace

// The static is filled on the first call, so families installed later do not appear until the next
// start.
const QStringList& BrandTypography::installedFamilies()
{
    static const QStringList families = QFontDatabase::families();
    return families;
}

BrandTypography::BrandTypography(QWidget* parent)
    : BrandSection(parent)
{
    setObjectName(u"brandTypography"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    layout->addWidget(new BrandPartTitle(u"Typography"_s, this));

    // One lambda builds both rows: preview and button are references to the members it fills, and
    // setter is the member function that this row's picks call, with an empty text for the first
    // entry.
    auto addRow = [&](const QString& label, const QString& first, QLabel*& preview, QPushButton*& button,
                      void (BrandTypography::*setter)(const QString&)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        preview = new QLabel(u"Aa"_s, this);
        preview->setFixedWidth(44);
        row->addWidget(preview);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        column->addWidget(secondaryLabel(label, this));
        button = new QPushButton(this);
        button->setFlat(true);
        button->setFont(SystemFonts::systemFont(13));
        button->setStyleSheet(u"QPushButton { text-align: left; padding: 0; }"_s);
        auto* menu = new QMenu(button);
        menu->addAction(first, this, [this, setter] { (this->*setter)(QString()); });
        menu->addSeparator();
        // Filled when first opened: a menu of every family costs time only then.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, setter] {
            // The fixed entry and the separator already count as two actions, so more than two
            // means the families were added by an earlier opening.
            if (menu->actions().size() > 2)
                return;
            for (const QString& family : installedFamilies())
                menu->addAction(family, this, [this, setter, family] { (this->*setter)(family); });
        });
        button->setMenu(menu);
        column->addWidget(button);
        row->addLayout(column);
        row->addStretch(1);
        layout->addLayout(row);
    };
    addRow(u"Body"_s, u"System"_s, m_bodyPreview, m_bodyMenu, &BrandTypography::setBodyFamily);
    addRow(u"Headings"_s, u"Same as body"_s, m_headingPreview, m_headingMenu, &BrandTypography::setHeadingFamily);
}

void BrandTypography::setBodyFamily(const QString& family)
{
    BrandDraft changed = draft();
    changed.bodyFamily = family;
    commit(std::move(changed));
}

void BrandTypography::setHeadingFamily(const QString& family)
{
    BrandDraft changed = draft();
    changed.headingFamily = family;
    commit(std::move(changed));
}

void BrandTypography::render()
{
    const BrandDraft& brand = draft();
    m_bodyMenu->setText((brand.bodyFamily.isEmpty() ? u"System"_s : brand.bodyFamily));
    m_headingMenu->setText((brand.headingFamily.isEmpty() ? u"Same as body"_s : brand.headingFamily));
    m_bodyPreview->setFont(brandFont(brand.bodyFamily, 24, QFont::Normal));
    // An empty heading family means the body family, so the preview passes that on; with Inter as
    // body and no heading, both samples ask for Inter, at Normal and DemiBold weight.
    m_headingPreview->setFont(
        brandFont(brand.headingFamily.isEmpty() ? brand.bodyFamily : brand.headingFamily, 24, QFont::DemiBold));
}

} // namespace lumivarka
