/*
 * Lets the user pick one file, write a remark and choose the waiting time and the number of
 * parallel recipients. The choices stay in the child widgets and are read through the getters when
 * the owner needs them. Enter means three things depending on focus: the event filter turns it
 * into the file dialog in the path edit and a new line in the remark, and an Enter that reaches
 * the panel itself raises sendAsked.
 */
#include "GroupFilePickPanel.h"

#include "MyButton.h"
#include "Prompter.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Each entry carries its number as item data, which WaitMinutes and Parallel read back, so the
// unit text never has to be parsed. With the range 1 to 5, value 3 selects index 2; value 0 or 9
// selects index 1, which is the entry for 2.
void FillList(QComboBox* list, int first, int last, const QString& unit, int value)
{
    for (int v = first; v <= last; ++v)
        list->addItem(QString::number(v) + unit, v);
    list->setCurrentIndex(value >= first && value <= last ? value - first : 1);
}

bool IsEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

CGroupFilePickPanel::CGroupFilePickPanel(int parallel, int waitMinutes, QWidget* parent)
    : QWidget(parent),
      m_path(new QLineEdit(this)),
      m_browse(new CThemedButton(QStringLiteral("浏览..."), this)),
      m_remark(new QTextEdit(this)),
      m_wait(new QComboBox(this)),
      m_parallel(new QComboBox(this))
{
    m_path->setObjectName(QStringLiteral("edit%1").arg(IDC_PATH));
    m_path->setMaxLength(kPathLimit);
    m_browse->setObjectName(QStringLiteral("button%1").arg(IDC_BROWSE));
    m_remark->setObjectName(QStringLiteral("edit%1").arg(IDC_REMARK));
    m_remark->setAcceptRichText(false);
    m_wait->setObjectName(QStringLiteral("list%1").arg(IDC_WAIT));
    m_parallel->setObjectName(QStringLiteral("list%1").arg(IDC_PARALLEL));
    FillList(m_wait, 1, 5, QStringLiteral("分钟"), waitMinutes);
    FillList(m_parallel, 1, 3, QString(), parallel);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("选择文件："), this), 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("附言："), this), 1, 0, Qt::AlignTop);
    grid->addWidget(m_remark, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("等待接收时间："), this), 2, 0);
    grid->addWidget(m_wait, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("同时发送人数："), this), 3, 0);
    grid->addWidget(m_parallel, 3, 1);

    connect(m_browse, &QAbstractButton::clicked, this, &CGroupFilePickPanel::Browse);
    m_path->installEventFilter(this);
    m_remark->installEventFilter(this);
}

QString CGroupFilePickPanel::Path() const
{
    return m_path->text();
}

QString CGroupFilePickPanel::Remark() const
{
    // The edit itself has no length limit, so a longer remark stays visible in full but is cut
    // here when read.
    return m_remark->toPlainText().left(kRemarkLimit);
}

int CGroupFilePickPanel::WaitMinutes() const
{
    return m_wait->currentData().toInt();
}

int CGroupFilePickPanel::Parallel() const
{
    return m_parallel->currentData().toInt();
}

void CGroupFilePickPanel::Browse()
{
    for (;;) {
        const QString chosen =
            Prompter().GetOpenFileName(this, QStringLiteral("打开"), QString(), QStringLiteral("所有文件 (*)"));
        if (chosen.isEmpty())
            return;
        // QFileInfo also reports size 0 for a file that does not exist, so such a path is refused
        // with the same message.
        if (QFileInfo(chosen).size() == 0) {
            Prompter().MessageBox(this, QStringLiteral("这是一个空文件，请重新选择一个。"), QStringLiteral("警告"),
                                  MB_OK | MB_ICONWARNING);
            continue;
        }
        m_path->setText(chosen);
        return;
    }
}

bool CGroupFilePickPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The type test has to come first: only a KeyPress event may be cast to QKeyEvent.
    if (event->type() != QEvent::KeyPress || !IsEnter(static_cast<QKeyEvent*>(event)))
        return QWidget::eventFilter(watched, event);
    if (watched == m_path) {
        // Returning true consumes the key, so Enter in the path edit does not go on to the panel
        // and raise sendAsked.
        Browse();
        return true;
    }
    if (watched == m_remark) {
        // Enter adds a line at the end: the remark is written, never sent from here.
        m_remark->moveCursor(QTextCursor::End);
        m_remark->insertPlainText(QStringLiteral("\n"));
        m_remark->ensureCursorVisible();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CGroupFilePickPanel::keyPressEvent(QKeyEvent* event)
{
    // Returning without ignoring the event leaves it accepted, so Escape does not travel on to the
    // parent window.
    if (event->key() == Qt::Key_Escape)
        return;
    if (IsEnter(event)) {
        Q_EMIT sendAsked();
        return;
    }
    QWidget::keyPressEvent(event);
}
