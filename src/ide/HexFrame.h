// The hex viewer's document frame; its own class so that the hex template
// creates frames of its own kind. Owned like every document frame.
#pragma once

#include "ide/ChildFrame.h"

class CHexFrame : public CChildFrame
{
public:
    using CChildFrame::CChildFrame;
};
