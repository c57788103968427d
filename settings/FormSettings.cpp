#include "FormSettings.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "AccessibleInterfaces.h"
#include "ButtonKeys.h"
#include "Guarded.h"
#include "TickBoxStyle.h"
#include "ui_FormSettings.h"

TfrmSettings* frmSettings = nullptr;

namespace {

// Strict text-to-integer conversion of a list entry: the whole text must be a decimal 32-bit
// number. The entries are fixed numbers, so a failure is a fault in the form itself.
int32_t StrToInt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) {
        throw std::logic_error("settings list entry is not a number: " + bytes.toStdString());
    }
    return value;
}

} // namespace

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent), ui(new Ui::TfrmSettings) {
    InstallAccessibleInterfaces();
    ButtonKeys::Install();
    ui->setupUi(this);
    // Tick boxes that can be seen on any palette.
    auto* tickStyle = new TickBoxStyle();
    tickStyle->setParent(this);
    ui->chbAlwaysOnTop->setStyle(tickStyle);
    ui->chbLogToFile->setStyle(tickStyle);
    // A close box and nothing else: no minimize, maximize or context-help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // toggled, not clicked: every change of a tick counts, whether by mouse, keyboard or an
    // assistive tool's toggle action. FormShow's own changes come back here too and leave
    // tmpSettings as it is, since the box then shows what the copy already holds.
    // Both boxes go to the one handler, named after the first as the form's design names it: it
    // takes the "always on top" tick into the copy; the "log to file" tick is read at Apply.
    connect(ui->chbAlwaysOnTop, &QCheckBox::toggled, this,
            Guarded(this, &TfrmSettings::chbAlwaysOnTopClick));
    connect(ui->chbLogToFile, &QCheckBox::toggled, this,
            Guarded(this, &TfrmSettings::chbAlwaysOnTopClick));
    // activated, not currentIndexChanged: only a pick by the user changes the limit, never the
    // selection that FormShow makes.
    connect(ui->cmbMaxUiLogLines, &QComboBox::activated, this,
            Guarded(this, &TfrmSettings::cmbMaxUiLogLinesChange));
    connect(ui->btnApply, &QPushButton::clicked, this, Guarded(this, &TfrmSettings::btnApplyClick));
    connect(ui->btnCancel, &QPushButton::clicked, this,
            Guarded(this, &TfrmSettings::btnCancelClick));
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::FormShow() {
    if (!settings) {
        throw std::logic_error("settings dialog shown without a record");
    }
    tmpSettings = *settings;
    ui->chbAlwaysOnTop->setChecked(tmpSettings.AlwaysOnTop);
    ui->chbLogToFile->setChecked(tmpSettings.LogToFile);

    QComboBox* list = ui->cmbMaxUiLogLines;
    list->setCurrentIndex(-1);
    for (int i = 0; i < list->count(); ++i) {
        if (static_cast<uint32_t>(StrToInt(list->itemText(i))) >= tmpSettings.MaxUiLogLines) {
            list->setCurrentIndex(i);
            break;
        }
    }
    if (list->currentIndex() == -1) {
        list->setCurrentIndex(list->count() - 1);
    }
}

void TfrmSettings::chbAlwaysOnTopClick() {
    tmpSettings.AlwaysOnTop = ui->chbAlwaysOnTop->isChecked();
}

void TfrmSettings::cmbMaxUiLogLinesChange() {
    tmpSettings.MaxUiLogLines =
        static_cast<uint32_t>(StrToInt(ui->cmbMaxUiLogLines->currentText()));
}

void TfrmSettings::btnApplyClick() {
    if (!settings) {
        throw std::logic_error("settings dialog applied without a record");
    }
    tmpSettings.LogToFile = ui->chbLogToFile->isChecked();
    *settings = tmpSettings;
    accept();
}

void TfrmSettings::btnCancelClick() {
    reject();
}

void TfrmSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show is the window system mapping the window again (after minimizing,
    // say), not a new showing.
    if (event->spontaneous()) {
        return;
    }
    centreOnDesktop();
    Guarded(this, &TfrmSettings::FormShow)();
}

void TfrmSettings::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Escape; here it does nothing. The close box still cancels: it
    // arrives as a close event, which QDialog turns into reject().
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSettings::centreOnDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}
