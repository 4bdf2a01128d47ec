/*
 * Implements the pages of a group's property sheet: basic data, member list, message reception and
 * joining rules. The pages share a white body under a coloured header band, and they take the
 * user's role from the sheet. Edits and choices by the user mark the sheet as modified, while
 * values set by the program do not; Enter on a page asks the sheet to apply. The member page works
 * differently: it reads the live group record through m_group and turns button clicks into service
 * calls or host notices at once, after checking the user's rights again.
 */
#include "ClusterInfoPages.h"

#include "ClusterDialog.h"
#include "ClusterEvents.h"
#include "ClusterImageList.h"
#include "ClusterInfoSheet.h"
#include "ClusterRecord.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "IClusterService.h"
#include "Prompter.h"
#include "SkinStatic.h"
#include "UserRecord.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr COLORREF kHeaderColour = MakeColorRef(173, 182, 214);
constexpr int kHeaderHeight = 28;
// Picture numbers in the service's image list. They are also stored in each row under kImageRole,
// so RowImage can tell what kind of member a row shows.
constexpr int kImageOwner = 0;
constexpr int kImageVice = 5;
constexpr int kImageMember = 2;
// One past Qt::UserRole, which already holds the member's uid in the same column.
constexpr int kImageRole = Qt::UserRole + 1;

QGridLayout* BodyGrid(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    // The layout knows nothing of the painted band, so the top margin has to clear it: 28 + 10
    // gives 38.
    grid->setContentsMargins(10, kHeaderHeight + 10, 10, 10);
    return grid;
}

QVBoxLayout* BodyColumn(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, kHeaderHeight + 12, 10, 10);
    return column;
}

CSkinStatic* Label(const QString& text, QWidget* parent)
{
    auto* label = new CSkinStatic(parent);
    label->setText(text);
    return label;
}

// Radio choices of a page, their clicks reported with their value.
template <std::size_t N, typename OnChoose>
void MakeChoices(QWidget* page, QRadioButton* (&choices)[N], const QString (&texts)[N], OnChoose onChoose)
{
    QVBoxLayout* column = BodyColumn(page);
    auto* group = new QButtonGroup(page);
    for (std::size_t value = 0; value < N; ++value) {
        choices[value] = new QRadioButton(texts[value], page);
        // The button's id is its index in the array, so the id reported by a click is the
        // setting's value itself. The order of the texts therefore fixes the meaning of the
        // values.
        group->addButton(choices[value], static_cast<int>(value));
        column->addWidget(choices[value]);
    }
    column->addStretch();
    // idClicked comes from clicks, not from setChecked, so showing a stored value doesn't count as
    // a change by the user.
    QObject::connect(group, &QButtonGroup::idClicked, page, onChoose);
}

QIcon MemberIcon(const IClusterService& manager, int image)
{
    // Without an image list or a picture the row simply gets an empty icon.
    if (!manager.ImageList())
        return {};
    const QImage picture = manager.ImageList()->Image(image);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture.scaled(16, 16)));
}

} // namespace

CClusterPage::CClusterPage(CClusterInfoSheet* sheet, const QString& header, QWidget* parent)
    : CGradientHeaderDialog(parent), m_sheet(sheet)
{
    // Turns the dialog class into a plain child widget, so that it sits inside its parent and
    // opens no window of its own.
    setWindowFlags(Qt::Widget);
    SetBandColour(kHeaderColour);
    SetBandHeight(kHeaderHeight);
    SetHeaderText(header);
}

void CClusterPage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Swallowed, so that Escape on a page reaches neither the base class nor the widgets
        // around it.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_sheet)
            m_sheet->Apply();
        return;
    default:
        CGradientHeaderDialog::keyPressEvent(event);
    }
}

void CClusterPage::paintEvent(QPaintEvent* event)
{
    {
        // Only one painter may be active on a widget at a time. The inner block ends this one
        // before the base class paints over the white ground.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
    CGradientHeaderDialog::paintEvent(event);
}

int CClusterPage::Role() const
{
    // With no sheet the page falls back to 3, the role that gets no editing rights.
    return m_sheet ? m_sheet->GetRole() : 3;
}

QRect CClusterPage::Body() const
{
    return rect().adjusted(0, kHeaderHeight, 0, 0);
}

CClusterInfoPage::CClusterInfoPage(CClusterInfoSheet* sheet, QWidget* parent)
    : CClusterPage(sheet, QStringLiteral("基本资料"), parent)
{
    m_code = new QLineEdit(this);
    m_code->setReadOnly(true);
    m_code->setMaxLength(20);
    m_owner = new QLineEdit(this);
    m_owner->setReadOnly(true);
    m_title = new QLineEdit(this);
    m_title->setMaxLength(64);
    m_bulletin = new CClusterTextEdit(300, this);
    m_bulletin->setObjectName(QStringLiteral("bulletinEdit"));
    m_note = new CClusterTextEdit(300, this);
    QGridLayout* grid = BodyGrid(this);
    grid->addWidget(Label(QStringLiteral("号  码："), this), 0, 0);
    grid->addWidget(m_code, 0, 1);
    grid->addWidget(Label(QStringLiteral("管理员："), this), 1, 0);
    grid->addWidget(m_owner, 1, 1);
    grid->addWidget(Label(QStringLiteral("主  题："), this), 2, 0);
    grid->addWidget(m_title, 2, 1);
    grid->addWidget(Label(QStringLiteral("公告栏："), this), 3, 0, Qt::AlignTop);
    grid->addWidget(m_bulletin, 3, 1);
    grid->addWidget(Label(QStringLiteral("群简介："), this), 4, 0, Qt::AlignTop);
    grid->addWidget(m_note, 4, 1);
    connect(m_title, &QLineEdit::textChanged, this, &CClusterInfoPage::OnTextChanged);
    connect(m_bulletin, &QPlainTextEdit::textChanged, this, &CClusterInfoPage::OnTextChanged);
    connect(m_note, &QPlainTextEdit::textChanged, this, &CClusterInfoPage::OnTextChanged);
}

void CClusterInfoPage::Initialize()
{
    m_modified = 0;
    if (m_sheet) {
        // Role 3 may only read, role 1 may edit everything here, and other roles may change the
        // bulletin and the note but not the title.
        const int role = Role();
        m_bulletin->setReadOnly(role == 3);
        m_note->setReadOnly(role == 3);
        m_title->setReadOnly(role != 1);
    }
    Fill();
}

void CClusterInfoPage::SetInfo(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t ownerUid,
                               const char* title, const char* note, const char* bulletin, int show)
{
    m_majorid = majorid;
    m_minorid = minorid;
    m_ownerUid = ownerUid;
    // The page keeps its own GBK copies, cut to its buffers, with null stored as empty. When show
    // is 0 the fields keep their old content until Fill runs again, for instance from Initialize.
    GbkSafeCopy(m_titleText, sizeof m_titleText, title ? title : "");
    GbkSafeCopy(m_noteText, sizeof m_noteText, note ? note : "");
    GbkSafeCopy(m_bulletinText, sizeof m_bulletinText, bulletin ? bulletin : "");
    m_modified = 0;
    if (show)
        Fill();
}

void CClusterInfoPage::Fill()
{
    // The setters below emit textChanged. The flag lets OnTextChanged tell them from typing;
    // without it, merely showing a group would mark the sheet as modified.
    m_filling = true;
    m_code->setText(GroupCodeText(m_majorid, m_minorid));
    m_owner->setText(QString::number(m_ownerUid));
    m_title->setText(GbkToQString(m_titleText));
    m_note->setPlainText(GbkToQString(m_noteText));
    m_bulletin->setPlainText(GbkToQString(m_bulletinText));
    m_filling = false;
}

void CClusterInfoPage::OnTextChanged()
{
    if (!m_filling)
        SetModified(1);
}

void CClusterInfoPage::SetModified(int flag)
{
    m_modified = flag;
    // Clearing the flag stays within the page; the sheet is told only when something was changed.
    if (flag && m_sheet)
        m_sheet->SetModified();
}

int CClusterInfoPage::GetInfo(ClusterRecord& record)
{
    ReadFieldGbk(m_title->text(), record.title, sizeof record.title);
    // A group must have a title. An empty one stops here with 0, before the note and bulletin are
    // read, and puts the focus back in the title field.
    if (record.title[0] == '\0') {
        ClusterBox(this, QStringLiteral("请输入群主题！"), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        m_title->setFocus();
        return 0;
    }
    ReadFieldGbk(m_note->toPlainText(), record.note, sizeof record.note);
    ReadFieldGbk(m_bulletin->toPlainText(), record.bulletin, sizeof record.bulletin);
    // The page's copies follow what was just read, so a later Fill shows the new texts and not the
    // ones from before the edit.
    GbkSafeCopy(m_titleText, sizeof m_titleText, record.title);
    GbkSafeCopy(m_noteText, sizeof m_noteText, record.note);
    GbkSafeCopy(m_bulletinText, sizeof m_bulletinText, record.bulletin);
    return 1;
}

CClusterMemberPage::CClusterMemberPage(CClusterInfoSheet* sheet, IClusterService& manager, ClusterRecord& group,
                                       QWidget* parent)
    : CClusterPage(sheet, QStringLiteral("成员列表"), parent), m_manager(&manager), m_group(&group)
{
    // The page owns neither the service nor the group record. Forget has to be called before the
    // record goes away.
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("用户号码"), QStringLiteral("用户名")});
    m_list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 110);
    const QString texts[kButtonCount] = {QStringLiteral("邀请加入"), QStringLiteral("加为好友"),
                                         QStringLiteral("删除该成员"), QStringLiteral("设为管理员"),
                                         QStringLiteral("删除管理员")};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i] = new QPushButton(texts[i], this);
        m_buttons[i]->setAutoDefault(false);
    }
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CClusterMemberPage::UpdateButtons);
    // Clicking the row that is already selected changes no selection, so this second signal is
    // what refreshes the buttons after the member's standing has changed.
    connect(m_list, &QTreeWidget::itemClicked, this, &CClusterMemberPage::UpdateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CClusterMemberPage::OnDoubleClick);
    connect(m_buttons[kInvite], &QPushButton::clicked, this, &CClusterMemberPage::OnInvite);
    connect(m_buttons[kAddFriend], &QPushButton::clicked, this, &CClusterMemberPage::OnAddFriend);
    connect(m_buttons[kRemove], &QPushButton::clicked, this, &CClusterMemberPage::OnRemove);
    connect(m_buttons[kAppoint], &QPushButton::clicked, this, [this] { OnAppoint(true); });
    connect(m_buttons[kDepose], &QPushButton::clicked, this, [this] { OnAppoint(false); });
}

void CClusterMemberPage::resizeEvent(QResizeEvent* event)
{
    const QRect r = rect();
    // The right 90 pixels are kept for the buttons, which are 80 wide and 25 high at steps of 28;
    // the third one, i = 2, starts 88 below the top.
    m_list->setGeometry(QRect(QPoint(r.left() + 4, r.top() + 32), QPoint(r.right() - 90, r.bottom() - 8)));
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[i]->setGeometry(r.right() - 86, r.top() + 32 + 28 * i, 80, 25);
    CClusterPage::resizeEvent(event);
}

void CClusterMemberPage::Forget()
{
    // The methods that read the record test this pointer first, directly or through UserIsOwner
    // and UserIsManager, so the page can outlive the group.
    m_group = nullptr;
    m_list->clear();
}

bool CClusterMemberPage::UserIsOwner() const
{
    return m_group && m_group->ownerUid == m_manager->OwnUid();
}

bool CClusterMemberPage::UserIsManager() const
{
    return m_group && m_manager->IsManager(*m_group, m_manager->OwnUid());
}

void CClusterMemberPage::FillMembers()
{
    m_list->clear();
    m_ownerListed = false;
    if (!m_group)
        return;
    // Keeps the owner on top, then the vice managers, then the rest, whatever the record's order.
    // Members 30 (plain), 20 (vice), 10 (owner) and 40 (vice) end up as 10, 40, 20, 30: each vice
    // manager goes in directly below the owner, or at the very top while the owner has not come up
    // yet.
    for (const auto& entry : m_group->members) {
        const UserRecord& member = *entry;
        auto* item = new QTreeWidgetItem({QString::number(member.uid), GbkToQString(GetUserDisplayName(&member))});
        item->setData(0, Qt::UserRole, member.uid);
        item->setTextAlignment(1, Qt::AlignCenter);
        int image = kImageMember;
        if (member.uid == m_group->ownerUid) {
            image = kImageOwner;
            m_list->insertTopLevelItem(0, item);
            m_ownerListed = true;
        } else if (IsViceManager(m_group, member.uid)) {
            image = kImageVice;
            m_list->insertTopLevelItem(m_ownerListed ? 1 : 0, item);
        } else {
            m_list->addTopLevelItem(item);
        }
        item->setData(0, kImageRole, image);
        item->setIcon(0, MemberIcon(*m_manager, image));
    }
    // The refilled list has no chosen member, so the buttons that act on one are off until a row
    // is selected. Inviting needs no row and depends only on the user's own rights.
    for (int i = kAddFriend; i < kButtonCount; ++i)
        m_buttons[i]->setEnabled(false);
    UpdateInviteButton();
}

std::uint32_t CClusterMemberPage::SelectedUid() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // The current item can be one that is not selected, hence both tests. 0 stands for no
    // selection.
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toUInt() : 0;
}

int CClusterMemberPage::RowImage(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(0, kImageRole).toInt() : -1;
}

void CClusterMemberPage::UpdateInviteButton()
{
    m_buttons[kInvite]->setEnabled(UserIsManager());
}

void CClusterMemberPage::UpdateButtons()
{
    const std::uint32_t uid = SelectedUid();
    if (uid == 0 || !m_group)
        return;
    const std::uint32_t own = m_manager->OwnUid();
    const bool vice = IsViceManager(m_group, uid) != 0;
    bool appoint = false;
    bool depose = false;
    bool remove = false;
    bool addFriend = uid != own;
    // What is allowed depends on both the user and the chosen member. Take owner 10, vice manager
    // 20 and plain member 30. User 10 may remove either, appoint 30 and depose 20; user 20 may
    // remove 30 but not 10; user 30 may only add the others as friends. Nobody gets any of these
    // buttons for their own row.
    if (uid == own) {
        addFriend = false;
    } else if (UserIsOwner()) {
        appoint = !vice;
        depose = vice;
        remove = true;
    } else if (IsViceManager(m_group, own)) {
        remove = !vice && uid != m_group->ownerUid;
    }
    m_buttons[kAppoint]->setEnabled(appoint);
    m_buttons[kDepose]->setEnabled(depose);
    m_buttons[kRemove]->setEnabled(remove);
    m_buttons[kAddFriend]->setEnabled(addFriend);
}

void CClusterMemberPage::OnAppoint(bool appoint)
{
    const std::uint32_t uid = SelectedUid();
    // Checked again at the click, as the record may have changed since the buttons were set.
    // UserIsOwner comes first because it also makes sure that m_group isn't null.
    if (!UserIsOwner() || uid == 0 || uid == m_manager->OwnUid())
        return;
    if (appoint)
        m_manager->SendAppoint(m_group->majorid, m_group->minorid, uid);
    else
        m_manager->SendDepose(m_group->majorid, m_group->minorid, uid);
}

void CClusterMemberPage::OnRemove()
{
    const std::uint32_t uid = SelectedUid();
    // UserIsManager has to stay first, since it guards the use of m_group after it. The owner and
    // the user can't be removed.
    if (!UserIsManager() || uid == 0 || uid == m_group->ownerUid || uid == m_manager->OwnUid())
        return;
    // One vice manager can't remove another; that is left to the owner.
    if (IsViceManager(m_group, uid) && !UserIsOwner())
        return;
    m_manager->RemoveMember(m_group->majorid, m_group->minorid, uid, this);
}

void CClusterMemberPage::OnAddFriend()
{
    const std::uint32_t uid = SelectedUid();
    if (uid == 0)
        return;
    ClusterNotice notice;
    notice.subject = uid;
    // Carries the page's address as a number, to tell the host which page the notice came from.
    notice.group = reinterpret_cast<std::uintptr_t>(this);
    m_manager->NotifyHost(CLUSTER_EVT_ADD_FRIEND, &notice);
}

void CClusterMemberPage::OnInvite()
{
    if (!UserIsManager())
        return;
    ClusterNotice notice;
    // This event uses the fields in its own way: majorid holds the page's address, and the group's
    // two numbers move down one place. For group 1234 with minorid 5, minorid is 1234 and subject
    // is 5. Whoever handles the event has to read them in this order.
    notice.majorid = reinterpret_cast<std::uintptr_t>(this);
    notice.minorid = m_group->majorid;
    notice.subject = m_group->minorid;
    m_manager->NotifyHost(CLUSTER_EVT_INVITE_CONTACTS, &notice);
}

void CClusterMemberPage::OnDoubleClick()
{
    const std::uint32_t uid = SelectedUid();
    // Looks the uid up in the record afresh, so a member who has left since the list was filled
    // gives null and no notice is sent.
    UserRecord* member = m_group && uid != 0 ? FindMemberByUid(m_group->members, uid) : nullptr;
    if (member)
        m_manager->NotifyHost(CLUSTER_EVT_VIEW_MEMBER, member);
}

CClusterRecvPage::CClusterRecvPage(CClusterInfoSheet* sheet, QWidget* parent)
    : CClusterPage(sheet, QStringLiteral("接收消息"), parent)
{
    const QString texts[4] = {QStringLiteral("接收并给出提示信息"), QStringLiteral("自动弹出消息"),
                              QStringLiteral("接收但不给出提示信息（只保存在消息记录中）"),
                              QStringLiteral("不接收此群的所有消息")};
    MakeChoices(this, m_choices, texts, [this](int value) { Choose(value); });
}

void CClusterRecvPage::Choose(int value)
{
    // Clicking the choice that already holds changes nothing and doesn't mark the sheet. The
    // comparison must come before m_value is overwritten.
    if (value != m_value && m_sheet)
        m_sheet->SetModified();
    m_value = value;
}

void CClusterRecvPage::SetRecvType(int value, int show)
{
    m_value = value;
    // The value is kept even outside 0 to 3, but then no button is checked for it, as it would
    // index past the array.
    if (show && value >= 0 && value <= 3)
        m_choices[value]->setChecked(true);
}

void CClusterRecvPage::EnableChoices(bool enable)
{
    for (QRadioButton* choice : m_choices)
        choice->setEnabled(enable);
}

CClusterSecurityPage::CClusterSecurityPage(CClusterInfoSheet* sheet, QWidget* parent)
    : CClusterPage(sheet, QStringLiteral("安全选项"), parent)
{
    const QString texts[3] = {QStringLiteral("允许任何人加入"), QStringLiteral("需要向管理员申请才能加入"),
                              QStringLiteral("不允许任何人加入")};
    MakeChoices(this, m_choices, texts, [this](int value) { Choose(value); });
}

void CClusterSecurityPage::Initialize()
{
    // Shows the value stored by an earlier SetSecurity, then locks the choices for role 3.
    SetSecurity(m_value, 1);
    if (Role() == 3) {
        for (QRadioButton* choice : m_choices)
            choice->setEnabled(false);
    }
}

void CClusterSecurityPage::Choose(int value)
{
    if (value != m_value && m_sheet)
        m_sheet->SetModified();
    m_value = value;
}

void CClusterSecurityPage::SetSecurity(int value, int show)
{
    m_value = value;
    // Only a show of exactly 1 updates the buttons, unlike SetRecvType, which takes any value but
    // 0.
    if (show != 1 || value < 0 || value > 2)
        return;
    // In an exclusive group, unchecking the checked button has no effect; checking another one
    // releases it. Going from 0 to 2, the pass for i = 0 does nothing and the pass for i = 2 makes
    // the switch.
    for (int i = 0; i < 3; ++i)
        m_choices[i]->setChecked(i == value);
}
