#include "FerrickDesign/DSLabelLook.h"

#include "FerrickDesign/DSFontFactory.h"

#include <QLabel>
#include <QPalette>

namespace ferrick::design {

void applyLabelLook(QLabel *label, const DSFontSpec &spec, ThemeToken colour, const DesignEnvironment &environment)
{
    label->setFont(DSFontFactory::styled(spec, environment.style).font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, environment.themeColor(colour));
    label->setPalette(palette);
}

} // namespace ferrick::design
