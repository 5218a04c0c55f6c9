#include <QApplication>

#include "mainform.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    brellion::TMainForm window;
    window.show();
    return QApplication::exec();
}
