#pragma once
// A container with a sunken client edge around the viewer or grid it holds. Controls added
// to its layout fill the inside.
#include <QFrame>

namespace zt {

class TALControlBorder : public QFrame {
public:
    explicit TALControlBorder(QWidget* parent = nullptr);
};

} // namespace zt
