// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog made the first time it is used: the window starts without the widgets of the
// dialogs a session may never open (their memory, and the code that builds them).
#pragma once

#include <functional>
#include <utility>

namespace parvolink {

template <typename Dialog>
class Lazy {
public:
    Lazy() = default;
    explicit Lazy(std::function<Dialog*()> make) : make_(std::move(make)) {}

    Dialog* operator->() { return get(); }
    Dialog* get() {
        if (made_ == nullptr) {
            made_ = make_();
        }
        return made_;
    }
    // Made, and showing; never makes it.
    bool Visible() const { return made_ != nullptr && made_->isVisible(); }

private:
    std::function<Dialog*()> make_;
    Dialog* made_ = nullptr;  // owned by its parent widget
};

}  // namespace parvolink
