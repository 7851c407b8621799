#include "FerrickApp/shell/OrderlyQuit.h"

#include <QCoreApplication>

namespace ferrick::app::OrderlyQuit {

void now()
{
    QCoreApplication::exit(0);
}

} // namespace ferrick::app::OrderlyQuit
