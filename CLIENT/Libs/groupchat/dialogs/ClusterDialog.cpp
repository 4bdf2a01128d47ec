#include "ClusterDialog.h"

#include "ClusterManager.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "GroupCode.h"
#include "HoverLabel.h"
#include "Prompter.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextCursor>

CClusterDialog::CClusterDialog(ClusterManager& manager, QWidget* parent)
    : CSkinDialog(parent, kCaption | kSysMenu)
    , m_manager(&manager)
    , m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon = LoadClusterIcon();
    setWindowIcon(icon);
    SetCaptionIcon(icon.pixmap(16, 16));
}

CClusterDialog::~CClusterDialog()
{
    Detach();
}

void CClusterDialog::Detach()
{
    if (!m_manager)
        return;
    OnDetach();
    m_manager = nullptr;
}

void CClusterDialog::CancelRequest(char* tid)
{
    if (m_manager && tid[0] != '\0')
        m_manager->RemovePendingRequest(tid);
    tid[0] = '\0';
}

void CClusterDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        OnEnter();
        return;
    default:
        CSkinDialog::keyPressEvent(event);
    }
}

void CClusterDialog::closeEvent(QCloseEvent* event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    Detach();
    CSkinDialog::closeEvent(event);
}

CClusterTextEdit::CClusterTextEdit(int limit, QWidget* parent) : QPlainTextEdit(parent), m_limit(limit)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &CClusterTextEdit::KeepWithinLimit);
}

void CClusterTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    insertPlainText(QStringLiteral("\n"));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + verticalScrollBar()->singleStep());
    document()->setModified(false);
}

void CClusterTextEdit::KeepWithinLimit()
{
    const QString text = toPlainText();
    if (text.size() <= m_limit)
        return;
    const QSignalBlocker blocker(this);
    setPlainText(text.left(m_limit));
    moveCursor(QTextCursor::End);
}

QString GroupCodeText(std::uint32_t majorid, std::uint32_t minorid)
{
    char code[32] = {};
    FormatGroupCode(majorid, static_cast<int>(minorid), code, sizeof code);
    return QString::fromLatin1(code);
}

void ReadFieldGbk(const QString& text, char* out, std::size_t size)
{
    GbkSafeCopy(out, size, QStringToGbk(text));
}

void SetUpClusterHoverLabel(CHoverLabel& label)
{
    label.SetTextColor(MakeColorRef(0, 0, 0));
    label.SetUnderline(true, MakeColorRef(0, 0, 255));
    label.SetAltColor(MakeColorRef(214, 211, 206));
    label.SetBitmap(5053);
}

void MakeDigitsOnly(QLineEdit& edit, int limit)
{
    edit.setMaxLength(limit);
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &edit));
}

int ClusterBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    return Prompter().MessageBox(owner, text, caption, type);
}

QPixmap ClusterSidePicture()
{
    return QPixmap(QStringLiteral(":/groupchat/ClusterSide.bmp"));
}

QString ClusterRequestMessage(const char* format, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                              const std::string& text)
{
    return QString::fromUtf8(format).arg(uid).arg(GroupCodeText(majorid, minorid), GbkToQString(text)).left(600);
}
