#include "FerrickKeyboardAutoSwitch/KeystrokeObserving.h"

#include "FerrickKeyboardAutoSwitch/Graphemes.h"

namespace ferrick::autoswitch {

void FakeKeystrokeObserver::type(const QString &text)
{
    for (const QString &character : graphemes(text))
        emit(KeyEvent::typing(character));
}

} // namespace ferrick::autoswitch
