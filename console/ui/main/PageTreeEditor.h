#pragma once
// TPageTreeEditDelegate: the page trees' delegate with the in-place editor of a page name. The
// editor's commit (Enter, or the focus leaving it) is checked first: a refused name gives its
// warning and keeps the editor open with the text as typed; Escape cancels. Nothing opens the
// editor but the window's rename command (the trees have no edit triggers).
//
// Threads: GUI thread only.
#include "console/ui/main/GraphicsMisc.h"

#include <functional>
#include <string>

namespace zt {

class TPageTreeEditDelegate final : public TPageTreeDelegate {
public:
    using TPageTreeDelegate::TPageTreeDelegate;

    // Why the text cannot be the edited page's name (the warning), or "" when it can.
    std::function<std::string(const QString& text)> Refusal;
    // Shows a refusal's warning.
    std::function<void(const std::string& warning)> Warn;
    // The name was accepted and written into the item.
    std::function<void(const QModelIndex& index, const QString& text)> Accepted;

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Whether the editor's text is refused; the warning is shown when it is.
    bool RefuseText(QWidget* editor);
    bool warning_ = false; // a warning is up: the editor's focus-out is not a commit
};

} // namespace zt
