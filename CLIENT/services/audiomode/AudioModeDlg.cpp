/*
 * Frames the audio mode page with a one-entry category list and two buttons. The page keeps the
 * running choice, and the window copies it just before accepting, so after Cancel Mode() still
 * gives the starting value. A nonzero starting mode counts as 1.
 */
#include "AudioModeDlg.h"

#include "AudioModePage.h"
#include "IconListBox.h"

#include <QPushButton>

CAudioModeDlg::CAudioModeDlg(int mode, QWidget* parent) : QDialog(parent), m_nMode(mode ? 1 : 0)
{
    setObjectName(QStringLiteral("audioModeWindow"));
    setWindowTitle(QStringLiteral("音频设置"));
    m_categories = new CIconListBox(this);
    m_categories->AddItem(-1, QStringLiteral("音频设置"));
    m_categories->setCurrentRow(0);
    m_page = new CAudioModePage(m_nMode, this);
    m_page->show();
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    m_btnCancel->setObjectName(QStringLiteral("button2"));
    m_btnOk = new QPushButton(QStringLiteral("确定"), this);
    m_btnOk->setObjectName(QStringLiteral("button1"));
    connect(m_btnOk, &QPushButton::clicked, this, [this] {
        m_nMode = m_page->Mode();
        accept();
    });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 300);
}

void CAudioModeDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At 420 by 300 the page is 308 wide and ends at x 417, and both buttons start at y 270.
    m_categories->setGeometry(6, 6, 100, h - 41);
    m_page->setGeometry(109, 6, w - 112, h - 41);
    m_btnCancel->setGeometry(w - 75, h - 30, 70, 25);
    m_btnOk->setGeometry(w - 153, h - 30, 70, 25);
}
