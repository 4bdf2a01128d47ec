// The start-up benchmark's anchor: the least a Qt program showing one line of Chinese text in the login
// window's font takes.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("用户登录：请输入号码和密码"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    label.setFont(font);
    label.show();
    return app.exec();
}
