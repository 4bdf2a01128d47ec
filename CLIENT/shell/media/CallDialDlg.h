#pragma once

#include "WinTypes.h"

#include <QDialog>
#include <QImage>

#include <map>
#include <memory>

class CBitmapRgnButton;
class CBitmapSliderCtrl;
class CControlTimers;
class CUserLists;
class IAudioLevels;
class ICallWindows;
class QComboBox;

// The telephone-style dial pad: the user dials a number or a nick name and sets the call volumes. The
// main window runs it modally and routes the server's answer to a call request back here.
class CCallDialDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 210;
    static constexpr int kHeight = 341;
    static constexpr UINT_PTR kTimeoutTimer = 1;
    static constexpr UINT_PTR kDotsTimer = 2;
    static constexpr UINT kTimeoutMs = 20000;
    static constexpr UINT kDotsMs = 1000;

    CCallDialDlg(CUserLists& users, IAudioLevels& audio, ICallWindows& calls, QWidget* parent = nullptr);
    ~CCallDialDlg() override;

    // The server's answer: 1 the number is empty, 2 the user is offline; every code ends the attempt.
    void ShowCallResult(int code);
    // Ends the dialog, as the close button does.
    void Close();

    QString StatusText() const { return m_status; }
    QString Number() const { return m_number; }
    bool IsCalling() const { return m_calling; }
    CBitmapRgnButton* Button(int id) const;
    QComboBox* NumberBox() const { return m_numberBox; }
    CBitmapSliderCtrl* MicSlider() const { return m_micSlider; }
    CBitmapSliderCtrl* SpeakerSlider() const { return m_speakerSlider; }

    // Enter calls; Esc cancels a running attempt and leaves the dialog open.
    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CBitmapRgnButton* AddButton(int id, const QString& text, UINT normal, UINT pressed, UINT hover);
    void SetupKeypad();
    void SetupSliders();
    void LayOut();
    void OnKey(QChar key);
    void OnBackspace();
    void OnCall();
    void OnTimer(UINT_PTR id);
    void EndAttempt();
    void SetStatus(const QString& text);
    void ShowNumber();
    void OpenCall(DWORD uid);

    CUserLists& m_users;
    IAudioLevels& m_audio;
    ICallWindows& m_calls;
    std::unique_ptr<CControlTimers> m_timers;
    QString m_status;
    QString m_number;
    QString m_baseStatus;
    int m_dots = 0;
    bool m_calling = false;
    QImage m_background;
    QFont m_font;
    QRect m_dragStrip;
    QRect m_statusRect;
    QPoint m_dragFrom;
    QComboBox* m_numberBox = nullptr;
    CBitmapSliderCtrl* m_micSlider = nullptr;
    CBitmapSliderCtrl* m_speakerSlider = nullptr;
    std::map<int, CBitmapRgnButton*> m_buttons;
};
