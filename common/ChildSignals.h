#pragma once
// Qt destroys a widget's children in ~QWidget, after the derived window's
// members are gone. A child that is hidden, cleared or closed there (a dock
// widget hides and emits visibilityChanged) can still emit signals into the
// window's slots and lambdas, which then read freed members. A window whose
// handlers touch its members calls this first in its destructor, while those
// members still exist. Header-only: callers link Qt Core already.

#include <QObject>

namespace pixmira {

// Disconnects every signal of every descendant of `window` from `window`
// itself (slots, and lambdas connected with `window` as their context).
inline void disconnectChildSignals(QObject* window)
{
    const auto descendants = window->findChildren<QObject*>();
    for (QObject* child : descendants)
        QObject::disconnect(child, nullptr, window, nullptr);
}

} // namespace pixmira
