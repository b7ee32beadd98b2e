/*
 * Shows the brand's name, a sample sentence and the light logo, styled from the current draft.
 * Typing in the name field commits a changed copy of the draft, and render() brings the widgets in
 * line with whatever draft and bundle were presented last. Missing fonts, colours or logo files
 * fall back step by step, so an incomplete brand still draws.
 */
#include "settings/BrandHero.h"

#include "brands/LogoAssets.h"
#include "exportsheet/HexColor.h"
#include "settings/BrandPartTitle.h"
#include "theme/PlatformColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

BrandHero::BrandHero(QWidget* parent)
    : BrandSection(parent)
{
    setObjectName(u"brandHero"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 0);
    layout->setSpacing(20);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"brandName"_s);
    m_name->setPlaceholderText(u"Brand name"_s);
    m_name->setFrame(false);
    m_name->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_name->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    column->addWidget(m_name);
    m_name->setMinimumWidth(80);
    m_sample = new QLabel(sample, this);
    m_sample->setWordWrap(true);
    column->addWidget(m_sample);
    layout->addLayout(column, 1);
    layout->addSpacing(12);
    m_logo = new QLabel(this);
    m_logo->setObjectName(u"brandHeroLogo"_s);
    m_logo->setAccessibleName(u"Logo"_s);
    layout->addWidget(m_logo);

    // textEdited fires for typing but not for setText(), so render() can fill the field without
    // committing a draft again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        BrandDraft changed = draft();
        changed.name = text;
        commit(std::move(changed));
    });
}

void BrandHero::render()
{
    const BrandDraft& brand = draft();
    // setText() moves the cursor to the end, so it is skipped when the text already matches;
    // otherwise typing in the middle of a name would lose its place.
    if (m_name->text() != brand.name)
        m_name->setText(brand.name);
    // An empty heading family borrows the body family; when both are empty, brandFont() returns
    // the system font.
    const QString heading = brand.headingFamily.isEmpty() ? brand.bodyFamily : brand.headingFamily;
    m_name->setFont(brandFont(heading, 26, QFont::DemiBold));
    // Stays empty when there is no primary swatch or its hex text does not parse, and the name
    // then takes the normal label colour.
    std::optional<QColor> primary;
    if (const std::optional<BrandDraft::Swatch> swatch = brand.primarySwatch())
        primary = hexColor::colorFromHex(swatch->hex);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::Text, primary.value_or(PlatformColors::labelColor()));
    m_name->setPalette(namePalette);

    m_sample->setFont(brandFont(brand.bodyFamily, 13, QFont::Normal));
    QPalette samplePalette = m_sample->palette();
    samplePalette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    m_sample->setPalette(samplePalette);

    // The draft holds just a path; the bytes must also be in the bundle and decode to an image, or
    // the label is hidden.
    std::optional<QImage> image;
    if (brand.logo && bundle().files.contains(*brand.logo))
        image = drawableImage(bundle().files.value(*brand.logo));
    if (image) {
        // Fits the logo in 110 by 48 with its proportions kept: 440 by 96 becomes 110 by 24.
        // Smaller images are enlarged.
        m_logo->setPixmap(QPixmap::fromImage(image->scaled(110, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_logo->show();
    } else {
        m_logo->clear();
        m_logo->hide();
    }
}

} // namespace lumivarka
