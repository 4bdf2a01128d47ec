/*
 * Runs the sign-up dialog, a stack of six pages, and also acts as the receiver of update notices.
 * ShowNewUser opens it modally; NextClicked checks a page before leaving it, and on the security
 * page RegisterUser sends the request through the host callbacks and picks the page to show next.
 * Separately, window messages start the download of an update package and, once package and
 * signature are both there, unpack it and tell the owner window to restart. That second path works
 * without any page having been built. UpdateActions derives the button states from the current
 * page and m_registered.
 */
#include "NewUserForm.h"

#include "ChinaPlaces.h"
#include "FileUtils.h"
#include "GbkText.h"
#include "Prompter.h"
#include "RegisterLimit.h"
#include "Registration.h"
#include "SysOpt.h"
#include "UpdatePackage.h"
#include "UpdateSwap.h"
#include "UpdaterLog.h"
#include "WindowTable.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace updater {
namespace {

// The values are the positions in the page stack, so they must follow the order in which
// BuildPages adds the pages. Stepping by one and the step number in the title rely on it too.
enum Pages { kBasic, kContact, kDetail, kSecurity, kStatus, kResult };

const QString kCaption = QStringLiteral("申请沃澜帐号(共4步)");
const QString kError = QStringLiteral("出错");
const QString kExampleEmail = QStringLiteral("user@example.com");
constexpr int kUpdateFolderDepth = 4;
constexpr char kSettingsFile[] = "SysOpt.ini";
constexpr size_t kHandBackBytes = 99;

QStringList CommaItems(const char* text)
{
    // Empty parts are kept, so ",a,b" gives three items with the blank one at 0 and positions stay
    // in line with kCityLists.
    return QString::fromUtf8(text).split(QLatin1Char(','));
}

QComboBox* Choices(const QString& name, const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

QLineEdit* Edit(const QString& name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

// The blank first item makes the position equal the number: Numbered(12) has 13 items and "12" is
// at 12. Position 0 means no choice.
QStringList Numbered(int last)
{
    QStringList items{QString()};
    for (int i = 1; i <= last; ++i)
        items << QString::number(i);
    return items;
}

// Each button's id is its position in names, which CheckedIndex later returns as the value for the
// request. Needs at least one name and a text for each, because button 0 is checked as the
// default.
QButtonGroup* Radios(const QStringList& names, const QStringList& texts, QLayout* layout, QWidget* parent)
{
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < names.size(); ++i) {
        auto* radio = new QRadioButton(texts[i], parent);
        radio->setObjectName(names[i]);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    group->button(0)->setChecked(true);
    return group;
}

int CheckedIndex(const QButtonGroup* group)
{
    // The group answers -1 when no button is checked; that counts as the first choice.
    return group->checkedId() < 0 ? 0 : group->checkedId();
}

std::string Gbk(const QString& text)
{
    return QStringToGbk(text);
}

// Copies at most 99 bytes and a zero into a 100-byte buffer of the host.
void HandBack(char* buffer, const std::string& text)
{
    if (!buffer)
        return;
    // With 99 as the limit the closing zero lands at index 99 at the latest, the last byte of the
    // host's buffer.
    const size_t length = GbkSafeLength(text.data(), text.size(), kHandBackBytes);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

TFrmNewUser::TFrmNewUser(TNewUserFormHost host, HWND ownerWindow)
    : m_host(std::move(host))
    , m_owner(ownerWindow > 0 ? ownerWindow : 0)
{
    setObjectName(QStringLiteral("FrmNewUser"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowTitle(kCaption);
    setFixedSize(425, 287);
    // From here on messages can arrive although no page exists yet, so the update handling must
    // not touch the page widgets.
    m_handle = RegisterWindow(*this, *this);
}

TFrmNewUser::~TFrmNewUser()
{
    // The handle is given up while the object is still whole, before its members and the QDialog
    // base are destroyed.
    UnregisterWindow(m_handle);
}

// Showing by show() or exec() comes through here, so the pages are there before the window
// appears. Hiding builds nothing.
void TFrmNewUser::setVisible(bool visible)
{
    if (visible)
        EnsurePages();
    QDialog::setVisible(visible);
}

// The form lives from the start for the update notices; most users never open it, so its pages are made
// on its first show.
void TFrmNewUser::EnsurePages()
{
    // m_pages doubles as the mark that the pages are built.
    if (m_pages)
        return;
    BuildPages();
    // Must follow BuildPages: it fills the provinces and selects the first page, which already
    // touches the three buttons.
    ResetChoices();
    UpdateActions();
}

void TFrmNewUser::BuildPages()
{
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setFixedWidth(110);
    picture->setStyleSheet(QStringLiteral("background: #dfe8f3;"));
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // The order here fixes the index of each page and must match the Pages enumeration.
    for (QWidget* page : {BasicPage(), ContactPage(), DetailPage(), SecurityPage(), StatusPage(), ResultPage()})
        m_pages->addWidget(page);

    m_prior = new QPushButton(QStringLiteral("< 上一步(&P)"), this);
    m_prior->setObjectName(QStringLiteral("actPrior"));
    m_next = new QPushButton(QStringLiteral("下一步(&N) >"), this);
    m_next->setObjectName(QStringLiteral("actNext"));
    m_next->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("actCancel"));
    connect(m_prior, &QPushButton::clicked, this, [this] { PriorClicked(); });
    connect(m_next, &QPushButton::clicked, this, [this] { NextClicked(); });
    // The same button serves as the finish button after a registration. Both uses end in reject(),
    // which is why ShowNewUser goes by m_registered and not by the dialog's result.
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(m_pages, 1);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_prior);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(separator);
    layout->addLayout(buttons);
}

QWidget* TFrmNewUser::BasicPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("基本资料"));
    auto* form = new QFormLayout(page);
    // The limit counts QString characters, not GBK bytes; a Chinese character counts once here but
    // takes two bytes in GBK.
    m_nickName = Edit(QStringLiteral("edtNickName"), 20, page);
    m_sex = Choices(QStringLiteral("edtSex"), {QStringLiteral("男"), QStringLiteral("女")}, page);
    m_birthMonth = Choices(QStringLiteral("edtBirthMonth"), Numbered(12), page);
    m_birthDay = Choices(QStringLiteral("edtBirthDay"), Numbered(31), page);
    m_country = Choices(QStringLiteral("edtCountry"), {QStringLiteral("中国"), QStringLiteral("国外")}, page);
    // Province and city start without items; CountryChanged and ProvinceChanged fill them.
    m_province = Choices(QStringLiteral("edtProvince"), {}, page);
    m_city = Choices(QStringLiteral("edtCity"), {}, page);
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(m_birthMonth);
    birthday->addWidget(m_birthDay);
    form->addRow(QStringLiteral("昵  称："), m_nickName);
    form->addRow(QString(), new QLabel(QStringLiteral("(必填)"), page));
    form->addRow(QStringLiteral("性  别："), m_sex);
    form->addRow(QStringLiteral("生  日："), birthday);
    form->addRow(QStringLiteral("国  家："), m_country);
    form->addRow(QStringLiteral("省  份："), m_province);
    form->addRow(QStringLiteral("城  市："), m_city);
    // Connected after the boxes are filled, because adding the first item already changes the
    // current index. The handlers use widgets of this page and buttons that BuildPages makes
    // later.
    connect(m_nickName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(m_country, &QComboBox::currentIndexChanged, this, [this] { CountryChanged(); });
    connect(m_province, &QComboBox::currentIndexChanged, this, [this] { ProvinceChanged(); });
    return page;
}

QWidget* TFrmNewUser::ContactPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("联系方式"));
    auto* form = new QFormLayout(page);
    m_email = Edit(QStringLiteral("edtEmail"), 90, page);
    // textEdited fires for the user's typing but not for setText, so the lower-casing does not
    // call itself again.
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != text.toLower())
            m_email->setText(text.toLower());
    });
    m_phone = Edit(QStringLiteral("edtPhone"), 14, page);
    m_mobile = Edit(QStringLiteral("edtMoveTel"), 20, page);
    m_address = Edit(QStringLiteral("edtAddress"), 100, page);
    m_homePage = Edit(QStringLiteral("edtHomePage"), 100, page);
    form->addRow(QStringLiteral("电子邮件："), m_email);
    form->addRow(QString(), new QLabel(QStringLiteral("(电子邮件必填，用于找回密码)"), page));
    form->addRow(QStringLiteral("座  机："), m_phone);
    form->addRow(QStringLiteral("手  机："), m_mobile);
    form->addRow(QStringLiteral("地  址："), m_address);
    form->addRow(QStringLiteral("个人主页："), m_homePage);
    auto* group = new QGroupBox(QStringLiteral("以上资料"), page);
    auto* row = new QHBoxLayout(group);
    // The order gives the ids 0, 1 and 2 that RegisterUser passes on as visibility; reordering the
    // texts changes what is registered.
    m_visibility = Radios({QStringLiteral("rbOpenForAll"), QStringLiteral("rbOpenForFriend"), QStringLiteral("rbOpenForNone")},
                          {QStringLiteral("完全公开"), QStringLiteral("仅好友可见"), QStringLiteral("完全保密")}, row, group);
    form->addRow(group);
    return page;
}

QWidget* TFrmNewUser::DetailPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("详细资料"));
    auto* form = new QFormLayout(page);
    // RegisterUser passes the position of the choice, not its text: "学生" goes out as 13 and the
    // blank item as 0. The same holds for blood type, marriage and constellation, so new items
    // belong at the end.
    m_profession = Choices(QStringLiteral("edtProfession"),
                           {QString(), QStringLiteral("服务行业"), QStringLiteral("工程师"), QStringLiteral("计算机业"),
                            QStringLiteral("兼职"), QStringLiteral("教育业"), QStringLiteral("金融业"), QStringLiteral("老板"),
                            QStringLiteral("全职"), QStringLiteral("商业"), QStringLiteral("失业中"), QStringLiteral("退休"),
                            QStringLiteral("销售/广告/市场"), QStringLiteral("学生"), QStringLiteral("政府部门"),
                            QStringLiteral("制造业")},
                           page);
    m_bloodType = Choices(QStringLiteral("edtBloodType"),
                          {QString(), QStringLiteral("A型"), QStringLiteral("B型"), QStringLiteral("O型"),
                           QStringLiteral("AB型"), QStringLiteral("其他")},
                          page);
    m_marriage = Choices(QStringLiteral("edtMarry"), {QString(), QStringLiteral("未婚"), QStringLiteral("已婚")}, page);
    m_constellation = Choices(QStringLiteral("edtConstellation"),
                              {QString(), QStringLiteral("水瓶座"), QStringLiteral("双鱼座"), QStringLiteral("牧羊座"),
                               QStringLiteral("金牛座"), QStringLiteral("双子座"), QStringLiteral("巨蟹座"),
                               QStringLiteral("狮子座"), QStringLiteral("处女座"), QStringLiteral("天秤座"),
                               QStringLiteral("天蝎座"), QStringLiteral("射手座"), QStringLiteral("魔羯座")},
                              page);
    m_introduction = new QPlainTextEdit(page);
    m_introduction->setObjectName(QStringLiteral("edtGerenshuoming"));
    // A QPlainTextEdit has no length limit of its own, so longer text is cut to 200 characters
    // here. setPlainText raises textChanged once more, but that pass finds 200 characters and
    // stops.
    connect(m_introduction, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_introduction->toPlainText();
        if (text.size() > 200)
            m_introduction->setPlainText(text.left(200));
    });
    form->addRow(QStringLiteral("职业："), m_profession);
    form->addRow(QStringLiteral("血型："), m_bloodType);
    form->addRow(QStringLiteral("婚姻状况："), m_marriage);
    form->addRow(QStringLiteral("星座："), m_constellation);
    form->addRow(QStringLiteral("个人介绍："), m_introduction);
    return page;
}

QWidget* TFrmNewUser::SecurityPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("帐号安全"));
    auto* form = new QFormLayout(page);
    m_password = Edit(QStringLiteral("edtPassword"), 16, page);
    m_password->setEchoMode(QLineEdit::Password);
    m_password2 = Edit(QStringLiteral("edtPassword2"), 16, page);
    m_password2->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密    码："), m_password);
    form->addRow(QStringLiteral("密码确认："), m_password2);
    form->addRow(QString(), new QLabel(QStringLiteral("(必填，不能为空)"), page));
    auto* group = new QGroupBox(QStringLiteral("身份验证"), page);
    auto* column = new QVBoxLayout(group);
    // As with the visibility choice, the positions 0 to 2 are the values passed on, here as
    // addPolicy.
    m_addPolicy = Radios({QStringLiteral("rbAllowForAll"), QStringLiteral("rbAllowForAuth"), QStringLiteral("rbAllowForNone")},
                         {QStringLiteral("允许任何人把我加为好友"), QStringLiteral("需要身份验证才能把我加为好友"),
                          QStringLiteral("不允许任何人把我加为好友")},
                         column, group);
    form->addRow(group);
    connect(m_password, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(m_password2, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    return page;
}

QWidget* TFrmNewUser::StatusPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("申请注册号"));
    auto* layout = new QVBoxLayout(page);
    auto* status = new QLabel(QStringLiteral("正在申请号码，请稍候..."), page);
    status->setObjectName(QStringLiteral("lbStatus"));
    layout->addWidget(status);
    return page;
}

QWidget* TFrmNewUser::ResultPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("注册结果"));
    auto* layout = new QVBoxLayout(page);
    m_result = new QLabel(page);
    m_result->setObjectName(QStringLiteral("lbResult"));
    m_result->setAlignment(Qt::AlignCenter);
    // This field also carries the new number: RegisterUser writes it here and ShowNewUser reads it
    // back for the host.
    m_number = new QLineEdit(page);
    m_number->setObjectName(QStringLiteral("EdtNumber"));
    m_number->setReadOnly(true);
    layout->addStretch(1);
    layout->addWidget(m_result);
    layout->addWidget(m_number);
    layout->addStretch(1);
    return page;
}

void TFrmNewUser::ResetChoices()
{
    for (QComboBox* box : {m_sex, m_birthMonth, m_birthDay, m_country})
        box->setCurrentIndex(0);
    // Called directly because setting index 0 on a box that already stands at 0 raises no signal,
    // and the province list would stay empty on the first show.
    CountryChanged();
    for (QComboBox* box : {m_profession, m_marriage, m_bloodType, m_constellation})
        box->setCurrentIndex(0);
    SetPage(kBasic);
}

// Searches the whole dialog, so a box or line edit added to any page is cleared as well. The
// introduction is of another class and needs its own line. The pages must have been built.
void TFrmNewUser::ClearInputs()
{
    // Resetting the country or province box raises its change signal when the index moves, which
    // refills the dependent lists.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setCurrentIndex(0);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->clear();
    m_introduction->clear();
}

void TFrmNewUser::CountryChanged()
{
    // Clearing and refilling would each report a new index and rebuild the cities. The blocker
    // lasts to the end of the method, so the single direct call of ProvinceChanged does that work
    // once.
    const QSignalBlocker blocker(m_province);
    m_province->clear();
    if (m_country->currentText() == QStringLiteral("中国"))
        m_province->addItems(CommaItems(kProvinceList));
    // Abroad there is no province and the index is -1; ProvinceChanged and RegisterUser both turn
    // that into 0.
    m_province->setCurrentIndex(m_province->count() > 0 ? 0 : -1);
    ProvinceChanged();
}

void TFrmNewUser::ProvinceChanged()
{
    int index = m_province->currentIndex();
    // kCityLists has entries 0 to 35; an index outside, such as -1 for an empty province box,
    // falls back to the first list.
    if (index < 0 || index >= kProvinceCount)
        index = 0;
    m_city->clear();
    m_city->addItems(CommaItems(kCityLists[index]));
    m_city->setCurrentIndex(0);
}

int TFrmNewUser::Page() const
{
    // Before the first show there is no stack, and the first page is reported.
    return m_pages ? m_pages->currentIndex() : kBasic;
}

void TFrmNewUser::SetPage(int page)
{
    m_pages->setCurrentIndex(page);
    UpdateActions();
}

// Sets the buttons from the page and m_registered. It may be called at any time after the pages
// are built, and callers that changed a button by hand rely on it to restore the right state.
void TFrmNewUser::UpdateActions()
{
    const int page = Page();
    // Set back on every pass, so the finish text of the result page does not remain on other
    // pages.
    m_cancel->setText(QStringLiteral("取消(&C)"));
    m_cancel->setVisible(true);
    m_cancel->setEnabled(page != kStatus);
    switch (page) {
    case kBasic:
        m_prior->setVisible(false);
        m_next->setVisible(true);
        m_next->setEnabled(!m_nickName->text().isEmpty());
        break;
    case kContact:
    case kDetail:
        m_prior->setVisible(true);
        m_prior->setEnabled(true);
        m_next->setVisible(true);
        m_next->setEnabled(true);
        break;
    // Next keeps the enabled state it had on the detail page. The passwords are judged on the
    // click, in CheckSecurityPage, not while typing.
    case kSecurity:
        m_prior->setVisible(true);
        m_prior->setEnabled(true);
        break;
    // RegisterUser handles pending events on this page, so the buttons are off to keep a click
    // from starting a second request or leaving the page.
    case kStatus:
        m_prior->setEnabled(false);
        m_next->setEnabled(false);
        break;
    // After a success just the finish button remains. After a failure Prior is offered, which
    // PriorClicked sends to the first page, while Next stays disabled.
    default:
        m_prior->setVisible(!m_registered);
        m_prior->setEnabled(true);
        m_next->setVisible(!m_registered);
        m_next->setEnabled(false);
        if (m_registered)
            m_cancel->setText(QStringLiteral("完成(&F)"));
        break;
    }
    // The pages count from 0 and the steps from 1, so the security page, index 3, is titled step
    // 4.
    setWindowTitle(kCaption + QStringLiteral(" - 第") + QString::number(page + 1) + QStringLiteral("步"));
}

void TFrmNewUser::Tell(const QString& text, unsigned icon)
{
    Prompter().MessageBox(this, text, kError, MB_OK | icon);
}

// Goes by the page actually shown, which after RegisterUser can be the contact page or the result
// page. The status and result pages have no field to fill in.
void TFrmNewUser::FocusPage()
{
    switch (Page()) {
    case kBasic:
        m_nickName->setFocus();
        break;
    case kContact:
        m_email->setFocus();
        break;
    case kDetail:
        m_profession->setFocus();
        break;
    case kSecurity:
        m_password->setFocus();
        break;
    default:
        break;
    }
    // Replaces the button states that NextClicked sets for every outcome alike after a
    // registration with those of the page now shown.
    UpdateActions();
}

bool TFrmNewUser::CheckContactPage()
{
    // Blanks at either side are ignored for the check, so an address of blanks alone counts as
    // empty. Any answer of CheckEmail other than "-41" and "-42" passes.
    const std::string email = Gbk(m_email->text().trimmed());
    QString message;
    if (email.empty())
        message = QStringLiteral("电子邮件不能为空!\r\n\r\n注：电子邮件必填，用于找回密码！");
    else if (const std::string code = CheckEmail(email); code == "-41")
        message = QStringLiteral("电子邮件输入格式不正确!\r\n\r\n正确例子：") + kExampleEmail;
    else if (code == "-42")
        message = QStringLiteral("电子邮件输入太长!\r\n\r\n正确例子：") + kExampleEmail;
    if (message.isEmpty())
        return true;
    Tell(message, MB_ICONINFORMATION);
    m_email->setFocus();
    return false;
}

bool TFrmNewUser::CheckSecurityPage()
{
    const QString password = m_password->text();
    // Blanks at either end are refused because ShowNewUser trims the password before handing it to
    // the host, which would then hold another password than the registered one.
    if (!password.isEmpty() && password == m_password2->text() && password == password.trimmed())
        return true;
    Tell(QStringLiteral("密码出错或密码确认出错,请重新输入!\r\n\r\n注：密码不能为空且不能包括空格,另请检查密码确认是否正确."),
         MB_ICONINFORMATION);
    m_password->setFocus();
    return false;
}

// Asks before the request is sent and records nothing. RegisterUser records a success through the
// same file and clock, so failed tries do not use up the allowance.
bool TFrmNewUser::CheckRegisterLimit()
{
    const TRegisterLimit limit(m_host.limitFile.empty() ? TRegisterLimit::DefaultFileName() : m_host.limitFile,
                               m_host.clock);
    switch (limit.Check()) {
    case TRegisterLimit::Verdict::SameMinute:
        Tell(QStringLiteral("为了保证沃澜平台资源,每分钟只能注册一个帐号,请稍后再注册."), MB_ICONINFORMATION);
        return false;
    case TRegisterLimit::Verdict::DayFull:
        Tell(QStringLiteral("您今天注册了太多的帐号了,暂停止注册."), MB_ICONERROR);
        return false;
    default:
        return true;
    }
}

void TFrmNewUser::NextClicked()
{
    if (!m_next->isVisible() || !m_next->isEnabled())
        return;
    UpdateActions();
    const int page = Page();
    if (page == kContact && !CheckContactPage())
        return;
    // On the other pages Next moves on by one; here RegisterUser chooses the page, so the method
    // ends without stepping.
    if (page == kSecurity) {
        if (!CheckSecurityPage() || !CheckRegisterLimit())
            return;
        m_prior->setEnabled(false);
        m_next->setEnabled(false);
        RegisterUser();
        m_prior->setEnabled(true);
        m_next->setEnabled(true);
        FocusPage();
        return;
    }
    // The result page is the last one, so there is nothing to step to from it.
    if (page < kResult)
        SetPage(page + 1);
    FocusPage();
}

void TFrmNewUser::PriorClicked()
{
    UpdateActions();
    const int page = Page();
    // From the result page a single step back would land on the status page, which has no input.
    // The user starts again at the first page with the entries still filled in.
    if (page == kResult)
        SetPage(kBasic);
    else if (page >= kContact && page <= kStatus)
        SetPage(page - 1);
    UpdateActions();
}

// Collects the pages into a request, waits for the answer and shows the matching page. Texts go as
// GBK, choices as their positions. True means an account was made.
bool TFrmNewUser::RegisterUser()
{
    TRegistrationData data;
    data.portrait = m_portrait;
    data.nickName = Gbk(m_nickName->text());
    data.sex = m_sex->currentIndex();
    data.birthMonth = Gbk(m_birthMonth->currentText());
    data.birthDay = Gbk(m_birthDay->currentText());
    data.country = m_country->currentIndex();
    data.province = std::max(0, m_province->currentIndex());
    data.city = Gbk(m_city->currentText());
    data.email = Gbk(m_email->text());
    data.mobile = Gbk(m_mobile->text());
    data.phone = Gbk(m_phone->text());
    data.address = Gbk(m_address->text());
    data.homePage = Gbk(m_homePage->text());
    data.visibility = CheckedIndex(m_visibility);
    data.profession = m_profession->currentIndex();
    data.bloodType = m_bloodType->currentIndex();
    data.marriage = m_marriage->currentIndex();
    data.constellation = m_constellation->currentIndex();
    data.introduction = Gbk(m_introduction->toPlainText());
    data.password = Gbk(m_password->text());
    data.addPolicy = CheckedIndex(m_addPolicy);
    std::string request = BuildRegisterRequest(data);
    // The status page is shown and painted through processEvents before the request, because
    // requestFields holds this thread until it returns.
    SetPage(kStatus);
    QCoreApplication::processEvents();
    // Stays empty when there is no callback; ReadRegistrationAnswer then has to judge an empty
    // list.
    std::vector<std::string> list;
    if (m_host.requestFields)
        m_host.requestFields(request, list);
    // The password went out inside the request; nothing keeps a copy of it.
    WipeText(request);
    const TRegistrationAnswer answer = ReadRegistrationAnswer(std::move(list));
    // Preset for the failures that end on the result page; a success replaces it with the number.
    m_number->setText(QStringLiteral("失败!!"));
    switch (answer.kind) {
    case TRegistrationAnswer::Kind::Success: {
        m_result->setText(QStringLiteral("申请成功!您的注册号为:"));
        m_number->setText(GbkToQString(answer.number));
        // Must be set before SetPage(kResult), since UpdateActions reads it to choose between the
        // finish button and the way back.
        m_registered = true;
        const TRegisterLimit limit(m_host.limitFile.empty() ? TRegisterLimit::DefaultFileName() : m_host.limitFile,
                                   m_host.clock);
        // The account exists by now, so a limit file that cannot be written is logged and the
        // registration still counts as a success.
        if (!limit.Record())
            qCWarning(lcUpdater, "the registration limit file cannot be written");
        SetPage(kResult);
        return true;
    }
    case TRegistrationAnswer::Kind::Suspended:
        m_result->setText(QStringLiteral("申请失败, 可能注册服务被暂停!"));
        SetPage(kResult);
        return false;
    case TRegistrationAnswer::Kind::EmailTaken:
        // The user can cure this by changing one field, so the form returns to the contact page
        // instead of ending on the result page.
        Tell(QStringLiteral("该电子邮件已被注册，请更换一个!\r\n\r\n注：为保证用户信息安全，电子邮件必须全站唯一！"),
             MB_ICONINFORMATION);
        SetPage(kContact);
        m_email->setFocus();
        return false;
    default:
        m_result->setText(QStringLiteral("申请失败,可能服务器正忙!"));
        SetPage(kResult);
        return false;
    }
}

// Runs the dialog until it is closed. Returns 1 with both host buffers filled after a
// registration, else 0 with the buffers untouched. Each buffer needs room for 100 bytes; a null
// one is skipped.
unsigned char TFrmNewUser::ShowNewUser(char* number, char* password)
{
    // Needed before exec() would build the pages itself, because the next calls already use their
    // widgets.
    EnsurePages();
    SetPage(kBasic);
    ClearInputs();
    UpdateActions();
    m_nickName->setFocus();
    exec();
    if (!m_registered)
        return 0;
    HandBack(number, Gbk(m_number->text().trimmed()));
    std::string secret = Gbk(m_password->text().trimmed());
    HandBack(password, secret);
    // The local copy is wiped and both fields are emptied once the host has its text, so the
    // hidden form does not keep the password.
    WipeText(secret);
    m_password->clear();
    m_password2->clear();
    return 1;
}

// Receives the messages that WireUpdateNotices posts; others are ignored, and the answer is 0 in
// every case.
LRESULT TFrmNewUser::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kMsgNewVersion)
        StartUpdateDownload();
    else if (msg == kMsgUpdateTask)
        OnUpdateTaskMessage(wParam, lParam);
    return 0;
}

// The one place that names the package, shared by download, check and clean-up. appFolder must end
// with "/", as nothing is put between it and the folder name.
std::string TFrmNewUser::PackageFile() const
{
    return m_host.appFolder + kUpdateFolderName + "/" + kUpdatePackageName;
}

void TFrmNewUser::StartUpdateDownload()
{
    // The mark is set before anything else is tried, so a repeated notice does not empty the
    // folder under a running download. It stays set on the early returns below.
    if (m_host.updateStarted && m_host.updateStarted())
        return;
    if (m_host.setUpdateStarted)
        m_host.setUpdateStarted();
    const int announced = m_host.announcedVersion ? m_host.announcedVersion() : 0;
    // FailUpdate stored that version. With 120 stored, an announced 120 ends here and 121 goes on;
    // an unknown version, 0, is not compared.
    if (announced > 0 && announced == TSysOpt::ReadFailedUpdateVersion(m_host.appFolder, kSettingsFile)) {
        qCWarning(lcUpdater, "version %d could not be applied before; its package is not fetched again", announced);
        return;
    }
    const std::string folder = m_host.appFolder + kUpdateFolderName + "/";
    std::vector<std::string> files;
    // Old files go before the tasks are added. ApplyUpdatePackage starts as soon as both files
    // exist, so a leftover signature would otherwise be paired with the new package.
    FindFilesRecursive(files, folder, kUpdateFolderDepth);
    for (const std::string& file : files)
        DeleteFileForce(file);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string address = m_host.updateAddress ? m_host.updateAddress() : std::string();
    // Both callbacks are required, because a package without its signature is not applied.
    if (address.empty() || !m_host.addUpdateTask || !m_host.addSignatureTask)
        return;
    if (!m_host.addUpdateTask(address))
        qCWarning(lcUpdater, "the update package's download was not added");
    // The signature is fetched from the package's address plus ".sig" and saved under the very
    // name ApplyUpdatePackage looks for.
    m_host.addSignatureTask(address + ".sig", SignatureFileOf(PackageFile()));
}

void TFrmNewUser::OnUpdateTaskMessage(WPARAM wParam, LPARAM lParam)
{
    // The notice that a task was added comes with the same message but zeros, and is dropped here.
    if (wParam != kUpdateFinished || lParam != 1)
        return;
    // The file system calls without an error code can throw; the exception is logged here rather
    // than leaving the message handler.
    try {
        ApplyUpdatePackage();
    } catch (const std::exception& e) {
        qCWarning(lcUpdater, "update package not applied: %s", e.what());
    }
}

// Gives the reason not to apply the package, or an empty text when it may be applied. The package
// is judged first, then the program folder; without a canWriteFolder callback the folder counts as
// writable.
std::string TFrmNewUser::UpdateProblem(const std::string& package) const
{
    const PackageCheck check = CheckUpdatePackage(package, m_host.updateKey, m_host.ownVersion);
    if (check.verdict != PackageVerdict::Taken)
        return PackageRefusalText(check.verdict);
    if (m_host.canWriteFolder && !m_host.canWriteFolder(m_host.programFolder))
        return "程序目录 " + ExcludeTrailingBackslash(m_host.programFolder) + " 不能写入";
    return {};
}

// The package goes, the announced version is kept as failed, and the user learns why.
void TFrmNewUser::FailUpdate(const std::string& reason, int packageVersion)
{
    qCWarning(lcUpdater, "update package not applied: %s", reason.c_str());
    // Set before the message box, so a further notice ends at the first check of
    // ApplyUpdatePackage instead of reporting the failure twice.
    m_updateHandled = true;
    const std::string package = PackageFile();
    DeleteFileForce(package);
    DeleteFileForce(SignatureFileOf(package));
    const int announced = m_host.announcedVersion ? m_host.announcedVersion() : 0;
    // The announced number is preferred because StartUpdateDownload compares with that one. If 120
    // was announced and the package says 119, 120 is stored; the package's own number serves when
    // none was announced.
    TSysOpt::WriteFailedUpdate(m_host.appFolder, kSettingsFile, announced > 0 ? announced : packageVersion, reason);
    Prompter().MessageBox(this, QStringLiteral("沃澜升级失败: %1, 本次不升级.").arg(QString::fromStdString(reason)),
                          QStringLiteral("升级失败"), MB_OK | MB_ICONERROR);
}

// The package and its signature arrive as two downloads; it is applied once both are there, and only
// when the signature is the publisher's, its version newer and the program folder writable. Nothing
// reaches "Update/" before that, and nothing at all when one entry of the package is refused.
void TFrmNewUser::ApplyUpdatePackage()
{
    if (m_updateHandled)
        return;
    const std::string package = PackageFile();
    const std::string signature = SignatureFileOf(package);
    // The first of the two downloads to finish usually ends here. m_updateHandled stays false, so
    // the notice of the second one does the work.
    if (!std::filesystem::exists(package) || !std::filesystem::exists(signature))
        return;
    const std::string folder = m_host.appFolder + kUpdateFolderName + "/";
    // Read ahead of the check because FailUpdate may need it; a negative answer becomes 0.
    const int version = std::max(ReadPackageVersion(package), 0);
    if (const std::string problem = UpdateProblem(package); !problem.empty())
        return FailUpdate(problem, version);
    const std::string staging = m_host.appFolder + "UpdateStaging/";
    // Leftovers of an interrupted attempt would otherwise be moved along with the new files.
    DeleteFolderTree(staging);
    std::error_code ec;
    std::filesystem::create_directories(staging, ec);
    const UnzipResult result = UnzipToFolder(staging, package);
    const bool hasProgram = std::filesystem::is_regular_file(staging + kUpdateProgramName, ec);
    // Both conditions are settled while the files are still in staging, so a refused package
    // leaves the update folder without any of its entries.
    if (!result.Complete() || !hasProgram) {
        qCWarning(lcUpdater, "update package refused: %d entries not unpacked", result.failed);
        DeleteFolderTree(staging);
        return FailUpdate(!result.Complete() ? "升级包无法完整解开" : "升级包中没有新版本的程序", version);
    }
    for (const auto& entry : std::filesystem::directory_iterator(staging, ec)) {
        const auto target = std::filesystem::path(folder) / entry.path().filename();
        // A rename cannot replace a folder that has content, so an older entry of the same name is
        // removed first.
        std::filesystem::remove_all(target, ec);
        std::filesystem::rename(entry.path(), target, ec);
    }
    DeleteFolderTree(staging);
    m_updateHandled = true;
    Prompter().MessageBox(this, QStringLiteral("沃澜升级成功, 点击\"确定\"完成更新!"), QStringLiteral("升级成功"), MB_OK);
    // Posted rather than called, so this method returns before the owner acts on it. Without an
    // owner window no restart is requested and the unpacked files stay in the update folder.
    if (m_owner)
        PostMessage(m_owner, kMsgRestart, 0, 0);
}

} // namespace updater
