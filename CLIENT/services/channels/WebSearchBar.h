#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class CBitmapRgnButton;
class CSkinComboBox;
class CSkinEdit;

// The main window's web search bar: a keyword, a kind (companies, products, supply and demand) and a
// button that opens the trade portal's search page of that kind in the desktop's browser. The kinds come
// from section [WebSearchBar] of VorlanConfig.ini; the chosen kind is remembered per user.
class CWebSearchBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxKeyword = 48;

    // loginUid: the user whose last choice of kind is read now and stored when the bar goes.
    explicit CWebSearchBar(std::uint32_t loginUid, QWidget* parent = nullptr);
    ~CWebSearchBar() override;

    void Search();

    CSkinEdit* KeywordEdit() const { return m_keyword; }
    CSkinComboBox* KindList() const { return m_kinds; }
    CBitmapRgnButton* SearchButton() const { return m_button; }
    bool ShowsHint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadKinds();
    void LayOut();

    std::uint32_t m_loginUid;
    CSkinEdit* m_keyword;
    CSkinComboBox* m_kinds;
    CBitmapRgnButton* m_button;
    QString m_hint;
};
