#include "PersonalSettingsSheet.h"

#include "GbkText.h"
#include "ParaListBox.h"
#include "ParaState.h"
#include "ParaTextTable.h"

#include <QPushButton>

#include <algorithm>

CPersonalSettingsSheet::CPersonalSettingsSheet(PersonalSettingsRecord* record, int firstPage, HWND host)
    : m_record(record), m_host(host), m_pageList(new CParaListBox(this))
{
    setObjectName(QStringLiteral("personalSettings"));
    setWindowTitle(QStringLiteral("个人设置"));
    resize(520, 400);
    const auto& pages = ParaTexts().settingsPages;
    for (const QString& page : pages)
        m_pageList->InsertItem(m_pageList->count(), QStringToGbk(page));
    m_pageList->setGeometry(6, 6, 120, height() - 41);
    m_pageList->setCurrentRow(std::clamp(firstPage, 0, static_cast<int>(pages.size()) - 1));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setGeometry(width() - 84, height() - 30, 76, 24);
    connect(closeButton, &QPushButton::clicked, this, &CPersonalSettingsSheet::DestroyWindow);
}

CPersonalSettingsSheet::~CPersonalSettingsSheet()
{
    if (OpenSettingsSheet() == this)
        OpenSettingsSheet() = nullptr;
}

void CPersonalSettingsSheet::OnDestroyWindow()
{
    if (OpenSettingsSheet() == this)
        OpenSettingsSheet() = nullptr;
}
