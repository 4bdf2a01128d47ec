#pragma once

#include <QLineEdit>

// An edit box in which Ctrl+A selects the whole text.
class CSkinEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CSkinEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
