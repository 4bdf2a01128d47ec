/*
 * Collects the data of a new group, sends one create request and shows the outcome on a page laid
 * over the input boxes. OnNext sends the request, sets m_submitted and starts a timer; from then
 * on the dialog refuses to close until m_done is set. OnCreated, OnCreateFailed and the time-out
 * all end in Finish, which sets it and turns the next button into a closing button. The input
 * boxes are hidden but keep their layout space, because the result page takes its position from
 * them.
 */
#include "CreateClusterDlg.h"

#include "ClusterEvents.h"
#include "ClusterRecord.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "IClusterService.h"
#include "Prompter.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr UINT_PTR kWaitTimer = 1;
constexpr UINT kWaitMs = 10000;
constexpr std::int32_t kNewGroupMax = 100;

} // namespace

CCreateResultPage::CCreateResultPage(QWidget* parent) : QWidget(parent)
{
    // The frame is not in the grid; resizeEvent stretches it over the whole page. It is created
    // first so that it lies beneath the labels and fields.
    m_frame = new QGroupBox(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_idLabel = new QLabel(QStringLiteral("群  ID："), this);
    m_titleLabel = new QLabel(QStringLiteral("群主题："), this);
    m_doneLabel = new QLabel(QStringLiteral("创建群成功："), this);
    m_code = ReadOnlyField(this);
    m_title = ReadOnlyField(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->addWidget(m_status, 0, 0, 1, 2);
    grid->addWidget(m_doneLabel, 1, 0, 1, 2);
    grid->addWidget(m_idLabel, 2, 0);
    grid->addWidget(m_code, 2, 1);
    grid->addWidget(m_titleLabel, 3, 0);
    grid->addWidget(m_title, 3, 1);
    // The empty fifth row takes the spare height and keeps the fields together at the top.
    grid->setRowStretch(4, 1);
}

void CCreateResultPage::ShowStatus(const QString& text)
{
    m_status->setText(text);
    m_status->show();
    for (QWidget* field : {static_cast<QWidget*>(m_idLabel), static_cast<QWidget*>(m_titleLabel),
                           static_cast<QWidget*>(m_doneLabel), static_cast<QWidget*>(m_code),
                           static_cast<QWidget*>(m_title)})
        field->hide();
    show();
}

void CCreateResultPage::ShowGroup(const QString& code, const QString& title)
{
    m_code->setText(code);
    m_title->setText(title);
    m_status->hide();
    for (QWidget* field : {static_cast<QWidget*>(m_idLabel), static_cast<QWidget*>(m_titleLabel),
                           static_cast<QWidget*>(m_doneLabel), static_cast<QWidget*>(m_code),
                           static_cast<QWidget*>(m_title)})
        field->show();
    show();
}

// Swallows Escape and Enter. An unaccepted key event would travel on to the parent dialog, which
// has its own handling for Enter.
void CCreateResultPage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CCreateResultPage::resizeEvent(QResizeEvent* event)
{
    m_frame->setGeometry(rect());
    QWidget::resizeEvent(event);
}

CCreateClusterDlg::CCreateClusterDlg(IClusterService& manager) : CClusterDialog(manager)
{
    setWindowTitle(QStringLiteral("创建群"));
    m_sidePicture = ClusterSidePicture();

    auto* basic = new QGroupBox(QStringLiteral("基本资料"), this);
    m_titleEdit = new QLineEdit(basic);
    // This limit counts UTF-16 units, not bytes. A Chinese character takes two bytes in GBK, so 64
    // of them need 128 bytes, and the 65-byte buffer in OnNext is the tighter bound.
    m_titleEdit->setMaxLength(64);
    m_noteEdit = new CClusterTextEdit(300, basic);
    m_bulletinEdit = new CClusterTextEdit(300, basic);
    auto* titleLabel = new QLabel(QStringLiteral("群主题："), basic);
    auto* noteLabel = new QLabel(QStringLiteral("群说明："), basic);
    auto* bulletinLabel = new QLabel(QStringLiteral("群公告："), basic);
    auto* basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(titleLabel, 0, 0);
    basicGrid->addWidget(m_titleEdit, 0, 1);
    basicGrid->addWidget(noteLabel, 1, 0, Qt::AlignTop);
    basicGrid->addWidget(m_noteEdit, 1, 1);
    basicGrid->addWidget(bulletinLabel, 2, 0, Qt::AlignTop);
    basicGrid->addWidget(m_bulletinEdit, 2, 1);

    auto* check = new QGroupBox(QStringLiteral("身份验证"), this);
    auto* checkLayout = new QVBoxLayout(check);
    auto* choices = new QButtonGroup(this);
    const QString texts[3] = {QStringLiteral("允许任何人加入"), QStringLiteral("需要向管理员申请才能加入"),
                              QStringLiteral("不允许任何人加入")};
    // The button's id is its index, and the click handler stores that id as the security value
    // sent to the server. Reordering the texts would therefore change what is sent.
    for (int value = 0; value < 3; ++value) {
        m_securityButtons[value] = new QRadioButton(texts[value], check);
        choices->addButton(m_securityButtons[value], value);
        checkLayout->addWidget(m_securityButtons[value]);
    }
    // Must match the initial m_security of 1. idClicked reports user clicks only, so checking a
    // button here does not update the member.
    m_securityButtons[1]->setChecked(true);
    connect(choices, &QButtonGroup::idClicked, this, [this](int value) { m_security = value; });

    m_next = AddButton(QStringLiteral("下一步"));
    m_back = AddButton(QStringLiteral("返回"));
    connect(m_next, &QPushButton::clicked, this, &CCreateClusterDlg::OnNext);
    connect(m_back, &QPushButton::clicked, this, &QWidget::close);

    auto* fields = new QVBoxLayout;
    fields->addWidget(basic, 3);
    fields->addWidget(check, 1);
    StackBesidePicture(fields, m_sidePicture);
    // The order matters: PlaceResultPage takes the first box as the top edge and the last as the
    // bottom edge.
    m_inputs = {basic, check};
    resize(460, 380);

    // The result page covers both group boxes once the request went.
    m_result = new CCreateResultPage(this);
    m_result->hide();
}

void CCreateClusterDlg::paintEvent(QPaintEvent* event)
{
    if (!m_sidePicture.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(10, CaptionHeight() + 18, m_sidePicture);
    }
    CClusterDialog::paintEvent(event);
}

void CCreateClusterDlg::resizeEvent(QResizeEvent* event)
{
    CClusterDialog::resizeEvent(event);
    // The result page is in no layout, so it has to be placed again on each resize once it is in
    // use.
    if (m_submitted)
        PlaceResultPage();
}

// Over both group boxes, which keep their places in the layout while hidden.
void CCreateClusterDlg::PlaceResultPage()
{
    const QRect top = m_inputs.front()->geometry();
    const QRect bottom = m_inputs.back()->geometry();
    // Spans from the top left of the first box to the bottom right, gap included. With a first box
    // starting at (120, 50) and ending at x 449, and a last box ending at y 330, the page covers
    // (120, 50) to (449, 330).
    m_result->setGeometry(QRect(top.topLeft(), QPoint(top.right(), bottom.bottom())));
    m_result->raise();
}

void CCreateClusterDlg::SetInputsVisible(bool visible)
{
    if (!visible)
        PlaceResultPage();
    for (QWidget* input : m_inputs) {
        // Hidden boxes keep their room, so the page over them keeps its size.
        QSizePolicy policy = input->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        input->setSizePolicy(policy);
        input->setVisible(visible);
    }
}

// Does three jobs by state: it sends the request the first time, does nothing while the answer is
// awaited, and closes the dialog once the outcome is shown. Enter calls it as well, so disabling
// the button alone would not prevent a second request.
void CCreateClusterDlg::OnNext()
{
    if (m_submitted) {
        if (m_done)
            close();
        return;
    }
    if (!m_manager)
        return;
    const QString title = m_titleEdit->text();
    // The title is the only required field; the description and the bulletin may be empty.
    if (title.isEmpty()) {
        ClusterBox(this, QStringLiteral("请输入群主题"), QStringLiteral("创建群"), MB_OK | MB_ICONINFORMATION);
        m_titleEdit->setFocus();
        return;
    }
    char titleGbk[65] = {};
    char note[301] = {};
    char bulletin[302] = {};
    ReadFieldGbk(title, titleGbk, sizeof titleGbk);
    ReadFieldGbk(m_noteEdit->toPlainText(), note, sizeof note);
    ReadFieldGbk(m_bulletinEdit->toPlainText(), bulletin, sizeof bulletin);
    char password[76] = {};
    GroupStore::GetCreatePassword(password);
    m_manager->SendCreate(titleGbk, note, bulletin, kNewGroupMax, m_security, 0, password);
    m_next->setEnabled(false);
    m_submitted = true;
    // With m_submitted set and m_done false, MayClose refuses. The timer guarantees that Finish
    // runs even if no answer comes; without it the dialog could stay locked.
    SetTimer(hwnd(), kWaitTimer, kWaitMs);
    SetInputsVisible(false);
    m_result->ShowStatus(QStringLiteral("正在等待服务器返回，请稍候……"));
    m_done = false;
}

// Common end of success, refusal and time-out. An empty status leaves the page as it is, which
// OnCreated needs to keep the group fields on show. Killing the timer prevents a later time-out
// from overwriting the outcome.
void CCreateClusterDlg::Finish(const QString& status)
{
    if (!status.isEmpty())
        m_result->ShowStatus(status);
    m_next->setText(QStringLiteral("完成"));
    m_next->setEnabled(true);
    m_done = true;
    KillTimer(hwnd(), kWaitTimer);
}

void CCreateClusterDlg::OnCreated(const ClusterRecord& group)
{
    m_result->ShowGroup(GroupCodeText(group.majorid, group.minorid), GbkToQString(group.title));
    Finish(QString());
}

// Each branch ends in Finish, unknown codes included, so a refusal cannot leave the dialog locked.
void CCreateClusterDlg::OnCreateFailed(int code)
{
    switch (code) {
    case CLUSTER_ERR_NO_RIGHT:
        Finish(QStringLiteral("您没有创建群的权限，请返回。"));
        break;
    case CLUSTER_ERR_LIMIT:
        Finish(QStringLiteral("您创建的群数量已满, 不能再创建新的群，请返回。"));
        break;
    case CLUSTER_ERR_BUSY:
        Finish(QStringLiteral("服务器正忙,请稍后再操作！"));
        break;
    default:
        Finish(QStringLiteral("服务器拒绝了创建群的请求，请返回。"));
        break;
    }
}

void CCreateClusterDlg::OnTimer(UINT_PTR id)
{
    if (id != kWaitTimer)
        return;
    // A Win32 timer repeats until it is killed, so it is stopped on its first tick.
    KillTimer(hwnd(), kWaitTimer);
    Finish(QStringLiteral("等待服务器超时，服务器正忙或网络已经断开。"));
}

void CCreateClusterDlg::OnDetach()
{
    KillTimer(hwnd(), kWaitTimer);
}
