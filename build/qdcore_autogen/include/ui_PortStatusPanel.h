/********************************************************************************
** Form generated from reading UI file 'PortStatusPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_PORTSTATUSPANEL_H
#define UI_PORTSTATUSPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_PortStatusPanel
{
public:

    void setupUi(QWidget *PortStatusPanel)
    {
        if (PortStatusPanel->objectName().isEmpty())
            PortStatusPanel->setObjectName("PortStatusPanel");
        PortStatusPanel->resize(320, 200);

        retranslateUi(PortStatusPanel);

        QMetaObject::connectSlotsByName(PortStatusPanel);
    } // setupUi

    void retranslateUi(QWidget *PortStatusPanel)
    {
        PortStatusPanel->setWindowTitle(QCoreApplication::translate("PortStatusPanel", "Port Status", nullptr));
    } // retranslateUi

};

namespace Ui {
    class PortStatusPanel: public Ui_PortStatusPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_PORTSTATUSPANEL_H
