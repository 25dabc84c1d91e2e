/********************************************************************************
** Form generated from reading UI file 'MainPanel.ui'
**
** Created by: Qt User Interface Compiler version 6.4.2
**
** WARNING! All changes made in this file will be lost when recompiling UI file!
********************************************************************************/

#ifndef UI_MAINPANEL_H
#define UI_MAINPANEL_H

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE

class Ui_MainPanel
{
public:
    QLabel *rxLed;
    QLabel *txLed;

    void setupUi(QWidget *MainPanel)
    {
        if (MainPanel->objectName().isEmpty())
            MainPanel->setObjectName("MainPanel");
        MainPanel->resize(720, 480);
        rxLed = new QLabel(MainPanel);
        rxLed->setObjectName("rxLed");
        rxLed->setGeometry(QRect(640, 10, 14, 14));
        rxLed->setProperty("led", QVariant(true));
        txLed = new QLabel(MainPanel);
        txLed->setObjectName("txLed");
        txLed->setGeometry(QRect(680, 10, 14, 14));
        txLed->setProperty("led", QVariant(true));

        retranslateUi(MainPanel);

        QMetaObject::connectSlotsByName(MainPanel);
    } // setupUi

    void retranslateUi(QWidget *MainPanel)
    {
        MainPanel->setWindowTitle(QCoreApplication::translate("MainPanel", "Quaydesk", nullptr));
#if QT_CONFIG(accessibility)
        rxLed->setAccessibleName(QCoreApplication::translate("MainPanel", "Receive activity", nullptr));
#endif // QT_CONFIG(accessibility)
#if QT_CONFIG(accessibility)
        txLed->setAccessibleName(QCoreApplication::translate("MainPanel", "Transmit activity", nullptr));
#endif // QT_CONFIG(accessibility)
    } // retranslateUi

};

namespace Ui {
    class MainPanel: public Ui_MainPanel {};
} // namespace Ui

QT_END_NAMESPACE

#endif // UI_MAINPANEL_H
