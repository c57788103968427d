// The stand-in where the program has no single-instance guard (the Windows build, which has no
// local sockets in its Qt): every start runs on its own.
#include "SingleInstance.h"

struct SingleInstance::State {};

SingleInstance::SingleInstance(const std::string&) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::RaiseOnRequest(QWidget*) {}
