#pragma once

#include <exception>

// Shows the exception being handled (call only inside a catch block) in an error box, the way
// the event loop shows one that escapes a handler: for code that must go on after a handler
// failed. The box is the one SetExceptionBox installed, else an untitled one.
void ShowCurrentException();

// Who shows a handler's exception: `box` gets the exception, or nullptr for one that is not a
// std::exception (shown with an empty message). nullptr puts the untitled box back. The
// application object installs its own, titled with the program's name.
using ExceptionBox = void (*)(const std::exception* e);
void SetExceptionBox(ExceptionBox box);

// A slot that runs `handler` on `object` and shows what it throws. Qt's own frames are not
// exception-safe, so every window's handlers catch here, before an exception would unwind
// through them; the application object's notify() stays the last resort.
template <class Object> auto Guarded(Object* object, void (Object::*handler)()) {
    return [object, handler] {
        try {
            (object->*handler)();
        } catch (...) {
            ShowCurrentException();
        }
    };
}
