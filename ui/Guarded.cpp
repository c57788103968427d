#include "Guarded.h"

#include <QMessageBox>
#include <QString>

namespace {
void UntitledBox(const std::exception* e) {
    QMessageBox::critical(nullptr, QString(),
                          e != nullptr ? QString::fromLocal8Bit(e->what()) : QString());
}

ExceptionBox exceptionBox = &UntitledBox;
} // namespace

void SetExceptionBox(ExceptionBox box) {
    exceptionBox = box != nullptr ? box : &UntitledBox;
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        exceptionBox(&e);
    } catch (...) {
        exceptionBox(nullptr);
    }
}
