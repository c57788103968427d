#include "FormAbout.h"

#include "BuildStamp.h"
#include "FileVersion.h"
#include "Guarded.h"
#include "ProgramPicture.h"
#include "ui_FormAbout.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <vector>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()) {
    ui->setupUi(this);
    setFixedSize(size());
    drawPicture();
    colourLink();

    const std::string exe =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    ui->lblVersion->setText(QString::fromStdString(GetFileVersionText(exe)));
    ui->lblBuildTimestamp->setText(QString::fromStdString(BuildStamp()));
    sizeLabelsToText();

    ui->lblInfo2->installEventFilter(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::drawPicture() {
    ui->ProgramIcon->setPixmap(
        ProgramPicture(ui->ProgramIcon->size(), ui->ProgramIcon->devicePixelRatioF()));
}

void TfrmAbout::colourLink() {
    // The link colour of the dialog's own palette, so that the link reads on a dark one too.
    QPalette palette = ui->lblInfo2->palette();
    palette.setColor(QPalette::WindowText, this->palette().color(QPalette::Link));
    ui->lblInfo2->setPalette(palette);
}

void TfrmAbout::sizeLabelsToText() {
    for (QLabel* label : ui->Panel1->findChildren<QLabel*>()) {
        if (label == ui->ProgramIcon) {
            continue;
        }
        if (label->wordWrap()) {
            label->resize(label->width(), label->heightForWidth(label->width()));
        } else {
            label->adjustSize();
        }
    }
    placeLinkSentence();
}

void TfrmAbout::placeLinkSentence() {
    // The design's fixed places suit its own font only; with the font that stands in for it the
    // three parts are set one after the other, a blank apart. A part that would run past the
    // panel's margin starts a new line, and a sentence that then runs past the panel's bottom
    // moves up as far as the licence text above it allows.
    QLabel* const parts[] = {ui->lblInfo1, ui->lblInfo2, ui->lblInfo3};
    const int blank = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const int left = ui->lblInfo1->x();
    const int right =
        ui->Panel1->contentsRect().right() - (left - ui->Panel1->contentsRect().left());
    QPoint at = ui->lblInfo1->pos();
    std::vector<QPoint> places;
    int bottom = 0;
    for (const QLabel* part : parts) {
        if (!places.empty() && at.x() + part->width() - 1 > right) {
            at = QPoint(left, bottom + 1);
        }
        places.push_back(at);
        bottom = std::max(bottom, at.y() + part->height() - 1);
        at.rx() += part->width() + blank;
    }
    const int overflow = bottom - (ui->Panel1->contentsRect().bottom() - 2);
    const int room = ui->lblInfo1->y() - (ui->Comments->geometry().bottom() + 2);
    const int lift = std::clamp(overflow, 0, std::max(room, 0));
    for (size_t i = 0; i < places.size(); ++i) {
        parts[i]->move(places[i] - QPoint(0, lift));
    }
}

void TfrmAbout::lblInfo2Click() {
    QDesktopServices::openUrl(QUrl(ui->lblInfo2->text()));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->lblInfo2 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release off the label cancels the click, as with a button.
        if (mouse->button() == Qt::LeftButton &&
            ui->lblInfo2->rect().contains(mouse->position().toPoint())) {
            Guarded(this, &TfrmAbout::lblInfo2Click)();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    if (const QScreen* s = screen()) {
        move(s->availableGeometry().center() - rect().center());
    }
    // The screen it opens on may have another scale factor than the one it was built for.
    drawPicture();
    QDialog::showEvent(event);
}

void TfrmAbout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        colourLink();
    }
}
