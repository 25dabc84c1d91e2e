/********************************************************************************
** Form generated from reading UI file 'StatusPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_STATUSPANEL_H
#define UI_STATUSPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_StatusPanel
{
public:

    void setupUi(QWidget *StatusPanel)
    {
        if (StatusPanel->objectName().isEmpty())
            StatusPanel->setObjectName("StatusPanel");
        StatusPanel->resize(320, 200);

        retranslateUi(StatusPanel);

        QMetaObject::connectSlotsByName(StatusPanel);
    } // setupUi

    void retranslateUi(QWidget *StatusPanel)
    {
        StatusPanel->setWindowTitle(QCoreApplication::translate("StatusPanel", "Unit Port Status", nullptr));
    } // retranslateUi

};

namespace Ui {
    class StatusPanel: public Ui_StatusPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_STATUSPANEL_H
