#pragma once
// Target-action in C++: the target is an identity (for removal) and the
// action a function of the sender. UIAction() makes the action from a member
// function and holds the target weakly, so a freed target is not called.
#include <functional>
#include <memory>

template <typename Sender>
struct UITargetAction {
    const void* target = nullptr;
    std::function<void(Sender&)> action;
};

template <typename Sender, typename T, typename Base>
std::function<void(Sender&)> UIAction(const std::shared_ptr<T>& target, void (Base::*method)(Sender&)) {
    std::weak_ptr<T> weak = target;
    return [weak, method](Sender& sender) {
        if (auto t = weak.lock()) ((*t).*method)(sender);
    };
}

template <typename Sender, typename T, typename Base>
std::function<void(Sender&)> UIAction(const std::shared_ptr<T>& target, void (Base::*method)()) {
    std::weak_ptr<T> weak = target;
    return [weak, method](Sender&) {
        if (auto t = weak.lock()) ((*t).*method)();
    };
}
