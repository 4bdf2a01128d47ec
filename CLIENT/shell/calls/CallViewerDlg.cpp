/*
 * Builds the part the call viewers have in common: a grid whose first three rows pair a caption
 * with a selectable text label. Derived viewers add their own widgets from row 3 on and fill or
 * empty the labels through ShowHeader and ClearHeader.
 */
#include "CallViewerDlg.h"

#include "CallRecord.h"
#include "GbkText.h"

#include <QGridLayout>
#include <QLabel>

CCallViewerDlg::CCallViewerDlg(const QString& title, const QString& partyCaption)
{
    setWindowTitle(title);
    m_grid = new QGridLayout(this);
    const QString captions[] = {partyCaption, QStringLiteral("时间："), QStringLiteral("主题：")};
    const int ids[] = {IDC_PARTY, IDC_TIME, IDC_SUBJECT};
    for (int i = 0; i < 3; ++i) {
        m_grid->addWidget(new QLabel(captions[i], this), i, 0);
        m_labels[i] = new QLabel(this);
        m_labels[i]->setObjectName(QStringLiteral("static%1").arg(ids[i]));
        m_labels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_grid->addWidget(m_labels[i], i, 1);
    }
    m_grid->setColumnStretch(1, 1);
}

QLabel& CCallViewerDlg::Label(int id) const
{
    // Any id other than IDC_PARTY and IDC_TIME yields the subject label; there is no failure for
    // an unknown id.
    return *m_labels[id == IDC_PARTY ? 0 : id == IDC_TIME ? 1 : 2];
}

void CCallViewerDlg::ShowHeader(const QString& party, const std::string& timenow, const std::string& subject)
{
    Label(IDC_PARTY).setText(party);
    Label(IDC_TIME).setText(CallTimeText(timenow));
    Label(IDC_SUBJECT).setText(GbkToQString(subject));
}

void CCallViewerDlg::ClearHeader()
{
    for (QLabel* label : m_labels)
        label->clear();
}

