#include "app/start_up.hpp"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    kongju::SetUpApplication(app);
    return kongju::RunMainWindow(app);
}
