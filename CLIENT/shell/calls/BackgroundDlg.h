#pragma once

#include "DibBitmap.h"

#include <QDialog>

// The dialog base of the call-message windows: its client area is filled with the interface background
// colour, and once its background picture is loaded, labels and push buttons are drawn over that fill
// without a background of their own; sliders keep their own look.
class CBackgroundDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr unsigned kCallBackground = 287;

    explicit CBackgroundDlg(QWidget* parent = nullptr);

    // Loads the numbered skin picture; false when it is missing (controls then keep their own colours).
    bool SetBackgroundBitmap(unsigned resourceId);
    bool HasBackground() const { return m_background.GetBits() != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyControlColours();

    CDibBitmap m_background;
};
