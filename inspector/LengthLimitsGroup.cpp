/*
 * Binds two limit rows to two members of the paper's settings. An edit in a row goes through the
 * handler made by write into the paper, and follow() then hands both stored limits back to the
 * rows. The same follow() answers settingsChanged, so edits made here and elsewhere reach the rows
 * by one path.
 */
#include "inspector/LengthLimitsGroup.h"

#include "document/PaperContent.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "inspector/LengthLimitRow.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

LengthLimitsGroup::LengthLimitsGroup(PaperContent* paper, bool isEditable, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FormSectionHeader(u"Length limits"_s, this));
    auto* group = new InsetGroup(this);
    const PaperSettings settings = paper != nullptr ? paper->settings() : PaperSettings();
    m_abstract = new LengthLimitRow(u"Abstract"_s, settings.abstractLengthLimit, group);
    m_manuscript = new LengthLimitRow(u"Manuscript"_s, settings.manuscriptLengthLimit, group);
    group->addRow(m_abstract);
    group->addRow(m_manuscript);
    column->addWidget(group);

    // Makes the handler for one settings member. It edits a fresh copy of the current settings, so
    // the other settings keep their present values. An edit refused here leaves the row's stored
    // limit as it was.
    const auto write = [this](std::optional<LengthLimit> PaperSettings::*field) {
        return [this, field](std::optional<LengthLimit> limit) {
            if (m_paper == nullptr || !m_isEditable)
                return;
            PaperSettings changed = m_paper->settings();
            changed.*field = limit;
            m_paper->setSettings(changed);
            // Rows change their limit only through setLimit(), so the answer is given here
            // directly; a second call after settingsChanged finds equal limits and does nothing.
            follow();
        };
    };
    connect(m_abstract, &LengthLimitRow::limitEdited, this, write(&PaperSettings::abstractLengthLimit));
    connect(m_manuscript, &LengthLimitRow::limitEdited, this, write(&PaperSettings::manuscriptLengthLimit));
    if (m_paper != nullptr)
        connect(m_paper, &PaperContent::settingsChanged, this, &LengthLimitsGroup::follow);
    setEditable(isEditable);
}

void LengthLimitsGroup::setEditable(bool editable)
{
    m_isEditable = editable;
    for (LengthLimitRow* row : {m_abstract, m_manuscript}) {
        row->field()->setReadOnly(!editable);
        row->unitButton()->setEnabled(editable);
    }
}

void LengthLimitsGroup::follow()
{
    if (m_paper == nullptr)
        return;
    m_abstract->setLimit(m_paper->settings().abstractLengthLimit);
    m_manuscript->setLimit(m_paper->settings().manuscriptLengthLimit);
}

} // namespace lumivarka
