#include "FormAbout.h"

#include "AccessibleInterfaces.h"
#include "BuildStamp.h"
#include "ButtonKeys.h"
#include "FileVersion.h"
#include "Guarded.h"
#include "LinkLabel.h"
#include "ProgramPicture.h"
#include "ui_FormAbout.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()) {
    InstallAccessibleInterfaces();
    ButtonKeys::Install();
    ui->setupUi(this);
    setFixedSize(size());
    drawPicture();
    colourLink();

    const std::string exe =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    ui->lblVersion->setText(QString::fromStdString(GetFileVersionText(exe)));
    ui->lblBuildTimestamp->setText(QString::fromStdString(BuildStamp()));
    sizeLabelsToText();
    // Tab reaches the link, a click does not take the focus from OK: Enter after a click on the
    // link still closes the dialog, as the default button promises.
    ui->lblInfo2->setFocusPolicy(Qt::TabFocus);

    connect(ui->lblInfo2, &LinkLabel::activated, this, Guarded(this, &TfrmAbout::lblInfo2Click));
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
    // The design's fixed places suit its own font and a shorter address: the three parts are set
    // one after the other, a blank apart, on the design's line. Where the sentence would run past
    // the panel's margin, the panel and the window grow by what it needs (the window stays fixed
    // in size) and OK stays centred below.
    QLabel* const parts[] = {ui->lblInfo1, ui->lblInfo2, ui->lblInfo3};
    const int blank = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const int left = ui->lblInfo1->x();
    QPoint at = ui->lblInfo1->pos();
    for (QLabel* part : parts) {
        part->move(at);
        at.rx() += part->width() + blank;
    }
    const int margin = left - ui->Panel1->contentsRect().left();
    const int right = ui->Panel1->contentsRect().right() - margin;
    const int overflow = ui->lblInfo3->geometry().right() - right;
    if (overflow > 0) {
        ui->Panel1->resize(ui->Panel1->width() + overflow, ui->Panel1->height());
        setFixedSize(width() + overflow, height());
        ui->OKButton->move((width() - ui->OKButton->width()) / 2, ui->OKButton->y());
    }
}

void TfrmAbout::lblInfo2Click() {
    const QString address = ui->lblInfo2->text();
    if (QDesktopServices::openUrl(QUrl(address))) {
        return;
    }
    // Without a browser the click would seem to do nothing; the address can still be copied
    // from the box.
    const QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QMessageBox box(QMessageBox::Warning, main != nullptr ? main->windowTitle() : windowTitle(),
                    QStringLiteral("No web browser could be started to open %1.").arg(address),
                    QMessageBox::Ok, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    if (const QScreen* s = screen()) {
        move(s->availableGeometry().center() - rect().center());
    }
    // The screen it opens on may have another scale factor than the one it was built for.
    drawPicture();
    // Each showing starts at OK, whatever had the focus the last time; Tab leads to the link.
    if (!event->spontaneous()) {
        ui->OKButton->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

void TfrmAbout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        colourLink();
    }
}
