/*
 * Holds the further details of a user in fields between the record and the controls. LoadFrom
 * decodes the record's GBK texts and takes its indices, ShowData fills the controls and applies
 * the editable flag, the signals carry changes back into the fields, and SaveTo encodes them into
 * a record again.
 */
#include "Detail2Dlg.h"

#include "DetailPageHelpers.h"
#include "GbkText.h"
#include "UserRecord.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace detailpages;

CDetail2Dlg::CDetail2Dlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detail2"));
    m_introEdit = new QPlainTextEdit(this);
    m_introEdit->setObjectName(QStringLiteral("intro"));
    m_nameEdit = MakeEdit(this, "name", 20);
    // The name gets no row in the form and stays hidden, yet it is loaded and saved with the rest,
    // so a save carries it through.
    m_nameEdit->hide();
    // In these four lists the record stores the index, so the order of the entries must stay as it
    // is; index 0 is the blank choice.
    m_professionList = MakeList(this, "profession",
                                {QString(), "服务行业", "工程师", "计算机业", "兼职", "教育业", "金融业", "老板", "全职",
                                 "商业", "失业", "退休", "销售/广告/市场", "学生", "政府部门", "制造业"});
    m_marriageList = MakeList(this, "marriage", {QString(), "未婚", "已婚"});
    m_bloodList = MakeList(this, "blood", {QString(), "A型", "B型", "O型", "AB型", "其它血型"});
    m_constellList = MakeList(this, "constellation",
                              {QString(), "水瓶座", "双鱼座", "牧羊座", "金牛座", "双子座", "巨蟹座", "狮子座", "处女座",
                               "天秤座", "天蝎座", "射手座", "摩羯座"});
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("职业："), m_professionList);
    form->addRow(QStringLiteral("婚姻："), m_marriageList);
    form->addRow(QStringLiteral("血型："), m_bloodList);
    form->addRow(QStringLiteral("星座："), m_constellList);
    form->addRow(QStringLiteral("个人说明："), m_introEdit);

    connect(m_introEdit, &QPlainTextEdit::textChanged, this, [this] {
        // The record holds no more than the limit; what goes over is not taken.
        const QString text = m_introEdit->toPlainText();
        if (text.size() > kIntroLimit) {
            // Setting the text fires textChanged again, and that inner run stores the cut text.
            // With 305 characters the inner run sees 300 and takes them; the return then keeps the
            // outer run from storing the 305 over them.
            m_introEdit->setPlainText(text.left(kIntroLimit));
            return;
        }
        m_intro = text;
    });
    connect(m_nameEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_name = text; });
    connect(m_professionList, &QComboBox::activated, this, [this](int index) { m_profession = index; });
    connect(m_marriageList, &QComboBox::activated, this, [this](int index) { m_marry = index; });
    connect(m_bloodList, &QComboBox::activated, this, [this](int index) { m_blood = index; });
    connect(m_constellList, &QComboBox::activated, this, [this](int index) { m_constell = index; });
}

void CDetail2Dlg::LoadFrom(const UserRecord& record)
{
    m_intro = GbkToQString(RecordText(record.intro));
    m_name = GbkToQString(RecordText(record.name));
    m_blood = record.blood;
    m_constell = record.constell;
    m_marry = record.marry;
    m_profession = record.profes;
}

void CDetail2Dlg::ShowData()
{
    SelectIndex(m_professionList, m_profession);
    SelectIndex(m_marriageList, m_marry);
    SelectIndex(m_bloodList, m_blood);
    SelectIndex(m_constellList, m_constell);
    // Unlike textEdited, textChanged also fires for text set by the program, so this call runs the
    // limit check too: a loaded introduction over the limit is cut in m_intro as soon as it is
    // shown.
    m_introEdit->setPlainText(m_intro);
    m_nameEdit->setText(m_name);
    for (QComboBox* list : {m_professionList, m_marriageList, m_bloodList, m_constellList})
        list->setEnabled(m_editable);
    m_nameEdit->setReadOnly(!m_editable);
    m_introEdit->setReadOnly(!m_editable);
}

void CDetail2Dlg::SaveTo(UserRecord& record) const
{
    // The texts come from the fields, not the edits, so what LoadFrom put there is saved even if
    // ShowData never ran.
    SetRecordText(record.intro, QStringToGbk(m_intro));
    SetRecordText(record.name, QStringToGbk(m_name));
    record.blood = static_cast<std::int8_t>(ClampIndex(m_bloodList, m_blood));
    record.constell = static_cast<std::uint16_t>(ClampIndex(m_constellList, m_constell));
    record.marry = static_cast<std::int8_t>(ClampIndex(m_marriageList, m_marry));
    record.profes = static_cast<std::uint16_t>(ClampIndex(m_professionList, m_profession));
}
