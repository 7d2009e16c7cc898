/*
 * Keeps one process-wide first responder as a raw pointer and, by default, forwards each touch
 * phase to nextResponder. The pointer is cleared on global state reset and when the responder it
 * names is destroyed.
 */
#include "UIResponder.h"

#include "Foundation/Singleton.h"

namespace {
UIResponder* gFirstResponder = nullptr;
const GlobalStateReset kFirstResponderReset(ResetStage::State, [] { gFirstResponder = nullptr; });
}  // namespace

UIResponder::~UIResponder() {
    if (gFirstResponder == this) gFirstResponder = nullptr;
}

bool UIResponder::becomeFirstResponder() {
    if (gFirstResponder == this) return true;
    if (!canBecomeFirstResponder()) return false;
    // If the current first responder refuses to resign, nothing changes and this call fails.
    if (gFirstResponder && !gFirstResponder->resignFirstResponder()) return false;
    gFirstResponder = this;
    return true;
}

bool UIResponder::resignFirstResponder() {
    // Resigning when not first does nothing and succeeds.
    if (gFirstResponder != this) return true;
    if (!canResignFirstResponder()) return false;
    gFirstResponder = nullptr;
    return true;
}

bool UIResponder::isFirstResponder() const { return gFirstResponder == this; }
UIResponder* UIResponder::currentFirstResponder() { return gFirstResponder; }

void UIResponder::touchesBegan(const UITouchSet& t, UIEvent* e) {
    if (auto* n = nextResponder()) n->touchesBegan(t, e);
}
void UIResponder::touchesMoved(const UITouchSet& t, UIEvent* e) {
    if (auto* n = nextResponder()) n->touchesMoved(t, e);
}
void UIResponder::touchesEnded(const UITouchSet& t, UIEvent* e) {
    if (auto* n = nextResponder()) n->touchesEnded(t, e);
}
void UIResponder::touchesCancelled(const UITouchSet& t, UIEvent* e) {
    if (auto* n = nextResponder()) n->touchesCancelled(t, e);
}
