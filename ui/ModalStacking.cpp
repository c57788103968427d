#include "ModalStacking.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {

bool OnGuiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A window of the program's that asks to stay on top; tool tips and menus are no such window.
bool StaysOnTop(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && type != Qt::ToolTip && type != Qt::Popup &&
           widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Moves a window into the topmost band or out of it, without showing, hiding or activating it.
void SetInTopmostBand(QWidget& widget, bool on) {
#ifdef _WIN32
    // The system's own call, as the form framework makes it, changes the band alone; a change of
    // Qt's flags would apply the window's whole style again, its frame included.
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        SetWindowPos(reinterpret_cast<HWND>(widget.winId()), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0,
                     0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        return;
    }
#endif
    // On X this changes the window manager's "above" state of a mapped window at once; the
    // widget's own flags stay, so that it knows what it asked for.
    if (QWindow* window = widget.windowHandle()) {
        window->setFlags(window->flags().setFlag(Qt::WindowStaysOnTopHint, on));
    }
}

void Unminimize(QWidget& modal) {
    for (QWidget* widget = &modal; widget != nullptr;
         widget = widget->parentWidget() != nullptr ? widget->parentWidget()->window() : nullptr) {
        if (widget->isMinimized()) {
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
        }
    }
    modal.raise();
    modal.activateWindow();
}

template <class List> bool Holds(const List& list, const QWidget* widget) {
    return std::find(list.begin(), list.end(), widget) != list.end();
}

} // namespace

ModalStacking::ModalStacking(QObject* parent) : QObject(parent) {}

ModalStacking::~ModalStacking() {
    modals.clear();
    systemModals = 0;
    if (OnGuiThread()) {
        Update();
    }
}

void ModalStacking::SystemModalBegins() {
    if (OnGuiThread()) {
        ++systemModals;
        Update();
    }
}

void ModalStacking::SystemModalEnds() {
    if (OnGuiThread() && systemModals > 0) {
        --systemModals;
        Update();
    }
}

bool ModalStacking::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::WindowActivate) {
        std::erase(activated, widget);
        activated.emplace_back(widget);
        return false;
    }
    if (type == QEvent::WindowStateChange && widget->isModal() && widget->isMinimized()) {
        // A window manager that offers to minimize a dialog whatever its hints say (openbox
        // does) takes the owner with it, and the program looks hung, its other windows blocked
        // by a window that cannot be seen. The modal window stays up: once the change is done,
        // it comes back, its owner with it and it above.
        QTimer::singleShot(0, widget, [widget] { Unminimize(*widget); });
        return false;
    }
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous()) {
        return false;
    }
    if (type == QEvent::Show && widget->isModal()) {
        if (!Holds(modals, widget)) {
            modals.emplace_back(widget);
            // A modal window destroyed while shown takes its turn with it.
            connect(widget, &QObject::destroyed, this, &ModalStacking::Update,
                    Qt::UniqueConnection);
        }
    } else if (type == QEvent::Hide) {
        std::erase(modals, widget);
    }
    Update();
    return false;
}

void ModalStacking::Update() {
    const auto gone = [](const QPointer<QWidget>& widget) { return widget.isNull(); };
    std::erase_if(modals, gone);
    std::erase_if(demoted, gone);
    if (!modals.empty() || systemModals > 0) {
        // Before a modal window is mapped (its show event comes first), so that the window
        // manager or the system then puts it above the windows that left the band.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (StaysOnTop(*widget) && !widget->isModal() && widget->windowHandle() != nullptr &&
                !Holds(demoted, widget)) {
                SetInTopmostBand(*widget, false);
                demoted.emplace_back(widget);
            }
        }
        return;
    }
    // The one active last goes back last, so on top: the band keeps its order.
    std::erase_if(activated, gone);
    const auto recency = [this](const QPointer<QWidget>& widget) {
        const auto at = std::find(activated.begin(), activated.end(), widget);
        return at == activated.end() ? -1 : at - activated.begin();
    };
    std::stable_sort(demoted.begin(), demoted.end(),
                     [&](const auto& a, const auto& b) { return recency(a) < recency(b); });
    for (const QPointer<QWidget>& widget : demoted) {
        // A window that no longer asks to stay on top (its flag changed meanwhile) stays out.
        if (widget && StaysOnTop(*widget)) {
            SetInTopmostBand(*widget, true);
        }
    }
    demoted.clear();
}
