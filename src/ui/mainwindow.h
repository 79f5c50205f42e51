#pragma once

#include <QMainWindow>

class QLabel;

// The single top-level window. For now it only shows where a run would start;
// the views join it as they are built.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    static MainWindow *instance();

public slots:
    void lazyInit();
    // The command-line argument, and every argument a later instance sends.
    void messageReceived(const QString &message);

private:
    QLabel *label = nullptr;
};
