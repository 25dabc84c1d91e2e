/********************************************************************************
** Form generated from reading UI file 'InfoPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_INFOPANEL_H
#define UI_INFOPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_InfoPanel
{
public:

    void setupUi(QWidget *InfoPanel)
    {
        if (InfoPanel->objectName().isEmpty())
            InfoPanel->setObjectName("InfoPanel");
        InfoPanel->resize(320, 200);

        retranslateUi(InfoPanel);

        QMetaObject::connectSlotsByName(InfoPanel);
    } // setupUi

    void retranslateUi(QWidget *InfoPanel)
    {
        InfoPanel->setWindowTitle(QCoreApplication::translate("InfoPanel", "Unit Information", nullptr));
    } // retranslateUi

};

namespace Ui {
    class InfoPanel: public Ui_InfoPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_INFOPANEL_H
