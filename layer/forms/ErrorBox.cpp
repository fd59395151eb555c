#include "ErrorBox.h"

#include <QMessageBox>
#include <QString>

void ShowErrorBox(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);  // a message is shown as written, never as markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
