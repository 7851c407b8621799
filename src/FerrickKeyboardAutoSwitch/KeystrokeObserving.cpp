/*
 * Splits text into graphemes and sends each through emit, so nothing arrives while injecting or
 * without a handler.
 */
#include "FerrickKeyboardAutoSwitch/KeystrokeObserving.h"

#include "FerrickCore/Graphemes.h"

namespace ferrick::autoswitch {

void FakeKeystrokeObserver::type(const QString &text)
{
    for (const QString &character : core::graphemes(text))
        emit(KeyEvent::typing(character));
}

} // namespace ferrick::autoswitch
