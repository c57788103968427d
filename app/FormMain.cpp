#include "FormMain.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cstdio>

#include "AccessibleInterfaces.h"
#include "AppPaths.h"
#include "Application.h"
#include "ButtonKeys.h"
#include "CLog.h"
#include "CheckListRules.h"
#include "CleanDirectory.h"
#include "FileUtils.h"
#include "FixedBorder.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormSettings.h"
#include "ProjectDir.h"
#include "StandInFont.h"
#include "TickBoxStyle.h"
#include "WalkKeepAlive.h"
#include "WholeFrame.h"
#include "WindowPlacement.h"
#include "ui_FormMain.h"

TfrmMain* frmMain = nullptr;

namespace {
constexpr int kStatusBarHeight = 19;
constexpr int kMaskBits = 32;

void ApplyMask(QListWidget& list, uint32_t mask) {
    for (int i = 0; i < list.count() && i < kMaskBits; ++i) {
        if ((mask >> i) & 1u) {
            list.item(i)->setCheckState(Qt::Checked);
        }
    }
}

// A Wayland client is never told where its window is (Qt reports 0,0 there); storing that
// would lose the placement that the user made on an earlier run.
bool PlatformKnowsWindowPosition() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

uint32_t BuildMask(const QListWidget& list) {
    uint32_t mask = 0;
    for (int i = 0; i < list.count() && i < kMaskBits; ++i) {
        if (list.item(i)->checkState() == Qt::Checked) {
            mask |= 1u << i;
        }
    }
    return mask;
}
} // namespace

TfrmMain::TfrmMain(std::string exeName, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), exeName(std::move(exeName)) {
    InstallAccessibleInterfaces();
    ButtonKeys::Install();
    {
        // The directory field lays out its text in the application's font before it takes the
        // window's. With the window's font (the design's, FormMain.ui) as the application's
        // meanwhile, that is the one font resolved and loaded before the first paint, not a
        // second one besides.
        const QFont applicationFont = QGuiApplication::font();
        QGuiApplication::setFont(StandInFont(QFont(QStringLiteral("Tahoma"), 8)));
        ui->setupUi(this);
        QGuiApplication::setFont(applicationFont);
        // The menus are windows of their own, which take the application's font, not the
        // window's: they take it again, as a change of the application's font gives it.
        QEvent fontChange(QEvent::ApplicationFontChange);
        for (QWidget* widget : findChildren<QWidget*>()) {
            if (widget->isWindow()) {
                QCoreApplication::sendEvent(widget, &fontChange);
            }
        }
    }
    // Items of the designed height, so that every item shows in the designed lists, and boxes
    // that can be seen on any palette.
    auto* tickStyle = new TickBoxStyle(kTickItemHeight);
    tickStyle->setParent(this);
    ui->chboxDirectories->setStyle(tickStyle);
    ui->chboxFiles->setStyle(tickStyle);
    KeepFrameWhole(ui->chboxDirectories);
    KeepFrameWhole(ui->chboxFiles);
    laidOut = true;
    FitLabelsToCaptions();
    FitFieldToText();
    // The client area below the menu bar is the designed 407 x 313, status bar included.
    ui->centralWidget->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    ui->StatusBar->setFixedHeight(kStatusBarHeight);
    // A window manager offers to maximize only a window that it may resize, so the window is
    // resizable; it opens at its designed size, which is also the smallest it takes.
    const QSize designedSize(kClientWidth, ui->MainMenu->sizeHint().height() + kClientHeight);
    setMinimumSize(designedSize);
    resize(designedSize);
    // Where the platform allows a maximize box without a sizing frame, the border is fixed.
    KeepBorderFixed(this);

    connect(ui->btnBrowseDir, &QPushButton::clicked, this,
            Guarded(this, &TfrmMain::btnBrowseDirClick));
    connect(ui->btnClean, &QPushButton::clicked, this, Guarded(this, &TfrmMain::btnCleanClick));
    connect(ui->actShowLog, &QAction::triggered, this, Guarded(this, &TfrmMain::actShowLogExecute));
    connect(ui->actShowSettings, &QAction::triggered, this,
            Guarded(this, &TfrmMain::actShowSettingsExecute));
    connect(ui->actShowAbout, &QAction::triggered, this,
            Guarded(this, &TfrmMain::actShowAboutExecute));
    connect(ui->edProjectDir, &QLineEdit::textChanged, this, &TfrmMain::UpdateCleanButton);
    ui->edProjectDir->installEventFilter(this);

    try {
        FormCreate();
    } catch (...) {
        Application::ShowCurrentException();
    }
    UpdateCleanButton();
}

TfrmMain::~TfrmMain() {
    try {
        FormDestroy();
    } catch (...) {
        Application::ShowCurrentException();
    }
}

void TfrmMain::FormCreate() {
    appSettings.Read(IniReadPath(exeName));
    // The window has a fixed border, so the stored size is never applied; the stored position
    // is, maximized or not, so that a restore returns there. Placed once its styles are final
    // (staying on top is one of them), which on Windows change its frame.
    ApplyAlwaysOnTop();
    PlaceOuter(*this, QPoint(appSettings.AppPositionX, appSettings.AppPositionY));
    if (appSettings.Maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    ApplyLogFile();
    ApplyMask(*ui->chboxDirectories, appSettings.DirsToDelete);
    ApplyMask(*ui->chboxFiles, appSettings.FilesToDelete);
    SetProjectDir(appSettings.ProjectDir);
}

void TfrmMain::FormShow() {
    if (!firstShowDone) {
        firstShowDone = true;
        ConnectLogWindow();
    }
    CLog::Instance()->Log("Application started");
}

void TfrmMain::ConnectLogWindow() {
    if (frmLog != nullptr) {
        ApplyLogLinesLimit();
        CLog* log = CLog::Instance();
        log->callback = &TfrmLog::OnLog;
        log->callbackData = frmLog;
    }
}

void TfrmMain::FormCloseQuery(bool& canClose) {
    const std::string iniPath = IniFilePath(exeName);
    appSettings.Maximized = isMaximized();
    if (!appSettings.Maximized) {
        const QRect frame = OuterGeometry(*this);
        appSettings.AppWidth = frame.width();
        appSettings.AppHeight = frame.height();
        if (PlatformKnowsWindowPosition()) {
            appSettings.AppPositionY = frame.y();
            appSettings.AppPositionX = frame.x();
        }
    }
    appSettings.ProjectDir = ProjectDir();
    appSettings.DirsToDelete = BuildMask(*ui->chboxDirectories);
    appSettings.FilesToDelete = BuildMask(*ui->chboxFiles);
    std::string failure;
    if (!appSettings.Write(iniPath, &failure)) {
        ReportSettingsNotStored(failure);
    }
    canClose = true;
}

void TfrmMain::FormDestroy() {
    CLog::Destroy();
}

void TfrmMain::btnBrowseDirClick() {
    // The chooser starts at the field's directory when there is one; it knows paths as text
    // only, so it starts above a directory whose text would name another.
    const std::string dir = ProjectDir();
    const std::string start = DirectoryExists(dir) ? NearestShowableDirectory(dir) : std::string();
    // Read-only: the chooser offers no button to create a folder.
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Project dir:"), ShownPath(start),
                                          QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    if (!chosen.isEmpty()) {
        SetProjectDir(PathOfShown(chosen));
    }
}

void TfrmMain::btnCleanClick() {
    const std::string dir = ProjectDir();
    // An empty field would make the mask "/*.*" ("\\*.*"), the whole file system: never walked.
    if (dir.empty()) {
        return;
    }
    // Opened once: what is checked here is what the walk starts from.
    OpenedDirectory top(dir);
    switch (CheckProjectDir(top)) {
    case ProjectDirRefusal::Missing:
        RefuseClean(QStringLiteral("The project directory \"%1\" does not exist or is not a "
                                   "directory. Nothing was cleaned."));
        return;
    case ProjectDirRefusal::RootDir:
        RefuseClean(QStringLiteral("The project directory \"%1\" is the root of the file "
                                   "system, which is never cleaned."));
        return;
    case ProjectDirRefusal::None:
        break;
    }
    const WalkOutcome outcome = CleanDirectory(std::move(top), dir + kPathDelim + "*.*");
    if (outcome.status != 0) {
        QMessageBox::warning(
            this, BoxTitle(),
            QStringLiteral("The clean of \"%1\" is incomplete: the directory \"%2\" could not be "
                           "opened (%3, status %4), and the walk stopped there.")
                .arg(ui->edProjectDir->text(), ShownPath(outcome.dir),
                     qt_error_string(outcome.status), QString::number(outcome.status)));
    }
}

WalkOutcome TfrmMain::CleanDirectory(OpenedDirectory top, std::string mask) {
    WalkKeepAlive alive(this);
    // The loop runs (and so ticks can change) only inside goOn, after which the walk reads the
    // ticks again; the entries between ask only for a termination request.
    return ::CleanDirectory(
        std::move(top), std::move(mask), CheckListRules(*ui->chboxDirectories),
        CheckListRules(*ui->chboxFiles),
        [&alive] {
            alive.Look();
            return !Application::TerminationRequested();
        },
        WalkPace{WalkKeepAlive::kEntriesPerLook, &Application::TerminationRequested});
}

void TfrmMain::actShowLogExecute() {
    if (!frmLog->isVisible()) {
        frmLog->show();
    }
    frmLog->raise();
    frmLog->activateWindow();
}

void TfrmMain::actShowSettingsExecute() {
    frmSettings->settings = &appSettings;
    frmSettings->exec();
    ApplyAlwaysOnTop();
    ApplyLogFile();
    ApplyLogLinesLimit();
}

void TfrmMain::actShowAboutExecute() {
    frmAbout->exec();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->edProjectDir && event->type() == QEvent::KeyPress) {
        const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier)) {
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::StyleChange && laidOut) {
        FitFieldToText();
    }
    if (event->type() != QEvent::FontChange) {
        return;
    }
    // The design's font is set before the widgets are made: its stand-in takes its place then,
    // so that they are made in it.
    const QFont standIn = StandInFont(font());
    if (standIn.families() != font().families()) {
        setFont(standIn);
        return;
    }
    if (laidOut) {
        FitLabelsToCaptions();
        FitFieldToText();
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A restore from the task bar, or the re-show after a style change, is no new show.
    if (!event->spontaneous() && !changingStyle) {
        Guarded(this, &TfrmMain::FormShow)();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    try {
        FormCloseQuery(canClose);
    } catch (...) {
        Application::ShowCurrentException();
    }
    if (canClose) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TfrmMain::FitLabelsToCaptions() {
    // The design's widths suit its own font; a wider one that stands in for it would cut the
    // captions. A label grows to its caption, to the right and down; a field beside it (its
    // buddy on the same line) gives up room on its left, keeping the design's gap of 6 pixels.
    constexpr int kGap = 6;
    for (QLabel* label : ui->centralWidget->findChildren<QLabel*>()) {
        const QSize needed = label->sizeHint();
        label->resize(std::max(label->width(), needed.width()),
                      std::max(label->height(), needed.height()));
        QWidget* buddy = label->buddy();
        if (buddy == nullptr || buddy->x() <= label->x() ||
            buddy->y() > label->geometry().bottom() || buddy->geometry().bottom() < label->y()) {
            continue;
        }
        const int left = std::max(buddy->x(), label->geometry().right() + 1 + kGap);
        buddy->setGeometry(left, buddy->y(), buddy->geometry().right() + 1 - left, buddy->height());
    }
}

void TfrmMain::FitFieldToText() {
    // A field lays out its line in the style's contents rectangle less its text margins and a
    // pixel above and below, and clips the text to that: a style with a wide frame and margins
    // of its own (Adwaita's) cuts the descenders off in the designed 21 pixels. The margins above
    // and below give up what the line lacks, down into the frame's inner padding if need be, but
    // never onto the frame's outer pixel.
    QLineEdit* field = ui->edProjectDir;
    field->ensurePolished(); // the style sets its margins then
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    QMargins margins = field->textMargins();
    constexpr int kLineMargin = 1; // QLineEdit's own, above and below the line
    const int missing =
        field->fontMetrics().height() + 2 * kLineMargin - contents.marginsRemoved(margins).height();
    if (missing <= 0) {
        return;
    }
    const int lowestTop = 1 - contents.top();
    const int lowestBottom = 1 - (field->rect().bottom() - contents.bottom());
    const int top = std::max(margins.top() - (missing + 1) / 2, lowestTop);
    const int bottom = std::max(margins.bottom() - (missing - (margins.top() - top)), lowestBottom);
    margins.setTop(top);
    margins.setBottom(bottom);
    field->setTextMargins(margins);
}

void TfrmMain::ApplyAlwaysOnTop() {
    const bool onTop = appSettings.AlwaysOnTop;
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) {
        return;
    }
    // Changing a window flag hides a visible window; show it again as it was, where it was (on
    // Windows its styles are set anew, its frame with them).
    const bool wasVisible = isVisible();
    const QPoint wasAt = OuterGeometry(*this).topLeft();
    changingStyle = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) {
        show();
        PlaceOuter(*this, wasAt);
    }
    changingStyle = false;
}

void TfrmMain::ApplyLogFile() {
    CLog::Instance()->SetFile(appSettings.LogToFile ? LogFilePath(exeName) : std::string());
}

void TfrmMain::ApplyLogLinesLimit() {
    frmLog->SetLogLinesLimit(static_cast<int>(appSettings.MaxUiLogLines));
}

std::string TfrmMain::ProjectDir() const {
    const QString text = ui->edProjectDir->text();
    return text == projectDirShown ? projectDir : QFile::encodeName(text).toStdString();
}

void TfrmMain::SetProjectDir(const std::string& bytes) {
    projectDir = bytes;
    ui->edProjectDir->setText(ShownPath(bytes));
    // As the field holds it: a text beyond the field's length limit is cut there, and the whole
    // value stays the one stored until the user edits it.
    projectDirShown = ui->edProjectDir->text();
}

QString TfrmMain::BoxTitle() const {
    const auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    return app != nullptr ? app->Title : windowTitle();
}

void TfrmMain::RefuseClean(const QString& message) {
    QMessageBox::warning(this, BoxTitle(), message.arg(ui->edProjectDir->text()));
}

void TfrmMain::ReportSettingsNotStored(const std::string& failure) {
    if (Application::TerminationRequested()) {
        std::fprintf(stderr, "quarnel-clean: not all settings could be stored: %s\n",
                     failure.c_str());
        return;
    }
    const auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QMessageBox::warning(this, app != nullptr ? app->Title : windowTitle(),
                         QStringLiteral("Not all settings could be stored:\n\n%1")
                             .arg(QString::fromLocal8Bit(failure)));
}

void TfrmMain::UpdateCleanButton() {
    ui->btnClean->setEnabled(!ui->edProjectDir->text().isEmpty());
}
