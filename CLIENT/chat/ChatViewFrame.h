#pragma once

#include "ChatLink.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

class CChatRichEd;

// The child window that every chat text view stands in: it paints a colour or a picture behind its
// CChatRichEd, draws its own thin border and hands the view's link clicks up to its parent.
class ChatViewFrame : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kEditId = 16548;
    static constexpr int kMinEditSide = 11;

    explicit ChatViewFrame(QWidget* parent = nullptr);
    ~ChatViewFrame() override;

    // Before Create: 1 makes the view transparent over the frame's background, anything else plain.
    void SetTransparentEdit(int flag) { m_transparent = flag; }
    void SetBorder(int flag) { m_border = flag != 0; }
    // Makes the view over the whole client area; the frame stays hidden until its owner shows it.
    bool Create(QWidget* parent, const QRect& rect);
    CChatRichEd* GetRichEdit() const { return m_edit; }

    // Loads a picture as background, rendered once at the frame's present size; a file that does not
    // load clears the background.
    void SetBackgroundPicture(std::string_view path);
    bool HasBackground() const { return m_hasBackground; }
    const std::string& BackgroundPath() const { return m_backgroundPath; }
    QColor BackgroundColour() const { return m_backgroundColour; }
    // The size the picture was rendered at when it was loaded.
    QSize BackgroundRenderSize() const { return m_background.size(); }

    // Forwards WM_CHAT_LINK unchanged to the parent window and returns its answer.
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<CChatRichEd> m_edit;
    bool m_hasBackground = false;
    std::string m_backgroundPath;
    QPixmap m_background;
    QRect m_backgroundRect;
    bool m_editCreated = false;
    bool m_border = true;
    QColor m_backgroundColour = QColor(0xFF, 0xFF, 0xFF);
    int m_transparent = 1;
};
