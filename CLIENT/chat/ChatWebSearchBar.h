#pragma once

#include <QWidget>

class CBitmapRgnButton;
class CSkinComboBox;

// The chat window's one-line web search: a drop-down box of earlier words with a grey hint while it is
// empty, and a search button. Searching opens the search service's result page for the words, percent-
// encoded, in the desktop's browser and keeps the words for reuse; an empty search opens the service's
// home page.
class CChatWebSearchBar : public QWidget {
    Q_OBJECT

public:
    explicit CChatWebSearchBar(QWidget* parent = nullptr);

    void Search();
    // The search service's result address for the words (GBK); its home page for empty words.
    static QByteArray SearchAddress(const QByteArray& words);

    CSkinComboBox* WordBox() const { return m_words; }
    CBitmapRgnButton* SearchButton() const { return m_button; }
    bool ShowsHint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowHint();
    void LayOut();

    CBitmapRgnButton* m_button;
    CSkinComboBox* m_words;
    bool m_ready = false;
    QString m_hint;
};
