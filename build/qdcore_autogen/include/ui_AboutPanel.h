/********************************************************************************
** Form generated from reading UI file 'AboutPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_ABOUTPANEL_H
#define UI_ABOUTPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_AboutPanel
{
public:

    void setupUi(QWidget *AboutPanel)
    {
        if (AboutPanel->objectName().isEmpty())
            AboutPanel->setObjectName("AboutPanel");
        AboutPanel->resize(320, 200);

        retranslateUi(AboutPanel);

        QMetaObject::connectSlotsByName(AboutPanel);
    } // setupUi

    void retranslateUi(QWidget *AboutPanel)
    {
        AboutPanel->setWindowTitle(QCoreApplication::translate("AboutPanel", "About Quaydesk", nullptr));
    } // retranslateUi

};

namespace Ui {
    class AboutPanel: public Ui_AboutPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_ABOUTPANEL_H
