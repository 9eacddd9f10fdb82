/*
 * Sets the window's title and starting size and fills it with a centred placeholder label.
 */
#include "app/views/MainWindow.h"

#include <QLabel>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Vantle"));
    resize(1100, 720);
    auto *placeholder = new QLabel(tr("No server selected"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    // Plain text keeps a translation from being read as markup.
    placeholder->setTextFormat(Qt::PlainText);
    setCentralWidget(placeholder);
}
