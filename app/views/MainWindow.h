#pragma once

#include <QMainWindow>

// The main window: sidebar and detail. For now an empty frame.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
