/*
 * Edits the basic part of a user record through fields that stand between the record and the
 * controls. LoadFrom fills the fields, ShowData puts them into the controls, the controls' signals
 * write the user's changes back, and SaveTo copies the fields into a record. The birth date is
 * kept as eight digits, year, month and day, which the date lists patch in place.
 */
#include "Detail1Dlg.h"

#include "DetailPageHelpers.h"
#include "GbkText.h"
#include "IconComboBox.h"
#include "PortraitManager.h"
#include "UserRecord.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace detailpages;

namespace {

// The record stores the province as an index into this list, so the order of the entries is part
// of the data: inserting or moving one would change what saved records mean. Index 0 is the blank
// choice.
const QStringList kProvinces = {
    QString(), "北京", "上海", "天津", "重庆", "广东", "广西", "海南", "湖南", "湖北", "江西", "江苏",
    "浙江", "安徽", "福建", "河北", "河南", "山东", "山西", "内蒙古", "辽宁", "吉林", "黑龙江", "四川",
    "贵州", "云南", "西藏", "陕西", "甘肃", "青海", "宁夏", "新疆", "香港", "澳门", "台湾", "国外",
};

// The years the hidden year list holds: its index is always the year less the first year.
constexpr int kYearEntries = 101;

} // namespace

CDetail1Dlg::CDetail1Dlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detail1"));
    m_nickEdit = MakeEdit(this, "nick", 32);
    m_cityEdit = MakeEdit(this, "city", 20);
    m_uidEdit = MakeEdit(this, "uid", 16);
    m_uidEdit->setReadOnly(true);
    m_genderList = MakeList(this, "gender", {QStringLiteral("男"), QStringLiteral("女")});
    m_countryList = MakeList(this, "country", {QStringLiteral("中华人民共和国"), QStringLiteral("其它国家")});
    m_provinceList = MakeList(this, "province", kProvinces);
    m_monthList = MakeList(this, "month", NumberEntries(1, 12));
    m_dayList = MakeList(this, "day", NumberEntries(1, 31));
    QStringList years;
    for (int i = 0; i < kYearEntries; ++i)
        years << QString::number(kFirstYear + i);
    m_yearList = MakeList(this, "year", years);
    m_yearList->hide();
    m_portraitList = new CLargeIconComboBox(this);
    m_portraitList->setObjectName(QStringLiteral("portrait"));
    for (const auto& [number, path] : CPortraitManager::SystemHeads()) {
        // Each head carries its portrait number as the item's value. m_portrait holds that number,
        // not the position in the list, so gaps in the numbering do no harm.
        const QPixmap head(path);
        m_portraitList->AddIconItem(head.scaled(CSmallIconComboBox::kIconSize, CSmallIconComboBox::kIconSize),
                                    static_cast<quint32>(number));
    }
    m_portraitList->hide();

    auto* birth = new QHBoxLayout;
    birth->addWidget(m_monthList);
    birth->addWidget(m_dayList);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("用户ID号："), m_uidEdit);
    form->addRow(QStringLiteral("昵称："), m_nickEdit);
    form->addRow(QStringLiteral("性别："), m_genderList);
    form->addRow(QStringLiteral("生日(月/日)："), birth);
    form->addRow(QStringLiteral("国家："), m_countryList);
    form->addRow(QStringLiteral("省份："), m_provinceList);
    form->addRow(QStringLiteral("城市："), m_cityEdit);

    // textEdited and activated fire for the user's actions only, not when the program sets a text
    // or an index, so ShowData can fill the controls without running these handlers.
    connect(m_nickEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_nick = text; });
    connect(m_cityEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_city = text; });
    connect(m_genderList, &QComboBox::activated, this, [this](int index) { m_gender = index; });
    connect(m_countryList, &QComboBox::activated, this, [this](int index) { m_country = index; });
    connect(m_provinceList, &QComboBox::activated, this, [this](int index) { m_province = index; });
    connect(m_portraitList, &QComboBox::activated, this,
            [this] { m_portrait = static_cast<int>(m_portraitList->GetSelectedValue()); });
    connect(m_dayList, &QComboBox::activated, this, [this](int index) {
        m_day = index;
        WriteBirthPart(6, 2, index);
    });
    // The list index is taken as the month number itself: index 3 writes "03" at place 4. The day
    // list works the same way at place 6.
    connect(m_monthList, &QComboBox::activated, this, [this](int index) {
        m_month = index;
        WriteBirthPart(4, 2, index);
    });
    // This index counts from kFirstYear instead, so index 50 writes "1980" at the front.
    connect(m_yearList, &QComboBox::activated, this, [this](int index) {
        m_year = index;
        WriteBirthPart(0, 4, index + kFirstYear);
    });
}

void CDetail1Dlg::WriteBirthPart(int at, int width, int value)
{
    // Zero padding keeps the string eight long, which the fixed places rely on: value 7 at place 4
    // with width 2 turns 19800101 into 19800701.
    m_birth.replace(at, width, QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')));
}

void CDetail1Dlg::LoadFrom(const UserRecord& record)
{
    m_uid = QString::number(record.uid);
    m_nick = GbkToQString(RecordText(record.nick));
    m_city = GbkToQString(RecordText(record.city));
    m_gender = record.gender;
    m_country = record.country;
    m_province = record.province;
    m_portrait = record.portrait;
    const QString birth = QString::fromLatin1(RecordText(record.birth).data(), static_cast<int>(RecordText(record.birth).size()));
    // Anything but exactly eight digits, an empty text included, is replaced by the default date,
    // since ShowData and WriteBirthPart cut the string at fixed places.
    bool digits = birth.size() == 8;
    for (const QChar c : birth)
        digits = digits && c.isDigit();
    m_birth = digits ? birth : QStringLiteral("19800101");
}

void CDetail1Dlg::ShowData()
{
    // 19850723 gives year index 55, month 7 and day 23. A year outside 1930 to 2030 falls back to
    // index 50, a bad month or day to index 0. The fallback touches the indices only; m_birth
    // keeps its digits.
    const int year = m_birth.left(4).toInt() - kFirstYear;
    const int month = m_birth.mid(4, 2).toInt();
    const int day = m_birth.mid(6, 2).toInt();
    m_year = year >= 0 && year <= 100 ? year : kDefaultYearIndex;
    m_month = month >= 1 && month <= 12 ? month : 0;
    m_day = day >= 1 && day <= 31 ? day : 0;
    m_nickEdit->setText(m_nick);
    m_cityEdit->setText(m_city);
    m_uidEdit->setText(m_uid);
    SelectIndex(m_dayList, m_day);
    SelectIndex(m_monthList, m_month);
    SelectIndex(m_yearList, m_year);
    SelectIndex(m_countryList, m_country);
    SelectIndex(m_provinceList, m_province);
    SelectIndex(m_genderList, m_gender);
    quint32 portrait = static_cast<quint32>(m_portrait);
    DDX_IconComboIndex(false, m_portraitList, portrait);
    for (QComboBox* list : {static_cast<QComboBox*>(m_portraitList), m_dayList, m_monthList, m_yearList, m_countryList,
                            m_provinceList, m_genderList})
        list->setEnabled(m_editable);
    m_nickEdit->setReadOnly(!m_editable);
    m_cityEdit->setReadOnly(!m_editable);
}

void CDetail1Dlg::SaveTo(UserRecord& record) const
{
    SetRecordText(record.nick, QStringToGbk(m_nick));
    SetRecordText(record.city, QStringToGbk(m_city));
    // Saved from the string, not rebuilt from the three indices, so a date whose parts had no
    // place in the lists goes back unchanged unless the user picks a new part.
    SetRecordText(record.birth, m_birth.toStdString());
    record.gender = static_cast<std::int8_t>(ClampIndex(m_genderList, m_gender));
    record.country = static_cast<std::uint16_t>(ClampIndex(m_countryList, m_country));
    record.province = static_cast<std::uint16_t>(ClampIndex(m_provinceList, m_province));
    record.portrait = static_cast<std::uint16_t>(m_portrait);
}
