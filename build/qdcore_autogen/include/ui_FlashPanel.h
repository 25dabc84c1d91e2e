/********************************************************************************
** Form generated from reading UI file 'FlashPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_FLASHPANEL_H
#define UI_FLASHPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_FlashPanel
{
public:

    void setupUi(QWidget *FlashPanel)
    {
        if (FlashPanel->objectName().isEmpty())
            FlashPanel->setObjectName("FlashPanel");
        FlashPanel->resize(320, 200);

        retranslateUi(FlashPanel);

        QMetaObject::connectSlotsByName(FlashPanel);
    } // setupUi

    void retranslateUi(QWidget *FlashPanel)
    {
        FlashPanel->setWindowTitle(QCoreApplication::translate("FlashPanel", "Hardware Control", nullptr));
    } // retranslateUi

};

namespace Ui {
    class FlashPanel: public Ui_FlashPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_FLASHPANEL_H
