/********************************************************************************
** Form generated from reading UI file 'ConnexPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_CONNEXPANEL_H
#define UI_CONNEXPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_ConnexPanel
{
public:

    void setupUi(QWidget *ConnexPanel)
    {
        if (ConnexPanel->objectName().isEmpty())
            ConnexPanel->setObjectName("ConnexPanel");
        ConnexPanel->resize(320, 200);

        retranslateUi(ConnexPanel);

        QMetaObject::connectSlotsByName(ConnexPanel);
    } // setupUi

    void retranslateUi(QWidget *ConnexPanel)
    {
        ConnexPanel->setWindowTitle(QCoreApplication::translate("ConnexPanel", "Connection Status", nullptr));
    } // retranslateUi

};

namespace Ui {
    class ConnexPanel: public Ui_ConnexPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_CONNEXPANEL_H
