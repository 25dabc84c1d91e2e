/********************************************************************************
** Form generated from reading UI file 'ErrorPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_ERRORPANEL_H
#define UI_ERRORPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_ErrorPanel
{
public:

    void setupUi(QWidget *ErrorPanel)
    {
        if (ErrorPanel->objectName().isEmpty())
            ErrorPanel->setObjectName("ErrorPanel");
        ErrorPanel->resize(320, 200);

        retranslateUi(ErrorPanel);

        QMetaObject::connectSlotsByName(ErrorPanel);
    } // setupUi

    void retranslateUi(QWidget *ErrorPanel)
    {
        ErrorPanel->setWindowTitle(QCoreApplication::translate("ErrorPanel", "Error Status", nullptr));
    } // retranslateUi

};

namespace Ui {
    class ErrorPanel: public Ui_ErrorPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_ERRORPANEL_H
