// The start-up benchmark's reference: a QApplication and one shown window
// with one label, built with the application's flags.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Korvane")));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
