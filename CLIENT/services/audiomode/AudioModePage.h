#pragma once

#include "GradientHeaderDialog.h"
#include "SkinBitmap.h"

class QLabel;
class QRadioButton;

// The page of the audio mode window: earphones (0, recommended) or external speakers with forced echo
// cancellation (1), with a picture of the chosen device below the choices.
class CAudioModePage : public CGradientHeaderDialog {
    Q_OBJECT

public:
    enum : int { IDC_SPEAKERS = 1540, IDC_EARPHONES = 1541, IDC_LABEL = 1207 };

    explicit CAudioModePage(int mode, QWidget* parent = nullptr);

    int Mode() const { return m_nMode; }
    QRadioButton* SpeakersButton() const { return m_btnSpeakers; }
    QRadioButton* EarphonesButton() const { return m_btnEarphones; }
    // Where the device's picture stands.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetMode(int mode);

    int m_nMode;
    CSkinBitmap m_bmpSpeakers;
    CSkinBitmap m_bmpEarphones;
    QLabel* m_label = nullptr;
    QRadioButton* m_btnSpeakers = nullptr;
    QRadioButton* m_btnEarphones = nullptr;
};
