/*
 * Builds the sunken-panel frame around a margin-free, zero-spacing vertical layout, so a held
 * control fills the inside.
 */
#include "console/widgets/ALControlBorder.h"

#include <QVBoxLayout>

namespace zt {

TALControlBorder::TALControlBorder(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

} // namespace zt
