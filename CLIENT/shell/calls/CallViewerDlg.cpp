#include "CallViewerDlg.h"

#include "CallRecord.h"
#include "GbkText.h"
#include "MainDlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CCallViewerDlg::CCallViewerDlg(const QString& title, const QString& partyCaption) : CBackgroundDlg(nullptr)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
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

CCallViewerDlg::~CCallViewerDlg()
{
    Forget();
}

void CCallViewerDlg::SetMainWnd(CMainDlg* main)
{
    m_pMainWnd = main;
}

QLabel& CCallViewerDlg::Label(int id) const
{
    return *m_labels[id == IDC_PARTY ? 0 : id == IDC_TIME ? 1 : 2];
}

QPushButton* CCallViewerDlg::AddButton(int id, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setAutoDefault(false);
    m_buttons.emplace_back(id, button);
    return button;
}

QPushButton* CCallViewerDlg::Button(int id) const
{
    for (const auto& [buttonId, button] : m_buttons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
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

void CCallViewerDlg::Forget()
{
    if (m_bForgotten)
        return;
    m_bForgotten = true;
    if (m_pMainWnd)
        m_pMainWnd->ForgetCallWindow(m_nKey);
}

void CCallViewerDlg::reject()
{
    close();
}

void CCallViewerDlg::closeEvent(QCloseEvent* event)
{
    Forget();
    // Not the dialog's own handling, which would reject, and so close, once more.
    event->accept();
}
