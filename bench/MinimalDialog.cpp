// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the window's memory and start-up: the least a Qt Widgets dialog is, a label
// and a button in a layout, shown modally as the main window is.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("A minimal Qt dialog"));
    auto* close = new QPushButton("Close");
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialog.setWindowTitle("Minimal");
    return dialog.exec();
}
