/*
 * Lets the user move contacts from a friends list, filtered by group, into a list of chosen ones
 * with an upper limit. The caller sets mode, limit and excluded users first; exec then runs
 * OnInitDialog, which reads them to fill the lists and captions. Rows in both lists carry the uid
 * in the user data of column 0, and lookups go by that, not by the text shown. The chosen uids are
 * copied into m_chosen in accept, so edits to the list count only once confirmed.
 */
#include "RecipientChooserDlg.h"

#include "ContactTreeCtrl.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "PresenceStatus.h"
#include "Prompter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The chooser's controls share one light background.
constexpr COLORREF kControlBackground = 0xFAF3F0;
// Presence icons above this one are replaced by kUnknownPresenceIcon.
constexpr int kHighestPresenceIcon = 13;
constexpr int kUnknownPresenceIcon = 3;
// OnAddAll uses this both as the highest icon and as the fallback, so larger values are cut down
// to 2.
constexpr int kAddAllHighestIcon = 2;

QTreeWidget* MakeList(QWidget* parent, int id)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("用户昵称"), QStringLiteral("显示名称")});
    return list;
}

} // namespace

void ShowTooManyRecipients(QWidget* parent, int limit)
{
    Prompter().MessageBox(parent, QStringLiteral("您选择的人数已经超过 %1 人，不能再添加！").arg(limit),
                          QStringLiteral("人数超过上限"), MB_OK | MB_ICONINFORMATION);
}

CRecipientChooserDlg::CRecipientChooserDlg(const CContactTreeHost& contacts, QWidget* parent)
    : QDialog(parent), m_contacts(contacts)
{
    setObjectName(QStringLiteral("recipientChooserDlg"));
    setWindowTitle(QStringLiteral("选择呼叫接收人"));
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("combo%1").arg(IDC_GROUP));
    m_friends = MakeList(this, IDC_FRIENDS);
    m_chosenList = MakeList(this, IDC_CHOSEN);
    m_limitLabel = new QLabel(this);
    m_limitLabel->setObjectName(QStringLiteral("static%1").arg(IDC_LIMIT));

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (const auto& [id, text] : {std::pair{IDC_ADD, "添加 >>"}, std::pair{IDC_ADD_ALL, "添加所有>>>"},
                                   std::pair{IDC_REMOVE, "删除 <<"}, std::pair{IDC_REMOVE_ALL, "删除所有<<<"},
                                   std::pair{IDC_DETAILS, "详细资料(&D)"}})
        middle->addWidget(AddButton(id, QString::fromUtf8(text)));
    middle->addStretch();
    Button(IDC_DETAILS)->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(m_group, 0, 0);
    grid->addWidget(m_limitLabel, 0, 2);
    grid->addWidget(m_friends, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_chosenList, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(AddButton(IDOK, QStringLiteral("确定(&O)")));
    bottom->addWidget(AddButton(IDCANCEL, QStringLiteral("取消(&C)")));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    resize(520, 360);

    connect(Button(IDC_ADD), &QPushButton::clicked, this, &CRecipientChooserDlg::OnAdd);
    connect(Button(IDC_ADD_ALL), &QPushButton::clicked, this, &CRecipientChooserDlg::OnAddAll);
    connect(Button(IDC_REMOVE), &QPushButton::clicked, this, &CRecipientChooserDlg::OnRemove);
    connect(Button(IDC_REMOVE_ALL), &QPushButton::clicked, this, &CRecipientChooserDlg::OnRemoveAll);
    connect(Button(IDOK), &QPushButton::clicked, this, &CRecipientChooserDlg::accept);
    connect(Button(IDCANCEL), &QPushButton::clicked, this, &CRecipientChooserDlg::reject);
    // A double click on a row does the same as the button: it adds from the left list and removes
    // from the right one.
    connect(m_friends, &QTreeWidget::itemDoubleClicked, this, &CRecipientChooserDlg::OnAdd);
    connect(m_chosenList, &QTreeWidget::itemDoubleClicked, this, &CRecipientChooserDlg::OnRemove);
    // activated is sent for the user's choices, not for setCurrentIndex, so filling the combo box
    // in OnInitDialog does not call OnGroupChanged.
    connect(m_group, &QComboBox::activated, this, &CRecipientChooserDlg::OnGroupChanged);

    // Every control but the group filter shares the chooser's background.
    const QColor background = ColorRefToQColor(kControlBackground);
    for (QWidget* control : {static_cast<QWidget*>(m_friends), static_cast<QWidget*>(m_chosenList),
                             static_cast<QWidget*>(m_limitLabel)}) {
        QPalette palette = control->palette();
        // The lists paint their rows on Base and the label paints on Window, so both roles get the
        // colour.
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Window, background);
        control->setPalette(palette);
        control->setAutoFillBackground(true);
    }
}

QPushButton* CRecipientChooserDlg::AddButton(int id, const QString& text)
{
    return m_buttons.Add(this, id, text);
}

QPushButton* CRecipientChooserDlg::Button(int id) const
{
    return m_buttons.Find(id);
}

int CRecipientChooserDlg::exec()
{
    // Setup waits until here because mode, limit and excluded users are set after construction.
    OnInitDialog();
    return QDialog::exec();
}

void CRecipientChooserDlg::OnInitDialog()
{
    // A second exec would otherwise add every group to the combo box again.
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    // The columns take their widths from the lists' laid-out sizes.
    layout()->activate();
    const int friendsWidth = m_friends->width() - 2 * m_friends->frameWidth();
    // Half the usable width goes to each column, then the second gets a little more than the
    // first: 210 gives 100 - 15 = 85 and 100 + 3 = 103.
    m_friends->setColumnWidth(0, (friendsWidth - 10) / 2 - 15);
    m_friends->setColumnWidth(1, (friendsWidth - 10) / 2 + 3);
    const int chosenWidth = m_chosenList->width() - 2 * m_chosenList->frameWidth();
    m_chosenList->setColumnWidth(0, chosenWidth / 2 - 15);
    m_chosenList->setColumnWidth(1, chosenWidth / 2 + 3);

    m_group->addItem(QStringLiteral("所有好友"), kAllFriends);
    for (const auto& group : m_contacts.m_listGroups)
        m_group->addItem(GbkToQString(group->nick), group->uid);
    m_group->setCurrentIndex(0);
    m_nCurrentGroup = 0;
    // Called directly, since setting the index does not trigger the fill. Index 0 is the entry for
    // all friends, added first above.
    FillFriends(kAllFriends);

    // Both invite modes change the wording alone; the limit applies in every mode.
    const bool invite = m_nMode == kModeInvite || m_nMode == kModeGroupInvite;
    if (invite) {
        m_limitLabel->setText(QStringLiteral("被邀请人（最大%1人）：").arg(m_nLimit));
        setWindowTitle(QStringLiteral("选择被邀请人"));
    } else {
        m_limitLabel->setText(QStringLiteral("呼叫接收人（最大%1人）：").arg(m_nLimit));
    }
}

// Picks the row's picture in two steps: a presence icon above highest becomes fallback, then
// gender 1 shifts the result by kFemaleIconOffset. With 13 and 3 as bounds, icon 13 stays and 14
// becomes 3 before the shift.
int CRecipientChooserDlg::RowImage(const UserRecord& user, int highest, int fallback) const
{
    int presence = PresenceInfoOf(user.status).treeIcon;
    if (presence > highest)
        presence = fallback;
    return (user.gender == 1 ? kFemaleIconOffset : 0) + presence;
}

void CRecipientChooserDlg::AddFriendRow(const UserRecord& user)
{
    // Filtering here covers both ways of filling the list, by group and for all friends.
    if (m_excluded.count(user.uid))
        return;
    auto* item = new QTreeWidgetItem({GbkToQString(user.nick), GbkToQString(GetUserDisplayName(&user))});
    if (CContactTreeCtrl* tree = m_contacts.ContactTree())
        item->setIcon(0, tree->Image(RowImage(user, kHighestPresenceIcon, kUnknownPresenceIcon)));
    item->setData(0, Qt::UserRole, user.uid);
    m_friends->addTopLevelItem(item);
}

void CRecipientChooserDlg::FillFriends(std::uint32_t groupData)
{
    // Values below this bound return before the clear, so the rows already shown stay.
    if (groupData < kAllFriends - 1)
        return;
    m_friends->clear();
    if (groupData == kAllFriends) {
        for (const auto& user : m_contacts.m_listContacts)
            AddFriendRow(*user);
        return;
    }
    const UserRecord* group = FindUserInList(&m_contacts.m_listGroups, groupData);
    CContactTreeCtrl* tree = m_contacts.ContactTree();
    // The list is already empty at this point, so a group that is unknown or has no tree node
    // shows no friends.
    if (!group || !group->treeItem || !tree)
        return;
    // A group's members are read from the children of its node in the contact tree, whose item
    // data are uids.
    for (HTREEITEM child = tree->GetChildItem(static_cast<HTREEITEM>(group->treeItem)); child;
         child = tree->GetNextSiblingItem(child)) {
        // A child that is not a contact ends the fill; the rows added before it remain.
        const UserRecord* user = m_contacts.FindContact(tree->GetItemData(child));
        if (!user)
            return;
        AddFriendRow(*user);
    }
}

void CRecipientChooserDlg::OnGroupChanged(int index)
{
    // activated also arrives when the same entry is picked again; refilling then would lose the
    // selection for nothing.
    if (index == m_nCurrentGroup)
        return;
    m_nCurrentGroup = index;
    FillFriends(m_group->itemData(index).toUInt());
}

bool CRecipientChooserDlg::IsChosen(std::uint32_t uid) const
{
    for (int row = 0; row < m_chosenList->topLevelItemCount(); ++row) {
        if (m_chosenList->topLevelItem(row)->data(0, Qt::UserRole).toUInt() == uid)
            return true;
    }
    return false;
}

bool CRecipientChooserDlg::ChosenFull() const
{
    // With a limit of 30, the 30th user still fits and the 31st is refused.
    return m_chosenList->topLevelItemCount() >= m_nLimit;
}

void CRecipientChooserDlg::ShowFullMessage()
{
    ShowTooManyRecipients(this, m_nLimit);
}

// The callers decide on the first column's text and the icon: OnAdd passes the uid as text,
// OnAddAll the nick. IsChosen and accept read the stored uid, so they treat both kinds of row
// alike.
void CRecipientChooserDlg::AppendChosen(const UserRecord& user, const QString& text, int image)
{
    auto* item = new QTreeWidgetItem({text, GbkToQString(GetUserDisplayName(&user))});
    if (CContactTreeCtrl* tree = m_contacts.ContactTree())
        item->setIcon(0, tree->Image(image));
    item->setData(0, Qt::UserRole, user.uid);
    m_chosenList->addTopLevelItem(item);
}

void CRecipientChooserDlg::OnAdd()
{
    // Checked before the selection, so a full list brings up the message even when no friend is
    // selected.
    if (ChosenFull()) {
        ShowFullMessage();
        return;
    }
    const QTreeWidgetItem* selected = m_friends->currentItem();
    // The current item can be one that is no longer selected, so both are checked.
    if (!selected || !selected->isSelected())
        return;
    const std::uint32_t uid = selected->data(0, Qt::UserRole).toUInt();
    const UserRecord* user = m_contacts.FindContact(uid);
    // A user already chosen, or no longer a contact, is passed over without a message.
    if (IsChosen(uid) || !user)
        return;
    AppendChosen(*user, QString::number(uid), RowImage(*user, kHighestPresenceIcon, kUnknownPresenceIcon));
}

void CRecipientChooserDlg::OnAddAll()
{
    if (ChosenFull()) {
        ShowFullMessage();
        return;
    }
    // The limit is tested before each row, and reaching it midway ends the loop silently. With 25
    // of 30 chosen and 20 new friends listed, the first 5 are added.
    for (int row = 0; row < m_friends->topLevelItemCount() && !ChosenFull(); ++row) {
        const std::uint32_t uid = m_friends->topLevelItem(row)->data(0, Qt::UserRole).toUInt();
        const UserRecord* user = m_contacts.FindContact(uid);
        if (IsChosen(uid) || !user)
            continue;
        AppendChosen(*user, GbkToQString(user->nick), RowImage(*user, kAddAllHighestIcon, kAddAllHighestIcon));
    }
}

void CRecipientChooserDlg::OnRemove()
{
    QTreeWidgetItem* selected = m_chosenList->currentItem();
    // Deleting a tree widget item also takes it out of its list.
    if (selected && selected->isSelected())
        delete selected;
}

void CRecipientChooserDlg::OnRemoveAll()
{
    m_chosenList->clear();
}

void CRecipientChooserDlg::accept()
{
    // Starting from empty keeps a repeated exec from adding to the earlier result. The order is
    // that of the chosen list, and cancelling leaves m_chosen untouched.
    m_chosen.clear();
    for (int row = 0; row < m_chosenList->topLevelItemCount(); ++row)
        m_chosen.push_back(m_chosenList->topLevelItem(row)->data(0, Qt::UserRole).toUInt());
    QDialog::accept();
}
