#pragma once
// The player's slider with the application's yellow track and thumb images.
#include "UIKit/UISlider.h"

class UIYelloweSlider : public UISlider {
public:
    explicit UIYelloweSlider(CGRect frame = CGRectZero);
    void initWithCoder() { sharedInit(); }
    void awakeFromNib() override { initWithCoder(); }

    // Applies the look once.
    void sharedInit();
    bool didInit() const { return _didInit; }
    void setDidInit(bool d) { _didInit = d; }

private:
    bool _didInit = false;
};
