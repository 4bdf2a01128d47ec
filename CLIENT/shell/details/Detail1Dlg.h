#pragma once

#include <QString>
#include <QWidget>

class CLargeIconComboBox;
class QComboBox;
class QLineEdit;
struct UserRecord;

// The basic data page: nick, city, uid, gender, country, province, the birth date and, in a hidden list of
// the system heads, the portrait.
class CDetail1Dlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFirstYear = 1930;
    static constexpr int kDefaultYearIndex = 50;

    explicit CDetail1Dlg(QWidget* parent = nullptr);

    void SetEditable(bool editable) { m_editable = editable; }
    void LoadFrom(const UserRecord& record);
    // The lists and edits show the fields; a viewer's controls take no input.
    void ShowData();
    void SaveTo(UserRecord& record) const;

    const QString& BirthDate() const { return m_birth; }
    QLineEdit* NickEdit() const { return m_nickEdit; }
    QLineEdit* CityEdit() const { return m_cityEdit; }
    QLineEdit* UidEdit() const { return m_uidEdit; }
    QComboBox* GenderList() const { return m_genderList; }
    QComboBox* DayList() const { return m_dayList; }
    QComboBox* MonthList() const { return m_monthList; }
    QComboBox* YearList() const { return m_yearList; }
    CLargeIconComboBox* PortraitList() const { return m_portraitList; }

private:
    // Writes value as digits into the birth date at the zero-based place.
    void WriteBirthPart(int at, int width, int value);

    QString m_nick;
    QString m_city;
    QString m_uid;
    bool m_editable = false;
    int m_portrait = 0;
    int m_gender = 0;
    QString m_birth = QStringLiteral("19800101");
    int m_country = 0;
    int m_province = 0;
    int m_day = 0;
    int m_month = 0;
    int m_year = kDefaultYearIndex;

    QLineEdit* m_nickEdit;
    QLineEdit* m_cityEdit;
    QLineEdit* m_uidEdit;
    QComboBox* m_genderList;
    QComboBox* m_countryList;
    QComboBox* m_provinceList;
    QComboBox* m_monthList;
    QComboBox* m_dayList;
    QComboBox* m_yearList;
    CLargeIconComboBox* m_portraitList;
};
