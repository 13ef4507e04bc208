// Finding a window's parts by object name, so that tests need no public widgets.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace korvex::testing {

// The child (at any depth) of type T named `name`; throws when there is none, so
// the test fails instead of crashing.
template <class T>
T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (!child) throw std::runtime_error(std::string("no ") + T::staticMetaObject.className() + " named " + name);
    return child;
}

}  // namespace korvex::testing
