/********************************************************************************
** Form generated from reading UI file 'SimulatePanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_SIMULATEPANEL_H
#define UI_SIMULATEPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_SimulatePanel
{
public:

    void setupUi(QWidget *SimulatePanel)
    {
        if (SimulatePanel->objectName().isEmpty())
            SimulatePanel->setObjectName("SimulatePanel");
        SimulatePanel->resize(320, 200);

        retranslateUi(SimulatePanel);

        QMetaObject::connectSlotsByName(SimulatePanel);
    } // setupUi

    void retranslateUi(QWidget *SimulatePanel)
    {
        SimulatePanel->setWindowTitle(QCoreApplication::translate("SimulatePanel", "Simulation", nullptr));
    } // retranslateUi

};

namespace Ui {
    class SimulatePanel: public Ui_SimulatePanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_SIMULATEPANEL_H
